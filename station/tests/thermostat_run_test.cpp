#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/station/run_recorder.h"
#include "kvo/station/thermostat_run.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

namespace fs = std::filesystem;

TEST(ThermostatSetPoint, IsTheMethodsTemperatureWhenItIsANumber) {
    CKeyNode method(L"Method");
    EXPECT_FALSE(methodSetPoint(method));
    method.SetValue(kSetTemperatureKey, 42.5);
    EXPECT_EQ(methodSetPoint(method), 42.5);
    method.SetValue(kSetTemperatureKey, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(methodSetPoint(method));
}

struct ThermostatRowsCase {
    const char* name;
    // Passes of (ready flags, then temperatures), as the run reads them.
    std::vector<std::vector<std::pair<double, double>>> flags;
    std::vector<std::vector<std::pair<double, double>>> temperatures;
    // Rows: time, temperature (NaN: none), ready (-1: none).
    std::vector<std::array<double, 3>> rows;
};

// The pairing keeps each value at the time of its status read, whichever
// pass brought it.
TEST(ThermostatRows, PairEachFlagWithTheTemperatureOfItsRead) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const ThermostatRowsCase cases[] = {
        {"one read each", {{{0.1, 0}, {0.2, 1}}}, {{{0.1, 39.5}, {0.2, 40.0}}}, {{0.1, 39.5, 0}, {0.2, 40.0, 1}}},
        // The poll read again between the two reads of a pass: the third
        // temperature waits for its flag.
        {"temperature ahead of its flag",
         {{{0.1, 0}}, {{0.2, 1}}},
         {{{0.1, 39.5}, {0.2, 40.0}}, {}},
         {{0.1, 39.5, 0}, {0.2, 40.0, 1}}},
        {"not measured while the run is prepared",
         {{{0.1, 0}, {0.2, 0}}},
         {{{0.2, 30.0}}},
         {{0.1, none, 0}, {0.2, 30.0, 0}}},
        {"a temperature whose flag was lost",
         {{{0.3, 1}}},
         {{{0.2, 39.9}, {0.3, 40.0}}},
         {{0.2, 39.9, -1}, {0.3, 40.0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermostatRows pairing(40.0);
        std::vector<TemperatureSample> rows;
        for (std::size_t pass = 0; pass < c.flags.size(); ++pass) {
            std::vector<double> t, v;
            for (const auto& [time, value] : c.temperatures[pass]) {
                t.push_back(time);
                v.push_back(value);
            }
            pairing.addTemperatures(t.data(), v.data(), t.size());
            t.clear();
            v.clear();
            for (const auto& [time, value] : c.flags[pass]) {
                t.push_back(time);
                v.push_back(value);
            }
            for (const TemperatureSample& s : pairing.addReadiness(t.data(), v.data(), t.size())) rows.push_back(s);
        }
        for (const TemperatureSample& s : pairing.rest()) rows.push_back(s);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].minutes, c.rows[i][0]);
            EXPECT_EQ(rows[i].setPoint, 40.0);
            ASSERT_EQ(rows[i].temperature.has_value(), !std::isnan(c.rows[i][1]));
            if (rows[i].temperature) {
                EXPECT_EQ(*rows[i].temperature, c.rows[i][1]);
            }
            ASSERT_EQ(rows[i].ready.has_value(), c.rows[i][2] >= 0);
            if (rows[i].ready) {
                EXPECT_EQ(*rows[i].ready, c.rows[i][2] == 1);
            }
        }
    }
}

// The log tells each entry into the tolerance and each departure once.
TEST(ThermostatReadiness, TellsEachChangeOnceWithItsTemperature) {
    ReadinessWatch watch;
    auto sample = [](double minutes, std::optional<double> celsius, std::optional<bool> ready) {
        TemperatureSample s;
        s.minutes = minutes;
        s.setPoint = 40.0;
        s.temperature = celsius;
        s.ready = ready;
        return s;
    };
    EXPECT_FALSE(watch.note(sample(0.0, 25.0, false))) << "not ready from the start is no change";
    EXPECT_FALSE(watch.note(sample(0.1, 30.0, std::nullopt)));
    const auto ready = watch.note(sample(0.25, 39.2, true));
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, "the column is ready at 39.2 \u00B0C (set point 40 \u00B0C) after 15 s");
    EXPECT_FALSE(watch.note(sample(0.3, 40.1, true)));
    const auto left = watch.note(sample(0.5, 41.2, false));
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, "the column left the set point's tolerance at 41.2 \u00B0C (set point 40 \u00B0C) after 30 s");
    EXPECT_TRUE(watch.note(sample(0.6, 40.5, true)));
    EXPECT_EQ(watch.firstReadyMinutes(), 0.25);
    EXPECT_EQ(watch.departures(), 1u);
    EXPECT_TRUE(watch.ready());
}

// A read that did not come is a row of the set point alone at its place,
// counted; the reads around it keep their own times.
TEST(ThermostatRecorder, WritesEachReadAtItsTimeAndAMissedReadAsAnEmptyRow) {
    testing::TempFolder temp;
    const fs::path dir = temp.path() / "run";
    RunRecorder recorder(dir, false, false);
    recorder.openTemperature(0.1);
    recorder.startRun(0.0);
    auto read = [](double seconds, std::optional<double> celsius, bool ready) {
        TemperatureSample s;
        s.minutes = seconds / 60.0;
        s.setPoint = 40.0;
        s.temperature = celsius;
        s.ready = ready;
        return s;
    };
    recorder.temperatureSample(read(0.0, std::nullopt, false));  // no temperature measured yet
    recorder.temperatureSample(read(0.125, 39.5, true));
    recorder.temperatureSample(read(0.4, 39.6, true));  // the two reads between failed
    // The last read waits for the next to tell whether it came late: the
    // end of the rows writes it where it stands.
    EXPECT_EQ(recorder.temperatureRows(), 2u);
    recorder.finishRows();
    EXPECT_EQ(recorder.temperatureRows(), 5u);
    EXPECT_EQ(recorder.losses(), std::vector<std::string>{"temperature 2 reads (0.2 s) in 1 gap"});
    EXPECT_TRUE(recorder.close(Chromatogram{}));
    EXPECT_EQ(testing::contents(dir / "temperature.csv"),
              "time_min,Set point [\u00B0C],Temperature [\u00B0C],Ready\n"
              "0,40,,0\n"
              "0.002083,40,39.5,1\n"
              "0.00375,40,,\n"
              "0.005417,40,,\n"
              "0.006667,40,39.6,1\n");
    EXPECT_TRUE(fs::exists(dir / "temperature.png"));
    EXPECT_FALSE(fs::exists(dir / "chromatogram.png"));
}

// The writer keeps the file's pace of one row a period through any silence,
// and its rows in time order.
TEST(TemperatureWriterPace, EmptyRowsFillEachSilenceAndNoTwoRowsShareATime) {
    const struct {
        const char* name;
        std::vector<double> reads;  // s
        double end;                 // s, the run's end; <0: none
        std::vector<double> rows;   // s; the empty ones marked by `empty`
        std::vector<bool> empty;
        std::size_t missing, gaps;
    } cases[] = {
        {"late reads are no silence", {0.1, 0.26, 0.3}, -1, {0.1, 0.26, 0.3}, {0, 0, 0}, 0, 0},
        {"a read due three quarters of a period ago", {0.1, 0.28}, -1, {0.1, 0.2, 0.28}, {0, 1, 0}, 1, 1},
        {"a failed poll", {0.1, 0.3, 0.4}, -1, {0.1, 0.2, 0.3, 0.4}, {0, 1, 0, 0}, 1, 1},
        // The poll let slip by a period, and its catch-up read at once: the
        // late read takes the place it was due at, nothing is missing.
        {"a late read and the one due after it", {0.1, 0.3, 0.3, 0.4}, -1, {0.1, 0.2, 0.3, 0.4}, {0, 0, 0, 0}, 0, 0},
        {"a late read, the next within its place", {0.1, 0.28, 0.3}, -1, {0.1, 0.2, 0.3}, {0, 0, 0}, 0, 0},
        {"a late read from the start", {0.2, 0.201}, -1, {0.1, 0.201}, {0, 0}, 0, 0},
        // A burst that fills only part of its silence leaves the rest empty.
        {"a failed poll, then a late read", {0.1, 0.4, 0.4, 0.5}, -1, {0.1, 0.2, 0.3, 0.4, 0.5}, {0, 1, 0, 0, 0}, 1, 1},
        {"a burst that fills its silence", {0.1, 0.4, 0.4, 0.4, 0.4}, -1, {0.1, 0.2, 0.3, 0.4, 0.401},
         {0, 0, 0, 0, 0}, 0, 0},
        // Nothing after it tells: the read keeps its own time.
        {"a read after a silence at the end", {0.1, 0.3}, 0.35, {0.1, 0.2, 0.3}, {0, 1, 0}, 1, 1},
        {"a silence from the start", {0.4}, -1, {0.1, 0.2, 0.3, 0.4}, {1, 1, 1, 0}, 3, 1},
        // A poll catching up within the module's millisecond.
        {"two reads in one millisecond", {0.1, 0.2, 0.2}, -1, {0.1, 0.2, 0.201}, {0, 0, 0}, 0, 0},
        {"two silences", {0.1, 0.3, 0.4, 0.7}, -1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, {0, 1, 0, 0, 1, 1, 0}, 3, 2},
        // The reads due a whole period before the end are missing; the last
        // one may be on its way.
        {"a silence to the end", {0.1, 0.2}, 0.75, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0, 0, 1, 1, 1, 1}, 4, 1},
        {"the end a period after the last read", {0.1, 0.2}, 0.29, {0.1, 0.2}, {0, 0}, 0, 0},
        {"no read at all", {}, 0.75, {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        TemperatureWriter writer(out, 0.1);
        std::vector<TemperatureSample> rows;
        for (const double seconds : c.reads) {
            TemperatureSample s;
            s.minutes = seconds / 60.0;
            s.setPoint = 40.0;
            s.temperature = 39.0;
            s.ready = false;
            for (const TemperatureSample& row : writer.add(s)) rows.push_back(row);
        }
        for (const TemperatureSample& row : c.end >= 0 ? writer.finish(c.end / 60.0) : writer.release())
            rows.push_back(row);
        ASSERT_EQ(rows.size(), c.rows.size());
        EXPECT_EQ(writer.rowsWritten(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(rows[i].minutes * 60.0, c.rows[i], 1e-9);
            EXPECT_EQ(rows[i].setPoint, 40.0);
            EXPECT_EQ(rows[i].temperature.has_value(), !c.empty[i]);
            EXPECT_EQ(rows[i].ready.has_value(), !c.empty[i]);
            if (i) {
                EXPECT_GT(rows[i].minutes, rows[i - 1].minutes);
            }
        }
        EXPECT_EQ(writer.missed().missing, c.missing);
        EXPECT_EQ(writer.missed().gaps, c.gaps);
        // Each row's time is its own in the file too.
        std::istringstream lines(out.str());
        std::string line, previous;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) {
            const std::string time = line.substr(0, line.find(','));
            EXPECT_NE(time, previous);
            previous = time;
        }
    }
}

}  // namespace
}  // namespace kvo::station
