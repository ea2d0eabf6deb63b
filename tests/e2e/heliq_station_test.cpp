// The Heliq thermostat end to end: `station run heliq` in this process
// against the Heliq simulator over TCP (127.0.9.1-19) and in demo mode, and
// `station discover heliq` as the program searching from 127.0.9.30-39 for
// the simulator's XPort responder on 127.0.9.20-29. The addresses
// 127.0.9.0-63 belong to these tests.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/heliq_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "process.h"
#include "run_files.h"
#include "show_support.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::HeliqModel;
namespace heliq = kvo::sim::heliq;

const std::string kHeliqModule = KVO_HELIQ_MODULE;
constexpr std::uint16_t kHeliqPort = 10001;
// temperature.csv's columns after time_min.
enum HeliqColumn { kSetPoint = 1, kTemperature, kReady };

class HeliqRunTest : public StationRunTest {
protected:
    HeliqRunTest() : StationRunTest("heliq", kHeliqModule, "temperature.csv") {}

    void startSimulator(const std::string& address, std::vector<std::pair<std::string, std::string>> options = {}) {
        auto model = std::make_unique<HeliqModel>();
        for (const auto& [key, value] : options) model->setOption(key, value);
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kHeliqPort);
    }

    template <class Fn>
    auto withThermostat(Fn fn) {
        decltype(fn(std::declval<HeliqModel&>())) result{};
        m_sim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { result = fn(static_cast<HeliqModel&>(m)); });
        return result;
    }

    // The run ended complete. On a loaded machine a poll the module let
    // slip by two periods or more skips the next one: a missed read, told
    // as a gap (exit 3); a few of those are the machine's, anything else is
    // a fault.
    ::testing::AssertionResult ranComplete(int code) {
        static const std::string kMissed = "run complete with gaps: temperature ";
        if (code == 0) return ::testing::AssertionSuccess();
        if (code == 3)
            for (const LogLine& line : readEventsLog(m_out / "events.log"))
                if (line.text.rfind(kMissed, 0) == 0 && line.text.find(';') == std::string::npos &&
                    std::stoul(line.text.substr(kMissed.size())) <= 3)
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit " << code << "\n" << m_stderr << readFile(m_out / "events.log");
    }

    // A method of the module's keys: `celsius` to hold within `tolerance`,
    // the control switched on.
    std::string methodFile(double celsius, double tolerance) {
        CKeyNode method(L"Method");
        method.SetValue(L"Temperature", celsius);
        method.SetValue(L"TempTolerance", tolerance);
        for (const auto& [key, value] : std::vector<std::pair<const wchar_t*, long>>{
                 {L"Heat", 1}, {L"Brightness", 3}, {L"DispTempUnit", 0}, {L"BeepMask", 15}, {L"KeyLock", 1},
                 {L"LeakMode", 1}, {L"LogLevel", 0}, {L"DBAIn1Cfg", 0}, {L"DBDIn1Cfg", 0}, {L"DBDIn2Cfg", 0},
                 {L"DBDOutCfg", 1}})
            method.SetValue(key, value);
        const fs::path file = m_folder / ("method-" + std::to_string(++m_methods) + ".json");
        kvo::base::saveKeyTreeFile(file, method);
        return file.string();
    }

    std::unique_ptr<kvo::sim::TcpEndpoint> m_sim;
    int m_methods = 0;
};

// Every status read obeys the ready rule: ready exactly when the reported
// temperature lies within the tolerance of the set point (the control is on
// throughout). Answers how often the readiness changed, as events.log tells.
struct HeliqReadiness {
    std::size_t readyRows = 0, entries = 0, departures = 0;
};
HeliqReadiness expectTheReadyRule(const Csv& csv, double setPoint, double tolerance) {
    HeliqReadiness seen;
    bool was = false;
    for (const auto& row : csv.rows) {
        if (std::isnan(row[kReady]) || std::isnan(row[kTemperature])) continue;
        EXPECT_EQ(row[kSetPoint], setPoint) << row[0];
        const double off = std::abs(row[kTemperature] - setPoint);
        if (std::abs(off - tolerance) > 1e-6) {
            EXPECT_EQ(row[kReady] == 1.0, off <= tolerance) << row[kTemperature] << " \u00B0C at " << row[0];
        }
        const bool ready = row[kReady] == 1.0;
        seen.readyRows += ready;
        if (ready && !was) ++seen.entries;
        if (!ready && was) ++seen.departures;
        was = ready;
    }
    return seen;
}

std::size_t heliqLogCount(const fs::path& log, const std::string& text) {
    std::size_t n = 0;
    for (const LogLine& line : readEventsLog(log))
        if (line.text.find(text) != std::string::npos) ++n;
    return n;
}

// The method's set point reaches the thermostat; the column climbs at the
// simulator's rate, and readiness follows the rule as it enters the
// tolerance, as a ripple wider than the tolerance takes it out and back,
// and never when the column stops short of it.
TEST_F(HeliqRunTest, ReadinessFollowsTheRuleAsTheColumnEntersAndLeavesTheTolerance) {
    const struct {
        const char* name;
        const char* address;
        std::vector<std::pair<std::string, std::string>> options;
        bool becomesReady;
        bool leaves;
    } cases[] = {
        {"steady hold", "127.0.9.1", {{"rate", "4"}, {"ripple", "0"}}, true, false},
        {"ripple past the tolerance", "127.0.9.2", {{"rate", "4"}, {"ripple", "1.5"}, {"ripple-ms", "2000"}}, true,
         true},
        {"frozen short of it", "127.0.9.3", {{"rate", "4"}, {"freeze-after-ms", "2000"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address, c.options);
        ASSERT_TRUE(
            ranComplete(runInProcess({"--tcp", c.address, "--method", methodFile(40.0, 1.0), "--seconds", "10"})));
        EXPECT_EQ(withThermostat([](HeliqModel& m) { return m.setTemperature(); }), 40.0);
        const Csv csv = readCsv(m_out / "temperature.csv");
        ASSERT_EQ(csv.header.size(), 4u);
        EXPECT_EQ(csv.header[kTemperature], "Temperature [\u00B0C]");
        ASSERT_GE(csv.rows.size(), 50u) << "10 s read at 10 Hz";
        const HeliqReadiness seen = expectTheReadyRule(csv, 40.0, 1.0);
        const fs::path log = m_out / "events.log";
        EXPECT_EQ(seen.entries > 0, c.becomesReady);
        EXPECT_EQ(heliqLogCount(log, "the column is ready"), seen.entries) << readFile(log);
        EXPECT_EQ(heliqLogCount(log, "left the set point's tolerance"), seen.departures) << readFile(log);
        EXPECT_EQ(seen.departures > 0, c.leaves);
        EXPECT_EQ(heliqLogCount(log, "did not become ready"), c.becomesReady ? 0u : 1u);
        for (std::size_t i = 1; i < csv.rows.size(); ++i) EXPECT_GT(csv.rows[i][0], csv.rows[i - 1][0]);
        EXPECT_TRUE(Png(m_out / "temperature.png").ok());
    }
}

// temperature.csv holds what the thermostat reported: the climb at its rate
// of 4 K/s from the 22 °C it starts at, the set point held exactly without
// a ripple, and a frozen column where the simulator holds it.
TEST_F(HeliqRunTest, TheCsvShowsTheTemperaturesTheThermostatReported) {
    startSimulator("127.0.9.4", {{"rate", "4"}, {"ripple", "0"}});
    ASSERT_TRUE(ranComplete(runInProcess({"--tcp", "127.0.9.4", "--method", methodFile(40.0, 1.0), "--seconds", "8"})));
    const Csv held = readCsv(m_out / "temperature.csv");
    ASSERT_GE(held.rows.size(), 40u);
    double previous = 0.0;
    for (const auto& row : held.rows) {
        if (std::isnan(row[kTemperature])) continue;
        EXPECT_GE(row[kTemperature], 22.0) << row[0];
        EXPECT_LE(row[kTemperature], 40.0) << row[0];
        EXPECT_GE(row[kTemperature], previous) << "the column went back at " << row[0];
        previous = row[kTemperature];
    }
    EXPECT_EQ(held.rows.back()[kTemperature], 40.0) << "the hold as the thermostat reports it";
    // 18 K at 4 K/s: the set point is reached 4.5 s after the method, within a poll or two.
    double arrived = -1.0;
    for (const auto& row : held.rows)
        if (arrived < 0.0 && row[kTemperature] == 40.0) arrived = row[0] * 60.0;
    EXPECT_NEAR(arrived, 4.5, 0.6);

    startSimulator("127.0.9.5", {{"rate", "4"}, {"freeze-after-ms", "1000"}});
    ASSERT_TRUE(ranComplete(runInProcess({"--tcp", "127.0.9.5", "--method", methodFile(40.0, 1.0), "--seconds", "4"})));
    const double frozen = withThermostat([](HeliqModel& m) { return m.temperature(std::chrono::steady_clock::now()); });
    const Csv stopped = readCsv(m_out / "temperature.csv");
    ASSERT_FALSE(stopped.rows.empty());
    EXPECT_NEAR(stopped.rows.back()[kTemperature], frozen, 0.0051);
    EXPECT_LT(frozen, 39.0);
}

// An error the thermostat raises reaches events.log with the module's text.
TEST_F(HeliqRunTest, AnInjectedErrorReachesTheLogWithItsText) {
    startSimulator("127.0.9.6", {{"rate", "4"}});
    const int code = runActingAfterRows(
        10, [&] { withThermostat([](HeliqModel& m) { m.setError(44, true); return 0; }); },
        {"--tcp", "127.0.9.6", "--method", methodFile(40.0, 1.0), "--seconds", "5"});
    EXPECT_TRUE(ranComplete(code));
    std::size_t reported = 0;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        if (line.kind == "error" && line.code == 44) {
            ++reported;
            EXPECT_EQ(line.text, "Temperature equilibration time over limit!");
        }
    EXPECT_EQ(reported, 1u) << readFile(m_out / "events.log");
}

// The link goes down while the column is watched: the loss is in events.log
// and the exit code, the rows keep their pace of 0.1 s through the outage
// with no temperature in them, and the reads resume.
TEST_F(HeliqRunTest, ADroppedConnectionIsReportedAndTheWatchResumes) {
    startSimulator("127.0.9.7");
    m_sim->faults().set(kvo::sim::parseFaultPlan("drop-after=60"));
    EXPECT_EQ(runInProcess({"--tcp", "127.0.9.7", "--method", methodFile(40.0, 1.0), "--seconds", "14"}), 3)
        << m_stderr;
    double lost = -1.0, back = -1.0;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) {
        if (line.code >= 1040 && line.code <= 1045 && lost < 0.0) lost = line.minutes;
        if (line.code == 1046 && back < 0.0) back = line.minutes;
    }
    ASSERT_GE(lost, 0.0) << readFile(m_out / "events.log");
    EXPECT_GT(back, lost) << readFile(m_out / "events.log");
    const Csv csv = readCsv(m_out / "temperature.csv");
    ASSERT_FALSE(csv.rows.empty());
    EXPECT_GT(csv.rows.back()[0], back) << "no read after the link came back";
    for (std::size_t i = 0; i < csv.rows.size(); ++i) {
        const auto& row = csv.rows[i];
        if (row[0] > lost + 0.5 / 60.0 && row[0] < back) {
            EXPECT_TRUE(std::isnan(row[kTemperature]) && std::isnan(row[kReady])) << row[0];
            EXPECT_EQ(row[kSetPoint], 40.0) << row[0];
        }
        if (i) {
            EXPECT_LT((row[0] - csv.rows[i - 1][0]) * 60.0, 0.2) << "a silence without its rows at " << row[0];
        }
    }
    // Reads missed around the outages, if any, are named before it.
    std::string end;
    for (const LogLine& line : readEventsLog(m_out / "events.log"))
        if (line.text.rfind("run complete with gaps: ", 0) == 0) end = line.text;
    EXPECT_NE(end.find("link lost"), std::string::npos) << readFile(m_out / "events.log");
}

// The thermostat goes away for good, in the middle of the watch or in its
// last second: the reads before are kept, and the run is complete with gaps
// that name the lost connection; it fails only when nothing was read.
TEST_F(HeliqRunTest, ALinkLostToTheEndIsANamedGapNotAFailure) {
    const struct {
        const char* name;
        const char* address;
        double dropAt;  // s of a 5 s watch, as its rows tell
    } cases[] = {
        {"in the middle", "127.0.9.10", 2.0},
        {"in the last second", "127.0.9.11", 4.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        // By the watch's own clock: a slow machine reads less often.
        const fs::path csv = m_folder / ("run-" + std::to_string(m_runs + 1)) / "temperature.csv";
        std::atomic<bool> done{false};
        std::thread dropper([&] {
            kvo::test::waitFor(
                [&] {
                    const Csv read = readCsv(csv);
                    return done.load() || (!read.rows.empty() && read.rows.back()[0] * 60.0 >= c.dropAt);
                },
                std::chrono::seconds(30));
            if (!done.load()) m_sim->stop();
        });
        const int code = runInProcess({"--tcp", c.address, "--method", methodFile(40.0, 1.0), "--seconds", "5"});
        done = true;
        dropper.join();
        EXPECT_EQ(code, 3) << m_stderr;
        EXPECT_GE(readCsv(m_out / "temperature.csv").rows.back()[0] * 60.0, c.dropAt);
        EXPECT_EQ(heliqLogCount(m_out / "events.log", "run complete with gaps: "), 1u) << readFile(m_out / "events.log");
        EXPECT_EQ(heliqLogCount(m_out / "events.log", "lost the connection to " + std::string(c.address)), 2u)
            << "told when found and in the summary\n"
            << readFile(m_out / "events.log");
    }
}

// The thermostat is switched off and on while the column heats: it comes
// back at its power-on set point with the control off, the column at 22 °C.
// The module gives it the method's set point and control again, so the
// column climbs again; events.log names the restart.
TEST_F(HeliqRunTest, AThermostatRestartedInTheRunGetsItsMethodAgain) {
    const std::string address = "127.0.9.12";
    startSimulator(address);
    std::atomic<bool> restarted{false};
    std::thread power([&] {
        const bool heating = kvo::test::waitFor(
            [&] {
                return withThermostat([](HeliqModel& m) {
                    return m.controlOn() && m.setTemperature() == 40.0 &&
                           m.temperature(std::chrono::steady_clock::now()) > 24.0;
                });
            },
            std::chrono::seconds(30));
        if (!heating) return;
        m_sim.reset();
        startSimulator(address);
        restarted = true;
    });
    const int code = runInProcess({"--tcp", address, "--method", methodFile(40.0, 1.0), "--seconds", "10"});
    power.join();
    ASSERT_TRUE(restarted.load()) << "the column never heated: " << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr;
    const std::vector<heliq::Action> actions = withThermostat([](HeliqModel& m) { return m.actions(); });
    std::string text;
    bool set = false, on = false;
    for (const heliq::Action& a : actions) {
        text += heliq::actionLine(a) + "\n";
        if (a.kind == heliq::Action::Kind::SetTemperature && a.value == 40.0) set = true;
        if (a.kind == heliq::Action::Kind::HeatOn) on = set;
    }
    EXPECT_TRUE(set && on) << "the restarted thermostat was not given the method's set point and control\n" << text;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("was connected again: its method was sent again to Heliq"), std::string::npos) << log;
    // The column climbs again after the restart.
    const Csv csv = readCsv(m_out / "temperature.csv");
    double last = NAN;
    for (const auto& row : csv.rows)
        if (!std::isnan(row[kTemperature])) last = row[kTemperature];
    EXPECT_GT(last, 23.0) << log;
}

// The link drops for a moment while the column heats. A thermostat that
// shows the run's state is sent nothing: its tolerance of 1.15 K read back
// is the word the method sent (114), whatever that word decodes to. One
// whose control was switched off at the thermostat itself (no command of
// this station asked for it), its set point and tolerance kept as a
// restart into the method's settings would leave them, gets its method and
// heating again. One whose panel reads back bits of the beeper byte that no
// setting defines kept its state as well. One that shut its control off
// under a leak is told so, and never heated again over it.
TEST_F(HeliqRunTest, AfterALinkBlipOnlyAThermostatThatLostTheRunGetsItsMethodAgain) {
    const struct {
        const char* what;
        const char* address;
        double tolerance;
        bool switchedOff;     // the control switched off at the thermostat before the blip
        std::uint8_t beeper;  // bits the beeper byte reads back set beyond its four flags
        int error;            // the error it shut the control off under (-1: none)
    } cases[] = {
        {"kept the run, tolerance 1.15", "127.0.9.13", 1.15, false, 0, -1},
        {"control found off", "127.0.9.14", 1.0, true, 0, -1},
        {"kept the run, the beeper's undefined bits read back set", "127.0.9.15", 1.0, false, 0xF0, -1},
        {"shut off under a leak", "127.0.9.16", 1.0, true, 0, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startSimulator(c.address);
        withThermostat([&](HeliqModel& m) {
            m.setBeeperReadBackBits(c.beeper);
            return true;
        });
        std::atomic<bool> blipped{false};
        std::atomic<kvo::sim::Clock::time_point> droppedAt{kvo::sim::Clock::time_point::max()};
        std::thread operatorThread([&] {
            const bool heating = kvo::test::waitFor(
                [&] {
                    return withThermostat([](HeliqModel& m) { return m.controlOn() && m.setTemperature() == 40.0; });
                },
                std::chrono::seconds(30));
            if (!heating) return;
            withThermostat([&](HeliqModel& m) {
                if (c.error >= 0) m.setError(c.error, true);
                if (c.switchedOff) m.switchHeating(false);
                droppedAt = kvo::sim::Clock::now();
                return true;
            });
            m_sim->faults().dropNow();
            // Back on a new session, and polled there a while.
            const bool back = kvo::test::waitFor([&] { return m_sim->faults().counters().sessions >= 2; },
                                                 std::chrono::seconds(30));
            if (!back) return;
            const unsigned reads =
                withThermostat([](HeliqModel& m) { return m.commandCounts().at(heliq::kReadStatus); });
            blipped = kvo::test::waitFor(
                [&] {
                    return withThermostat([](HeliqModel& m) { return m.commandCounts().at(heliq::kReadStatus); }) >=
                           reads + 10;
                },
                std::chrono::seconds(30));
        });
        const int code = runInProcess({"--tcp", c.address, "--method", methodFile(40.0, c.tolerance), "--seconds", "8"});
        operatorThread.join();
        ASSERT_TRUE(blipped.load()) << "the thermostat was not polled again after the blip: " << m_stderr;
        EXPECT_NE(code, 1) << m_stderr;
        // What the thermostat was told after the blip (and the switch-off).
        std::string text;
        bool again = false, heatOn = false;
        for (const heliq::Action& a : withThermostat([](HeliqModel& m) { return m.actions(); })) {
            text += heliq::actionLine(a) + "\n";
            if (a.at <= droppedAt.load()) continue;
            if (a.kind == heliq::Action::Kind::SetTemperature || a.kind == heliq::Action::Kind::Tolerance) again = true;
            if (a.kind == heliq::Action::Kind::HeatOn) heatOn = again;
        }
        const std::string log = readFile(m_out / "events.log");
        if (c.error >= 0) {
            EXPECT_FALSE(heatOn) << "the heating went on over the thermostat's error\n" << text;
            EXPECT_NE(log.find("is off: Leakage! Remove all leaks."), std::string::npos) << log;
        } else if (c.switchedOff) {
            EXPECT_TRUE(heatOn) << "the thermostat that lost its control was not given its method again\n" << text;
            EXPECT_NE(log.find("its method was sent again"), std::string::npos) << log;
        } else {
            EXPECT_FALSE(again) << "the reconnection wrote to a thermostat that kept its settings\n" << text;
            EXPECT_EQ(log.find("its method was sent again"), std::string::npos) << log;
        }
        m_sim.reset();
    }
}

// Ctrl-C: the watch ends, what was read is kept, and the exit code says so.
TEST_F(HeliqRunTest, AStopByTheUserKeepsTheReads) {
    startSimulator("127.0.9.8");
    const int code = runActingAfterRows(10, [] { kill(getpid(), SIGINT); }, {"--tcp", "127.0.9.8", "--seconds", "30"});
    EXPECT_EQ(code, 4) << m_stderr;
    EXPECT_GE(readCsv(m_out / "temperature.csv").rows.size(), 9u);
    EXPECT_NE(readFile(m_out / "events.log").find("end: stopped by Ctrl-C after "), std::string::npos);
}

// A status reply held 150 ms, as a busy host holds the poll: the read comes
// late and the poll's next one right after it. The late read takes the
// place it was due at: no empty row beside an extra one, nothing missing.
TEST_F(HeliqRunTest, ALateReadTakesItsPlaceAndIsNoLoss) {
    startSimulator("127.0.9.17");
    const fs::path file = m_folder / ("run-" + std::to_string(m_runs + 1)) / "temperature.csv";
    double heldAfter = -1.0;  // s: the last row in the file when the reply was held
    const int code = runActingAfterRows(
        10,
        [&] {
            heldAfter = readCsv(file).rows.back()[0] * 60.0;
            m_sim->faults().set(kvo::sim::parseFaultPlan("delay=150,times=1"));
        },
        {"--tcp", "127.0.9.17", "--method", methodFile(40.0, 1.0), "--seconds", "4"});
    ASSERT_EQ(m_sim->faults().count(kvo::sim::FaultKind::Delay), 1u);
    EXPECT_TRUE(ranComplete(code));
    const Csv csv = readCsv(m_out / "temperature.csv");
    // The file reaches the disk twice a second: the held reply came within
    // a second of its last row then.
    std::size_t around = 0;
    for (const auto& row : csv.rows) {
        if (row[0] * 60.0 < heldAfter || row[0] * 60.0 > heldAfter + 1.0) continue;
        ++around;
        EXPECT_FALSE(std::isnan(row[kReady])) << "an empty row at " << row[0] * 60.0 << " s\n" << readFile(m_out / "events.log");
    }
    EXPECT_GE(around, 8u);
}

// Without a method file the module's own method goes: its set point of
// 30 °C. Demo mode runs it without an instrument, whose column is at the set
// point and ready once the method switched the control on.
TEST_F(HeliqRunTest, TheModulesMethodGoesWithoutAFileAndDemoModeRuns) {
    startSimulator("127.0.9.9", {{"set-temp", "50"}});
    ASSERT_TRUE(ranComplete(runInProcess({"--tcp", "127.0.9.9", "--seconds", "2"})));
    EXPECT_EQ(withThermostat([](HeliqModel& m) { return m.setTemperature(); }), 30.0);
    EXPECT_EQ(readCsv(m_out / "temperature.csv").rows.back()[kSetPoint], 30.0);

    ASSERT_TRUE(ranComplete(runInProcess({"--demo", "--seconds", "2"})));
    const Csv demo = readCsv(m_out / "temperature.csv");
    ASSERT_GE(demo.rows.size(), 10u);
    EXPECT_EQ(demo.rows.front()[kSetPoint], 30.0);
    EXPECT_EQ(demo.rows.back()[kTemperature], 30.0);
    EXPECT_EQ(demo.rows.back()[kReady], 1.0);
    EXPECT_NE(readFile(m_out / "events.log").find("watching the column: heliq in demo mode, 2 s"), std::string::npos)
        << readFile(m_out / "events.log");

    // The station's own simulator (--sim) takes the same method.
    ASSERT_TRUE(ranComplete(runInProcess({"--sim", "--seconds", "2"})));
    const Csv bundled = readCsv(m_out / "temperature.csv");
    ASSERT_GE(bundled.rows.size(), 10u);
    EXPECT_EQ(bundled.rows.back()[kSetPoint], 30.0);
    EXPECT_FALSE(std::isnan(bundled.rows.back()[kTemperature]));
}

std::vector<std::string> heliqWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> heliqLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ProcessResult discoverHeliq(const char* responder, const char* searchFrom) {
    return runProcess({KVO_STATION_PROGRAM, "discover", "heliq", "--broadcast", responder},
                      {{"KVO_LOCAL_IPV4", searchFrom}, {"KVO_NET_LOOPBACK_ONLY", "1"}});
}

std::unique_ptr<kvo::sim::TcpEndpoint> heliqWithXPort(const std::string& address, const char* name = "HELIQ",
                                                      const char* fault = "none") {
    auto model = std::make_unique<HeliqModel>();
    model->setOption("discovery", address);
    model->setOption("discovery-name", name);
    model->setOption("discovery-fault", fault);
    model->setOption("serial", "HEL04711");
    return std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kHeliqPort);
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowHeliq : public StationCommandTest {
protected:
    ShowHeliq() : StationCommandTest("heliq", KVO_HELIQ_MODULE) {}
};

// The method pages take the thermostat's method as IKvoBase gives it.
TEST_F(ShowHeliq, TheMethodControlMonitorAndAboutBoxArePhotographed) {
    expectWindowsPhotographed({"method", "monitor", "about"});
}

// The setup dialog, the information and log dialogs behind the monitor
// panel's "Info" and "Log" buttons, their reports (RTF) and the method print
// (a page picture).
TEST_F(ShowHeliq, TheSetupAndDeviceDialogsAndReportsComeUp) {
    const struct {
        const char* command;
        const char* what;
    } items[] = {{"show", "config"}, {"show", "info"}, {"show", "log"},
                 {"report", "info"}, {"report", "log"}, {"report", "method"}};
    for (const auto& item : items) {
        SCOPED_TRACE(std::string(item.command) + " " + item.what);
        const bool rtf = std::string(item.command) == "report" && std::string(item.what) != "method";
        const fs::path out = file((std::string(item.command) + "-" + item.what + (rtf ? ".rtf" : ".png")).c_str());
        const ProcessResult r = run(item.command, {item.what, "--out", out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (rtf) {
            std::ifstream in(out, std::ios::binary);
            const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(WellFormedRtf(document));
        } else {
            EXPECT_TRUE(Png(out).ok());
        }
    }
}

// A method the module refuses to run is not printed as if it were one:
// the report checks it first, as a run does, and says what the run says.
TEST_F(ShowHeliq, TheMethodReportChecksTheMethodFirst) {
    std::ifstream in(fs::path(KVO_SOURCE_DIR) / "examples" / "heliq" / "method.json", std::ios::binary);
    std::string method((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string setPoint = "\"value\": 40.0";
    ASSERT_NE(method.find(setPoint), std::string::npos);
    const fs::path hot = file("hot.json");
    std::ofstream(hot, std::ios::binary) << method.replace(method.find(setPoint), setPoint.size(), "\"value\": 500.0");
    const fs::path png = file("hot.png");
    const ProcessResult printed = report({"method", "--method", hot.string(), "--demo", "--out", png.string()});
    EXPECT_EQ(printed.exitCode, 1) << printed.err;
    EXPECT_FALSE(fs::exists(png)) << "the refused method was printed";
    const ProcessResult ran = run("run", {"--method", hot.string(), "--demo", "--seconds", "1", "--out",
                                          file("run").string()});
    EXPECT_EQ(ran.exitCode, 1) << ran.err;
    const std::string refusal = "station: the module's method check refused the method of ";
    ASSERT_EQ(ran.err.rfind(refusal, 0), 0u) << ran.err;
    // The run names the keys the file lacks against the module's method too.
    ASSERT_FALSE(printed.err.empty());
    EXPECT_EQ(ran.err.rfind(printed.err.substr(0, printed.err.size() - 1), 0), 0u)
        << "the report refuses as the run does:\n" << printed.err << ran.err;
    // The example as it is still prints.
    const ProcessResult example = report({"method", "--method", (fs::path(KVO_SOURCE_DIR) / "examples" / "heliq" /
                                                                 "method.json").string(),
                                          "--demo", "--out", png.string()});
    EXPECT_EQ(example.exitCode, 0) << example.err;
    EXPECT_TRUE(Png(png).ok());
}

// A report goes into the folder the user named and nowhere else: a link
// planted in its place is refused, the file it replaces keeps its mode, and
// the station's own folder beside it is gone afterwards.
TEST_F(ShowHeliq, AReportGoesOnlyIntoTheFolderNamedAndKeepsTheFilesMode) {
    const fs::path folder = file("out");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path png = folder / "m.png";
    std::ofstream(png, std::ios::binary) << "old";
    fs::permissions(png, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    const ProcessResult printed = report({"method", "--demo", "--out", png.string()});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_TRUE(Png(png).ok());
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "m.png") << "left behind: " << entry.path();

    const fs::path linked = file("linked");
    fs::create_directory_symlink(folder, linked);
    const ProcessResult refused = report({"method", "--demo", "--out", (linked / "n.png").string()});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("is a symbolic link"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(folder / "n.png"));
}

// ---- LAN discovery ----------------------------------------------------------------------------

TEST(HeliqDiscover, ListsTheSimulatorsXPort) {
    const auto sim = heliqWithXPort("127.0.9.20");
    const ProcessResult r = discoverHeliq("127.0.9.20", "127.0.9.30");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = heliqLines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    const auto words = heliqWords(rows[1]);
    ASSERT_EQ(words.size(), 7u) << rows[1];
    EXPECT_EQ(words[1], "HELIQ") << rows[1];
    EXPECT_EQ(words[3], "HEL04711") << rows[1];
    EXPECT_EQ(words[5], "127.0.9.20") << rows[1];
}

// The search keeps only thermostats: another instrument's XPort, and
// replies that are all malformed, list nothing.
TEST(HeliqDiscover, ListsNothingButThermostats) {
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {{"GANTU", "none"}, {"HELIQ", "short"}, {"HELIQ", "no-device-text"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.fault);
        const auto sim = heliqWithXPort("127.0.9.21", c.name, c.fault);
        const ProcessResult none = discoverHeliq("127.0.9.21", "127.0.9.31");
        EXPECT_EQ(none.exitCode, 1) << none.out;
        EXPECT_TRUE(none.out.empty()) << none.out;
    }
}

}  // namespace
}  // namespace kvo::e2e
