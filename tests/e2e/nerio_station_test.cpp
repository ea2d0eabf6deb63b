// The Nerio collector driven end to end: `station run nerio --sim` in this
// process with the bundled USB HID box (a virtual HID device of the process)
// playing a report script the test writes. The box's report every 10 ms
// carries its millisecond counter, so each edge the module sees comes with a
// known report: the expected rows of events.csv (kinds, tubes, names,
// durations, volumes) and the levels of signal.csv follow from the debounce
// (40 ms on the box's counter), the input-3 hysteresis (on at 800 mV, off
// below 600 mV), the tube wrap of the collector type and the method's flow
// rate and dead volume, worked out here from those rules.
//
// The run starts a few seconds after the box (the module loads, connects and
// takes its method); the script keeps every input steady until kQuietUntilMs,
// so all edges fall into the run. Times in the files are run minutes, which
// the test does not know in advance: it checks durations, order and the
// agreement of events.csv, signal.csv and events.log with each other.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/report_script.h"
#include "module_objects.h"
#include "run_files.h"

namespace kvo::e2e {
namespace {

const std::string kNerioModule = KVO_NERIO_MODULE;
const fs::path kNerioFixtures = fs::path(KVO_SOURCE_DIR) / "tests" / "fixtures" / "nerio";

constexpr unsigned kQuietUntilMs = 6000;  // no edge before: the run has started by then
constexpr double kFlowRate = 60.0;        // ml/min: a second is a millilitre
constexpr double kDeadVolume = 1.0;       // ml: the fraction-delay marker 1 s behind
constexpr double kFilterMs = 40.0;        // the module's default debounce
// How far an edge's run time may lie from its report's: the 10 ms reports,
// the receive thread and a loaded machine.
constexpr double kEdgeSlackMinutes = 0.15 / 60.0;

// What the box shows at a time of its script.
struct Levels {
    bool di1 = true, di2 = true;
    unsigned mv = 2500;
};

kvo::sim::Bytes report(unsigned counter, const Levels& l) {
    return {0,
            3,
            static_cast<std::uint8_t>(counter >> 8),
            static_cast<std::uint8_t>(counter),
            static_cast<std::uint8_t>(l.di1),
            static_cast<std::uint8_t>(l.di2),
            static_cast<std::uint8_t>(l.mv >> 8),
            static_cast<std::uint8_t>(l.mv),
            0};
}

// The box reports on past the script's end for this long: the run ends
// before the box falls silent (a silent box is a lost one).
constexpr unsigned kTailMs = 20000;

// A report every 10 ms from 0 to `endMs` and on for kTailMs (the counter in
// step with the time), none while unplugged - or, when `silent`, none while
// the box stays plugged in; `extra` lines go in at their times.
std::string script(unsigned endMs, const std::function<Levels(unsigned)>& at,
                   std::optional<std::pair<unsigned, unsigned>> unplugged = std::nullopt,
                   const std::multimap<unsigned, std::string>& extra = {}, bool silent = false) {
    std::string text = "# written by the Nerio end-to-end test\n";
    auto extraUpTo = extra.begin();
    for (unsigned t = 0; t <= endMs + kTailMs; t += 10) {
        for (; extraUpTo != extra.end() && extraUpTo->first <= t; ++extraUpTo)
            text += std::to_string(extraUpTo->first) + " " + extraUpTo->second + "\n";
        if (unplugged && !silent && t == unplugged->first) text += std::to_string(t) + " unplug\n";
        if (unplugged && !silent && t == unplugged->second) text += std::to_string(t) + " replug\n";
        if (unplugged && t >= unplugged->first && t < unplugged->second) continue;
        text += kvo::sim::formatScriptLine(t, report(t, at(t))) + "\n";
    }
    return text;
}

// events.csv as texts: its header and rows.
struct EventTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::size_t column(const std::string& name) const {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == name) return c;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
};

EventTable readEventTable(const fs::path& path) {
    EventTable table;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return table;
    table.header = splitCsvLine(line);
    while (std::getline(in, line)) table.rows.push_back(splitCsvLine(line));
    return table;
}

// The volume a row shows, "%.2lf ml", as a number.
// A volume cell is the number alone: its unit is in the header.
double volumeOf(const std::string& text) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    EXPECT_EQ(used, text.size()) << text;
    return value;
}

class NerioRunTest : public StationRunTest {
protected:
    NerioRunTest() : StationRunTest("nerio", kNerioModule, "events.csv") {}

    // In the test's own folder and registry, which the base makes in SetUp.
    void SetUp() override {
        StationRunTest::SetUp();
        CKeyNode methods(L"Methods"), config(L"RWConfig");
        moduleDefaults(kNerioModule, "nerio", methods, config);
        EXPECT_TRUE(setEverywhere(methods, L"DB_FlowRate", kFlowRate));
        EXPECT_TRUE(setEverywhere(methods, L"DB_DeadVolume", kDeadVolume));
        m_method = m_folder / "method.json";
        kvo::base::saveKeyTreeFile(m_method, methods);
        m_config.CopyFrom(&config);
    }

    // Sets `key` wherever the tree holds it; false when it holds it nowhere.
    static bool setEverywhere(CKeyNode& node, LPCTSTR key, double value) {
        bool found = false;
        double old = 0.0;
        if (node.GetValue(key, &old)) {
            node.SetValue(key, value);
            found = true;
        }
        for (int i = 0; i < node.GetChildCount(); ++i) found = setEverywhere(*node.GetChild(i), key, value) || found;
        return found;
    }

    // A run of `seconds` with the box playing `text`, the configuration's
    // collector type set; answers the exit code.
    int runWith(const std::string& text, double seconds, long fcType = 2, bool verbose = false) {
        const fs::path file = m_folder / ("reports-" + std::to_string(m_runs + 1) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        CKeyNode config(L"RWConfig");
        config.CopyFrom(&m_config);
        config.SetValue(L"FCType", fcType);
        const fs::path configFile = m_folder / ("config-" + std::to_string(m_runs + 1) + ".json");
        kvo::base::saveKeyTreeFile(configFile, config);
        std::vector<std::string> args = {"--sim",     "--reports", file.string(), "--seconds", std::to_string(seconds),
                                         "--method",  m_method.string(), "--config", configFile.string()};
        if (verbose) args.push_back("--verbose");
        return runInProcess(args);
    }

    fs::path m_method;
    CKeyNode m_config{L"RWConfig"};
};

// The main run: input 2 bounces into a recycle interval, input 3's level
// wanders inside the hysteresis band, then ten short fractions on a
// collector whose rack ends at tube 9.
//   input 2  off at 6000, on 6010, off 6020, on 6030, off from 6040 (the last
//            flip): recycling opens with the report at 6080; on at 7000: it
//            closes with 7040. Recycle 1 lasts 960 ms.
//   input 3  610/790 mV alternating from 7200 to 7590: inside the band, no
//            edge; 200 mV from 7600 + 400 k for 200 ms (k = 0..9): fraction
//            k + 1 opens with the report 40 ms after the fall and closes 40 ms
//            after the rise, 200 ms long, on tube k + 1, the tenth on tube 1
//            again (the rack of collector type 1 ends after tube 9).
Levels mainRun(unsigned t) {
    Levels l;
    if (t >= 6000 && t < 7000) l.di2 = t == 6010 || t == 6030;
    if (t >= 7200 && t < 7600) l.mv = (t / 10) % 2 ? 610 : 790;
    for (unsigned k = 0; k < 10; ++k)
        if (t >= 7600 + 400 * k && t < 7800 + 400 * k) l.mv = 200;
    return l;
}

TEST_F(NerioRunTest, RecyclingAndFractionsFollowTheBoxsInputs) {
    // Verbose: the fraction-delay markers are logged only then.
    ASSERT_EQ(runWith(script(12000, mainRun), 12.0, 1, true), 0) << m_stderr;
    const EventTable events = readEventTable(m_out / "events.csv");
    ASSERT_EQ(events.header, (std::vector<std::string>{"time_min", "kind", "tube", events.header.at(3), "Event Name",
                                                        events.header.at(5), events.header.at(6), "Volume [ml]"}));
    ASSERT_EQ(events.rows.size(), 11u) << readFile(m_out / "events.csv");
    const std::size_t number = 3, name = events.column("Event Name"), start = 5, stop = 6,
                      volume = events.column("Volume [ml]");

    // Expected from the script and the rules: (kind, tube, name, duration ms).
    struct Row {
        std::string kind, tube, name;
        double ms;
    };
    std::vector<Row> expected = {{"Recycle", "", "Recycle 1", 7040.0 - 6080.0}};
    for (int k = 0; k < 10; ++k) {
        const int tube = k % 9 + 1;
        expected.push_back({"Fraction", std::to_string(tube), "Fraction " + std::to_string(tube), 200.0});
    }
    double lastStop = -1.0;
    for (std::size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(r);
        const auto& row = events.rows[r];
        ASSERT_EQ(row.size(), events.header.size());
        EXPECT_EQ(row[1], expected[r].kind);
        EXPECT_EQ(row[2], expected[r].tube);
        EXPECT_EQ(row[number], std::to_string(r + 1)) << "row numbers count from 1";
        EXPECT_EQ(row[name], expected[r].name);
        const double begin = std::stod(row[start]), end = std::stod(row[stop]);
        EXPECT_EQ(row[0], row[stop]) << "a row's time is its end";
        EXPECT_NEAR(end - begin, expected[r].ms / 60000.0, kEdgeSlackMinutes);
        EXPECT_NEAR(volumeOf(row[volume]), (end - begin) * kFlowRate, 0.006) << "the row's own times at 60 ml/min";
        EXPECT_GT(begin, lastStop) << "in order, none overlapping";
        lastStop = end;
    }
    // From the recycle interval's end to the first fraction: 7640 - 7040 ms.
    EXPECT_NEAR(std::stod(events.rows[1][start]) - std::stod(events.rows[0][stop]), 600.0 / 60000.0,
                kEdgeSlackMinutes);
    // The fractions follow each other every 400 ms of the box.
    for (std::size_t r = 2; r < events.rows.size(); ++r)
        EXPECT_NEAR(std::stod(events.rows[r][start]) - std::stod(events.rows[r - 1][start]), 400.0 / 60000.0,
                    kEdgeSlackMinutes)
            << r;

    // signal.csv: input 3's voltage as the status poll read it, at run time.
    const Csv signal = readCsv(m_out / "signal.csv");
    ASSERT_EQ(signal.header.size(), 2u);
    EXPECT_EQ(signal.header[0], "time_min");
    EXPECT_NE(signal.header[1].find("[mV]"), std::string::npos) << signal.header[1];
    ASSERT_GT(signal.rows.size(), 50u) << "a sample every 100 ms";
    const std::set<double> levels = {2500.0, 200.0, 610.0, 790.0};
    std::vector<int> samplesIn(expected.size(), 0);
    std::size_t gaps = 0;
    for (const auto& sample : signal.rows) {
        // A poll that found no report since the last one (a loaded machine
        // can hold the reading thread back) leaves its place empty.
        if (std::isnan(sample[1])) {
            ++gaps;
            continue;
        }
        ASSERT_EQ(levels.count(sample[1]), 1u) << sample[1] << " mV at " << sample[0] << " min: not a level sent";
        // A 200 mV sample lies in a fraction, widened by the debounce and the slack.
        bool inFraction = false;
        for (std::size_t r = 1; r < events.rows.size(); ++r) {
            const double begin = std::stod(events.rows[r][start]) - (kFilterMs / 60000.0) - kEdgeSlackMinutes;
            const double end = std::stod(events.rows[r][stop]) + kEdgeSlackMinutes;
            if (sample[0] >= begin && sample[0] <= end) {
                inFraction = true;
                if (sample[1] == 200.0) ++samplesIn[r];
            }
        }
        if (sample[1] == 200.0) {
            EXPECT_TRUE(inFraction) << "200 mV at " << sample[0] << " min, outside the fractions";
        }
    }
    for (std::size_t r = 1; r < expected.size(); ++r) EXPECT_GE(samplesIn[r], 1) << "fraction row " << r;
    EXPECT_LE(gaps, signal.rows.size() / 20) << "a sample was held back by more than a poll period too often";

    // events.log: the fraction-delay marker, 1 ml at 60 ml/min = 1 s behind
    // each poll while the run lasts, and withdrawn once after it.
    int shown = 0, withdrawn = 0;
    bool startNamesTheBox = false;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) {
        if (line.kind == "run" && line.text.rfind("run start: nerio on the bundled USB HID box (SN NER00001)", 0) == 0)
            startNamesTheBox = true;
        if (line.kind != "event" || line.text.rfind("Fraction Delay", 0) != 0) continue;
        const auto at = line.text.find(", at ");
        ASSERT_NE(at, std::string::npos) << line.text;
        const double markerMinutes = std::stod(line.text.substr(at + 5));
        // A withdrawal is marked at 0; a marker shown a dead volume after
        // the run's start is at 0 too.
        const bool shownAtZero = std::fabs(line.minutes - kDeadVolume / kFlowRate) <= 0.3 / 60.0;
        if (markerMinutes == 0.0 && !shownAtZero) {
            ++withdrawn;
            continue;
        }
        ++shown;
        // The log's time is the station's, the marker's the module's run
        // clock, which starts a moment before the station's zero.
        EXPECT_NEAR(line.minutes - markerMinutes, kDeadVolume / kFlowRate, 0.3 / 60.0) << line.text;
    }
    EXPECT_GT(shown, 50) << "one marker per poll while the run lasts";
    EXPECT_EQ(withdrawn, 1);
    EXPECT_TRUE(startNamesTheBox) << readFile(m_out / "events.log").substr(0, 400);
}

// The box is away for 3 s (within the pipe's 8 s) - unplugged, or plugged in
// but silent; meanwhile input 3 falls. Before it, three reports of the wrong
// length come (their counter far ahead and input 3 low: taken, they would
// open a fraction at once); they are dropped. After the gap the first
// report's counter is far ahead, so the debounce takes its levels at once: a
// fraction opens with it. The gap is in events.log as a loss and its end,
// signal.csv has no voltage for it; the run completes with that gap (exit
// code 3).
//   input 3  200 mV from 6500 to 6800: Fraction 1 (300 ms);
//            away 7000-10000, 200 mV from 8000 to 11000: Fraction 2
//            opens with the first report after the gap and closes with
//            11040.
TEST_F(NerioRunTest, ABoxAwayOrSilentIsReportedAndFollowedAgainAfterIt) {
    const auto levels = [](unsigned t) {
        Levels l;
        if ((t >= 6500 && t < 6800) || (t >= 8000 && t < 11000)) l.mv = 200;
        return l;
    };
    std::multimap<unsigned, std::string> bad;
    std::ifstream fixture(kNerioFixtures / "wrong_length_reports.txt");
    ASSERT_TRUE(fixture) << "the fixture of reports of the wrong length or id";
    for (std::string line; std::getline(fixture, line);)
        if (!line.empty() && line[0] != '#') bad.emplace(6200, line);
    ASSERT_EQ(bad.size(), 4u);
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "unplugged");
        const int code = runWith(script(12000, levels, std::make_pair(7000u, 10000u), bad, silent), 12.0);
        EXPECT_EQ(code, 3) << m_stderr;

        const EventTable events = readEventTable(m_out / "events.csv");
        ASSERT_EQ(events.rows.size(), 2u) << readFile(m_out / "events.csv");
        const std::size_t name = events.column("Event Name");
        EXPECT_EQ(events.rows[0][name], "Fraction 1");
        EXPECT_EQ(events.rows[0][2], "1");
        EXPECT_NEAR(std::stod(events.rows[0][6]) - std::stod(events.rows[0][5]), 300.0 / 60000.0,
                    kEdgeSlackMinutes);
        EXPECT_EQ(events.rows[1][name], "Fraction 2");
        EXPECT_EQ(events.rows[1][2], "2");
        // Opened by the first report read after the gap (an unplugged box
        // is tried again every 500 ms), closed 40 ms after 11000.
        const double fraction2 = std::stod(events.rows[1][6]) - std::stod(events.rows[1][5]);
        EXPECT_GT(fraction2, (11040.0 - 10000.0 - 600.0) / 60000.0 - kEdgeSlackMinutes);
        EXPECT_LT(fraction2, (11040.0 - 10000.0) / 60000.0 + kEdgeSlackMinutes);
        // Away for 3.2 s of the box between the two fractions.
        EXPECT_NEAR(std::stod(events.rows[1][5]) - std::stod(events.rows[0][6]), (10000.0 - 6840.0) / 60000.0,
                    600.0 / 60000.0);

        const auto [gone, back, dropped] = readBoxWarnings(m_out / "events.log");
        // The reports left out: told once, the first of them.
        ASSERT_EQ(dropped.size(), 1u) << readFile(m_out / "events.log");
        EXPECT_NE(dropped[0].text.find("Input report dropped: 7 bytes"), std::string::npos) << dropped[0].text;
        EXPECT_LT(dropped[0].minutes, std::stod(events.rows[0][5])) << "before the first fraction (6200 < 6540)";
        ASSERT_EQ(gone.size(), 1u) << readFile(m_out / "events.log");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_NE(gone[0].text.find("(SN NER00001) is gone"), std::string::npos) << gone[0].text;
        EXPECT_NE(back[0].text.find("(SN NER00001) is back"), std::string::npos) << back[0].text;
        // A silent box is told gone after 0.5 s of silence.
        EXPECT_NEAR(back[0].minutes - gone[0].minutes, (silent ? 2.5 : 3.0) / 60.0, 0.7 / 60.0);
        EXPECT_LT(gone[0].minutes, std::stod(events.rows[1][5]));

        // No voltage while the box is away.
        std::size_t inGap = 0;
        for (const auto& sample : readCsv(m_out / "signal.csv").rows)
            if (sample[0] > gone[0].minutes + 0.15 / 60.0 && sample[0] < back[0].minutes - 0.15 / 60.0) {
                ++inGap;
                EXPECT_TRUE(std::isnan(sample[1])) << sample[1] << " mV at " << sample[0] * 60.0 << " s, the box away";
            }
        EXPECT_GE(inGap, 15u) << "a poll every 100 ms while the box is told gone";
    }
}

// Away longer than the pipe's 8 s: its next read reports the box lost
// (1003), the link closes and opens it again every 2 s, and once the box is
// back the run follows it again. A connection made anew takes the levels it
// finds as they are (no edge), so the fraction after it is the one seen.
//   input 3  200 mV from 6500 to 6800: Fraction 1; unplugged 7000-17000
//            (lost at about 15000, the link made again by about 19100);
//            200 mV from 20000 to 20500: Fraction 2, 500 ms.
TEST_F(NerioRunTest, ABoxAwayPastEightSecondsIsLostAndTakenAgainWhenBack) {
    const auto levels = [](unsigned t) {
        Levels l;
        if ((t >= 6500 && t < 6800) || (t >= 20000 && t < 20500)) l.mv = 200;
        return l;
    };
    EXPECT_EQ(runWith(script(21500, levels, std::make_pair(7000u, 17000u)), 22.0), 3) << m_stderr;
    const std::vector<LogLine> log = readEventsLog(m_out / "events.log");
    std::optional<double> gone, lost, restored;
    for (const LogLine& line : log) {
        if (line.kind != "error") continue;
        if (line.code == 1045 && !gone) gone = line.minutes;
        if (line.code == 1003 && !lost) lost = line.minutes;
        if (line.code == 1046 && lost && !restored) restored = line.minutes;
    }
    ASSERT_TRUE(gone && lost && restored) << readFile(m_out / "events.log");
    // The loss 8 s after the box went (and the read that found it gone).
    EXPECT_NEAR(*lost - *gone, 8.0 / 60.0, 1.0 / 60.0);
    EXPECT_GT(*restored, *lost);

    const EventTable events = readEventTable(m_out / "events.csv");
    ASSERT_EQ(events.rows.size(), 2u) << readFile(m_out / "events.csv");
    const std::size_t name = events.column("Event Name");
    EXPECT_EQ(events.rows[0][name], "Fraction 1");
    EXPECT_EQ(events.rows[1][name], "Fraction 2");
    EXPECT_EQ(events.rows[1][2], "2");
    EXPECT_GT(std::stod(events.rows[1][5]), *restored) << "followed again once back";
    EXPECT_NEAR(std::stod(events.rows[1][6]) - std::stod(events.rows[1][5]), 500.0 / 60000.0, kEdgeSlackMinutes);
    // 13.5 s of the box from the first fraction to the second.
    EXPECT_NEAR(std::stod(events.rows[1][5]) - std::stod(events.rows[0][5]), 13500.0 / 60000.0, 0.3 / 60.0);
}

// The box stops reporting after 4 s and does not come back: what it reported
// is kept, the run ends with gaps (exit 3) that name the lost box, and the
// loss is no error of the collector.
TEST_F(NerioRunTest, ABoxLostForGoodIsAGapNotAFailedRun) {
    const auto levels = [](unsigned) { return Levels{}; };
    EXPECT_EQ(runWith(script(16000, levels, std::make_pair(4000u, 100000u)), 16.0), 3) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    bool lost = false;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) {
        if (line.code == 1003) lost = true;
        EXPECT_EQ(line.text.find("(no address)"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("box  "), std::string::npos) << line.text;
    }
    EXPECT_TRUE(lost) << log;
    EXPECT_EQ(log.find("error of the collector"), std::string::npos) << log;
    EXPECT_EQ(log.find("errors of the collector"), std::string::npos) << log;
    EXPECT_NE(log.find("not back"), std::string::npos) << log;
    const Csv signal = readCsv(m_out / "signal.csv");
    EXPECT_GE(signal.rows.size(), 30u);
}

// A script line the box cannot send is refused before anything is made.
TEST_F(NerioRunTest, AMalformedReportScriptIsRefused) {
    EXPECT_EQ(runWith("0 00 03 00 00 01 01 09 C4 00\n10 00 0G\n", 2.0), 1);
    EXPECT_NE(m_stderr.find(":2:"), std::string::npos) << m_stderr;
}

}  // namespace
}  // namespace kvo::e2e
