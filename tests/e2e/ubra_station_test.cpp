// The Ubra pump driven end to end: `station run ubra` in this process against
// the Ubra simulator on a pseudo-terminal and on the bundled in-process serial
// pair, in demo mode, and `station show|report ubra` as the program with the
// bundled simulator. The pump is reached only over its serial line, so
// nothing here binds an address.
//
// The pump has one channel, solvent A of the gradient: the runner gives it
// the table's total flow times %A. The expected set points are worked out
// here from the table, apart from the station and the module.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "PumpGradient.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/ubra_model.h"
#include "kvo/station/pump_run.h"
#include "module_objects.h"
#include "run_files.h"
#include "show_support.h"
#include "sim_access.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::UbraModel;
namespace ubra = kvo::sim::ubra;

const std::string kUbraModule = KVO_UBRA_MODULE;
// The runtime's gradient runner evaluates the table this often.
constexpr double kUbraRunnerSeconds = 0.1;
// A 10 ml/min head: its flows go in 0.01 ml/min, fine enough to see the ramp.
constexpr const char* kUbraSmallHead = "UBRAS010";
constexpr double kUbraFlowUnit = 0.01;
// pump.csv's columns after time_min: a single-channel pump has A [%] alone.
enum UbraColumn { kUbraSetFlow = 1, kUbraFlow, kUbraPressure, kUbraShareA, kUbraColumns };

class UbraRunTest : public StationRunTest {
protected:
    UbraRunTest() : StationRunTest("ubra", kUbraModule, "pump.csv") {}

    // The simulator on a pseudo-terminal, a 10 ml/min head unless `options`
    // name another model; answers the device to give to --serial.
    std::string startPty(std::vector<std::pair<std::string, std::string>> options = {}) {
        auto model = std::make_unique<UbraModel>();
        model->setOption("model", kUbraSmallHead);
        for (const auto& [key, value] : options) model->setOption(key, value);
        auto pty = std::make_unique<kvo::sim::PtyEndpoint>(std::move(model));
        const std::string device = pty->slavePath();
        m_sim = std::move(pty);
        return device;
    }

    template <class Fn>
    auto withPump(Fn fn) {
        return withSimModel<UbraModel>(*m_sim, fn);
    }

    std::vector<ubra::Action> actions() {
        return withPump([](UbraModel& m) { return m.actions(); });
    }
    // Whether the pump delivers anything: running or purging, or a flow left.
    bool delivering() {
        return withPump([](UbraModel& m) {
            return m.state() == ubra::kRun || m.state() == ubra::kPurgeRun || m.flow() > 0.0;
        });
    }
    std::string log() const { return readFile(m_out / "events.log"); }
    int runWithRestart(const std::function<void(UbraModel&)>& restart);

    std::unique_ptr<kvo::sim::Endpoint> m_sim;
    std::string m_device;
};

// The pump's part of a gradient table: the table's total flow times %A.
struct UbraTable {
    explicit UbraTable(double seconds) { EXPECT_TRUE(gradient.SetRows(station::defaultPumpGradient(seconds))); }
    double flowAt(double seconds) const {
        double total = 0.0, shares[CPumpGradient::kSolvents] = {};
        EXPECT_TRUE(gradient.Evaluate(std::max(seconds, 0.0) / 60.0, total, shares));
        return total * shares[0] / 100.0;
    }
    // The first run time in [from, to] s whose flow the pump, in its units,
    // takes as `flow`.
    std::optional<double> timeOf(double flow, double from, double to) const {
        for (double t = from; t <= to; t += 0.001)
            if (std::abs(flowAt(t) - flow) <= kUbraFlowUnit / 2 + 1e-9) return t;
        return std::nullopt;
    }
    CPumpGradient gradient;
};

// The station's gradient of a 12 s run, as the pump gets it: 0.5 ml/min to
// 3 s, a step to 1 ml/min, then %A from 100 to 40 over 3-9 s, so the pump's
// flow ramps down to 0.4 ml/min and holds. The pump takes the table's flows
// in the table's order, none before its time; how long each took to reach
// it is the machine's, and is not timed. The run's zero on the pump's clock
// is taken from the ramp, where each flow belongs to one stretch of the
// table: the flow that came soonest after its stretch began marks it.
// pump.csv has the pump's set point at each row's time (its part of the
// table, not the table's total) and the pressure the pump reported.
TEST_F(UbraRunTest, TheGradientReachesThePumpAsTheTableSays) {
    const std::string device = startPty();
    constexpr double kSeconds = 12.0;
    ASSERT_EQ(runInProcess({"--serial", device, "--seconds", "12"}), 0) << m_stderr << log();
    EXPECT_NE(log().find("run start: ubra on " + device), std::string::npos) << log();
    // The station is done once the pump answered its stop, or once that
    // answer was given up on: the pump's log is read when the pump has
    // taken it.
    EXPECT_TRUE(kvo::test::waitFor([&] { return !delivering(); }, std::chrono::seconds(30)))
        << "the flow goes on after the run";

    const std::vector<ubra::Action> taken = actions();
    const UbraTable table(kSeconds);
    std::optional<double> zero;
    std::size_t ramp = 0;
    for (const ubra::Action& a : taken) {
        // The step and the ramp's flows down to its end, but for 0.5 ml/min:
        // the flow before the step.
        if (a.kind != ubra::Action::Kind::Flow || a.value > 1.0 + 1e-9 || a.value < 0.41 - 1e-9 ||
            std::abs(a.value - 0.5) < kUbraFlowUnit)
            continue;
        const std::optional<double> t = table.timeOf(a.value, kSeconds / 4, kSeconds * 3 / 4);
        ASSERT_TRUE(t) << ubra::actionLine(a) << " is not on the ramp";
        zero = std::min(zero.value_or(a.seconds - *t), a.seconds - *t);
        ++ramp;
    }
    EXPECT_GE(ramp, 20u) << "the runner did not move the flow through the ramp";
    ASSERT_TRUE(zero);
    const ubra::Action* step = nullptr;
    const ubra::Action* rampStart = nullptr;
    double tableAt = 0.0;
    for (const ubra::Action& a : taken) {
        // The stop after the run sets no flow; the table has none.
        if (a.kind != ubra::Action::Kind::Flow || a.value < kUbraFlowUnit / 2) continue;
        const double at = a.seconds - *zero;
        // After the run's end the pump is set back to the table's start
        // before its stop (when the stop comes late enough to see it).
        if (at > kSeconds) continue;
        const std::optional<double> t = table.timeOf(a.value, tableAt, std::max(at, tableAt) + 0.01);
        EXPECT_TRUE(t) << ubra::actionLine(a) << " at " << at << " s is not the table's next flow";
        if (t) tableAt = *t;
        if (!step && a.value > 0.75) step = &a;
        if (!rampStart && a.value < 0.99 && a.value > 0.41 && std::abs(a.value - 0.5) >= kUbraFlowUnit) rampStart = &a;
    }
    ASSERT_NE(step, nullptr) << "the pump never got the flow step";
    ASSERT_NE(rampStart, nullptr);
    EXPECT_LT(step, rampStart) << "the flow step came after the ramp began";
    // The pump ran the run and was stopped after it: its last state is idle.
    const ubra::Action* runFrom = nullptr;
    std::optional<double> stoppedAt;
    for (const ubra::Action& a : taken)
        if (a.kind == ubra::Action::Kind::State) {
            if (a.value == double{ubra::kRun} && !runFrom) runFrom = &a;
            stoppedAt = a.value == double{ubra::kIdle} ? std::optional<double>(a.seconds - *zero) : std::nullopt;
        }
    ASSERT_NE(runFrom, nullptr) << "the pump was never set running";
    EXPECT_LT(runFrom, step) << "the pump was set running only after the flow step";
    ASSERT_TRUE(stoppedAt) << "the pump was not stopped at the end";
    EXPECT_GT(*stoppedAt, kSeconds);

    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_EQ(pump.header.size(), std::size_t{kUbraColumns});
    EXPECT_EQ(pump.header[kUbraSetFlow], "Flow set point [ml/min]");
    EXPECT_EQ(pump.header[kUbraShareA], "A [%]");
    ASSERT_GE(pump.rows.size(), 50u) << "a 12 s run read at 5 Hz";
    for (const auto& row : pump.rows) {
        EXPECT_NEAR(row[kUbraSetFlow], table.flowAt(row[0] * 60.0), 1e-9) << row[0];
    }
    // The hold at the end: 0.4 ml/min against the column's back-pressure, in
    // the pump's 0.1 MPa.
    const double column = withPump([](UbraModel& m) { return m.column(); });
    const auto& last = pump.rows[pump.rows.size() - 2];
    EXPECT_NEAR(last[kUbraSetFlow], 0.4, 1e-9);
    EXPECT_NEAR(last[kUbraFlow], 0.4, 1e-9);
    EXPECT_NEAR(last[kUbraPressure], std::round(column * 0.4 / 0.1) * 0.1, 1e-9);
    EXPECT_NEAR(last[kUbraShareA], 100.0, 1e-9);
    EXPECT_TRUE(Png(m_out / "pump.png").ok());
}

// The pump stops itself: the pressure reaches the method's limit (7 MPa)
// after the step to 1 ml/min against 10 MPa per ml/min, or the motor fails
// a second into the run. The station aborts the run with the pump's own
// text and exits with 1, keeping what it read; the abort leaves the pump
// idle at no flow.
TEST_F(UbraRunTest, APumpErrorStopsTheRunWithItsText) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> options;
        bool raise;  // raise error 7 once a second of the run was read
        const char* text;
    } cases[] = {
        {"over-pressure", {{"column", "10"}}, false, "Pressure exceeds the limit!"},
        {"motor", {}, true, "Motor overcurrent!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string device = startPty(c.options);
        const std::vector<std::string> args = {"--serial", device, "--seconds", "20"};
        const int code = c.raise ? runActingAfterRows(
                                       5,
                                       [&] {
                                           withPump([](UbraModel& m) {
                                               m.raiseError(7, kvo::sim::Clock::now());
                                               return 0;
                                           });
                                       },
                                       args)
                                 : runInProcess(args);
        EXPECT_EQ(code, 1) << m_stderr;
        EXPECT_NE(m_stderr.find(c.text), std::string::npos) << m_stderr;
        EXPECT_NE(log().find(c.text), std::string::npos) << log();
        EXPECT_NE(log().find("run aborted"), std::string::npos) << log();
        EXPECT_FALSE(delivering());
        EXPECT_EQ(withPump([](UbraModel& m) { return m.setFlow(); }), 0.0) << "the abort left a flow set";
        const Csv pump = readCsv(m_out / "pump.csv");
        ASSERT_GE(pump.rows.size(), 5u);
        EXPECT_LT(pump.rows.back()[0] * 60.0, 10.0) << "the run went on after the error";
        m_sim.reset();
    }
}

// Ctrl-C: the run ends as its end would, the flow stops with the instrument
// closed, what was read is kept, and the exit code says so.
TEST_F(UbraRunTest, AStopByTheUserStopsTheFlowAndKeepsTheReadings) {
    const std::string device = startPty();
    const int code = runActingAfterRows(10, [] { kill(getpid(), SIGINT); }, {"--serial", device, "--seconds", "30"});
    EXPECT_EQ(code, 4) << m_stderr;
    EXPECT_FALSE(delivering());
    EXPECT_GE(readCsv(m_out / "pump.csv").rows.size(), 9u);
    EXPECT_NE(log().find("run stopped by Ctrl-C"), std::string::npos) << log();
}

// The method's limit of 5 MPa as a user might get it wrong, each run quiet:
// misspelt or written as text it stops the run before the pump is touched,
// naming what was meant or wanted; left out, the pump gets the module's
// limit, told on standard error and in events.log.
TEST_F(UbraRunTest, AMethodRunsAsWrittenOrSaysWhatItCouldNotTake) {
    const fs::path examples = fs::path(KVO_SOURCE_DIR) / "examples" / "ubra";
    const std::vector<LimitSlipCase> cases = limitSlipCases("Ubra", "7 MPa");
    const std::string device = startPty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const std::size_t before = actions().size();
        const fs::path method = pumpMethodWithSlip(examples, m_folder / "method.json", c.slip);
        EXPECT_EQ(runInProcess({"--serial", device, "--method", method.string(), "--seconds", "1"}), c.exitCode)
            << m_stderr;
        EXPECT_NE(m_stderr.find(c.said), std::string::npos) << m_stderr;
        EXPECT_NE(log().find(c.said), std::string::npos) << log();
        const std::vector<ubra::Action> taken = actions();
        std::vector<double> limits;
        bool delivered = false;
        for (std::size_t i = before; i < taken.size(); ++i) {
            if (taken[i].kind == ubra::Action::Kind::Limit) limits.push_back(taken[i].value);
            if (taken[i].kind == ubra::Action::Kind::Flow && taken[i].value > 0.0) delivered = true;
        }
        EXPECT_EQ(delivered, c.exitCode == 0) << "the pump ran a method the station refused";
        EXPECT_EQ(limits, c.exitCode == 0 ? std::vector<double>{7.0} : std::vector<double>{});
    }
}

// The line goes silent two seconds into the run for longer than the runtime
// waits for a poll: the loss is in events.log and the exit code, rows of
// that time hold the set point alone, and once the pump answers again the
// run reads it and the pump gets the table's hold. The pump itself went on
// delivering: the reconnection leaves its flow alone.
TEST_F(UbraRunTest, ASilentLineIsReportedAndTheRunResumes) {
    const std::string device = startPty();
    std::atomic<bool> silenced{false}, done{false};
    std::atomic<kvo::sim::Clock::time_point> answering{kvo::sim::Clock::time_point::max()};
    // The pump answers again some 14 s after it fell silent (or when the run is over).
    std::thread restore([&] {
        kvo::test::waitFor([&] { return silenced.load() || done.load(); }, std::chrono::seconds(60));
        for (int i = 0; i < 140 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answering = kvo::sim::Clock::now();
        m_sim->faults().clear();
    });
    const int code = runActingAfterRows(
        10,
        [&] {
            m_sim->faults().dropNow();
            silenced = true;
        },
        // Ten seconds beyond the pump's return leave a loaded machine time to
        // find the line again and read it.
        {"--serial", device, "--seconds", "40"});
    done = true;
    restore.join();
    EXPECT_EQ(code, 3) << m_stderr << log();
    double lost = -1.0, back = -1.0;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) {
        if (line.code >= 1040 && line.code <= 1045 && lost < 0.0) lost = line.minutes;
        if (line.code == 1046 && back < 0.0) back = line.minutes;
    }
    ASSERT_GE(lost, 0.0) << log();
    EXPECT_GT(back, lost) << log();
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_FALSE(pump.rows.empty());
    EXPECT_GT(pump.rows.back()[0], back) << "no reading after the link came back";
    EXPECT_FALSE(std::isnan(pump.rows.back()[kUbraFlow]));
    for (const auto& row : pump.rows)
        if (row[0] > lost && row[0] < back) {
            EXPECT_TRUE(std::isnan(row[kUbraFlow]) && std::isnan(row[kUbraPressure])) << row[0];
            EXPECT_FALSE(std::isnan(row[kUbraSetFlow])) << row[0];
        }
    // The last flow the pump was told before the closing stopped it is the
    // table's hold, 40 % of 1 ml/min.
    std::optional<double> told;
    std::string said;
    for (const ubra::Action& a : actions()) {
        said += ubra::actionLine(a) + "\n";
        if (a.kind == ubra::Action::Kind::Flow && a.value > 0.0) told = a.value;
    }
    ASSERT_TRUE(told) << said;
    EXPECT_NEAR(*told, 0.4, 1e-9) << said << log();
    // The pump kept its settings through the silence (its operating seconds
    // went on): the reconnection sends it no method again (its pressure
    // limit), and the opening of the line neither stops it nor clears its
    // settings. From its answer to the run's end (the closing's flow of 0)
    // it is told flows and "run" only, so it delivers throughout.
    bool ended = false;
    for (const ubra::Action& a : actions()) {
        if (a.at <= answering.load()) continue;
        EXPECT_NE(a.kind, ubra::Action::Kind::Limit)
            << "the reconnection wrote to a pump that kept its settings\n" << said;
        if (ended) continue;
        ended = a.kind == ubra::Action::Kind::Flow && a.value == 0.0;
        const bool flowing = (a.kind == ubra::Action::Kind::Flow && a.value > 0.0) ||
                             (a.kind == ubra::Action::Kind::State && a.value == double{ubra::kRun});
        EXPECT_TRUE(flowing || ended) << "the reconnection interrupted the flow: " << ubra::actionLine(a) << "\n"
                                      << said;
    }
    EXPECT_EQ(log().find("its method was sent again"), std::string::npos) << log();
}

// A pump on a slow line (each reply 150 ms, against the module's 200 ms) is
// switched off and on in the ramp of a 60 s run and stays silent until the
// runtime gives up on it and connects again. Once back it gets the method
// and then the table's set point down the rest of the ramp, ending on the
// hold. The line sets the pace: an apply is two exchanges (the flow, the
// pump's state read back) and the status poll has its exchange between
// two applies, or two when it catches up; so a set point some 0.45-0.75 s
// after the one before, where the table moves by a flow unit each 0.5 s.
// An apply that meets the poll on the line goes again at once, not a
// second after the last one that went.
TEST_F(UbraRunTest, APumpRestartedOnASlowLineFollowsTheGradientAgain) {
    const std::string device = startPty();
    kvo::sim::FaultPlan slow;
    slow.delay = std::chrono::milliseconds(150);
    m_sim->faults().set(slow);
    std::atomic<bool> silenced{false}, done{false};
    std::thread restore([&] {
        kvo::test::waitFor([&] { return silenced.load() || done.load(); }, std::chrono::seconds(120));
        // Past the runtime's 10 s of failed polls, so that it connects again.
        for (int i = 0; i < 130 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_sim->faults().set(slow);
    });
    // 17 s into the run: the ramp runs from 15 s to 45 s.
    const int code = runActingAfterRows(
        85,
        [&] {
            m_sim->faults().dropNow();
            withPump([](UbraModel& m) {
                m.restart(kvo::sim::Clock::now());
                return 0;
            });
            silenced = true;
        },
        {"--serial", device, "--seconds", "60"});
    done = true;
    restore.join();
    ASSERT_TRUE(silenced.load()) << m_stderr;
    EXPECT_EQ(code, 3) << m_stderr << log();
    const UbraTable table(60.0);
    const std::vector<ubra::Action> taken = actions();
    std::string said;
    for (const ubra::Action& a : taken) said += ubra::actionLine(a) + "\n";
    // What the restarted pump was told from its method (the limit) on.
    const auto method = std::find_if(taken.rbegin(), taken.rend(),
                                     [](const ubra::Action& a) { return a.kind == ubra::Action::Kind::Limit; });
    ASSERT_NE(method, taken.rend()) << "the restarted pump did not get its method\n" << said << log();
    // From the first flow after the method to the first of the hold: how
    // many set points, the first, and the longest time between two.
    std::size_t intervals = 0;
    std::optional<double> lastFlow, firstFlow, firstAt, holdAt;
    double previousAt = 0.0, longest = 0.0;
    for (auto it = method.base(); it != taken.end(); ++it) {
        const ubra::Action& a = *it;
        if (a.kind != ubra::Action::Kind::Flow || a.value <= 0.0) continue;
        lastFlow = a.value;
        if (holdAt) continue;
        if (a.value > 0.4 + 1e-9) {
            EXPECT_TRUE(table.timeOf(a.value, 15.0, 45.0)) << ubra::actionLine(a) << " is not on the ramp";
        }
        if (firstAt) {
            longest = std::max(longest, a.seconds - previousAt);
            ++intervals;
        } else {
            firstAt = a.seconds;
            firstFlow = a.value;
        }
        previousAt = a.seconds;
        if (a.value <= 0.4 + 1e-9) holdAt = a.seconds;
    }
    ASSERT_TRUE(lastFlow) << said;
    EXPECT_NEAR(*lastFlow, 0.4, 1e-9) << said << log();
    ASSERT_TRUE(holdAt) << "the restarted pump never got the table's hold\n" << said << log();
    // Ten flow units of the ramp left after the restart (5 s of it), enough
    // to see the pace.
    ASSERT_GE(*firstFlow, 0.5 - 1e-9) << "the pump came back too late in the ramp\n" << said << log();
    const double pace = (*holdAt - *firstAt) / static_cast<double>(intervals);
    const double factor = kvo::test::timeFactor();
    EXPECT_LE(pace, 0.8 * factor) << "the restarted pump's set points lag the table\n" << said << log();
    EXPECT_LE(longest, 1.2 * factor) << "a set point was left for the pending second\n" << said << log();
}

// The pump is switched off and on 3 s into a 30 s run, whose table asks a
// flow throughout, and stays silent until the runtime connects again;
// `restart` gives it the power-on state it comes back in. Answers the exit
// code.
int UbraRunTest::runWithRestart(const std::function<void(UbraModel&)>& restart) {
    std::atomic<bool> silenced{false}, done{false};
    std::thread answer([&] {
        kvo::test::waitFor([&] { return silenced.load() || done.load(); }, std::chrono::seconds(60));
        // Past the runtime's 10 s of failed polls, so that it connects again.
        for (int i = 0; i < 130 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_sim->faults().clear();
    });
    const int code = runActingAfterRows(
        15,
        [&] {
            m_sim->faults().dropNow();
            withPump([&](UbraModel& m) {
                restart(m);
                return 0;
            });
            silenced = true;
        },
        {"--serial", m_device, "--seconds", "30"});
    done = true;
    answer.join();
    EXPECT_TRUE(silenced.load()) << m_stderr;
    return code;
}

// Its operating seconds stand an hour ahead of where they were: that is a
// restart as much as seconds that went back. It gets its 7 MPa limit again
// and runs the table's flow to the run's end.
TEST_F(UbraRunTest, APumpRestartedWithItsSecondsAheadGetsItsMethodAndRunAgain) {
    m_device = startPty();
    const int code = runWithRestart([](UbraModel& m) {
        const long ahead = m.totalSeconds(kvo::sim::Clock::now()) + 3600;
        m.setOption("total-seconds", std::to_string(ahead));
    });
    EXPECT_EQ(code, 3) << m_stderr << log();
    std::string said;
    bool limit = false, running = false;
    for (const ubra::Action& a : actions()) {
        said += ubra::actionLine(a) + "\n";
        if (a.kind == ubra::Action::Kind::Limit && std::abs(a.value - 7.0) < 1e-9) limit = true;
        if (a.kind == ubra::Action::Kind::State && a.value == double{ubra::kRun}) running = limit;
    }
    EXPECT_TRUE(limit) << "the restarted pump never got its limit\n" << said << log();
    EXPECT_TRUE(running) << "the restarted pump was not set running after its limit\n" << said << log();
    EXPECT_NE(log().find("its method was sent again"), std::string::npos) << log();
}

// It comes back refusing its pressure limit: the limit is asked again at
// the reconnection period, but the pump, once running again, is never
// stopped for it before the run's end (the closing's flow of 0).
TEST_F(UbraRunTest, APumpRefusingItsLimitIsNeverStoppedForTheRetries) {
    m_device = startPty();
    const int code = runWithRestart([](UbraModel& m) { m.setOption("refuse-limit", "1"); });
    EXPECT_EQ(code, 3) << m_stderr << log();
    std::string said;
    bool running = false, ended = false;
    int stops = 0;
    for (const ubra::Action& a : actions()) {
        said += ubra::actionLine(a) + "\n";
        if (a.kind == ubra::Action::Kind::Flow && a.value == 0.0 && running) ended = true;
        if (a.kind != ubra::Action::Kind::State) continue;
        if (a.value == double{ubra::kRun}) running = true;
        if (a.value == double{ubra::kIdle} && running && !ended) ++stops;
    }
    EXPECT_TRUE(running) << "the restarted pump was not set running\n" << said << log();
    EXPECT_EQ(stops, 0) << "a retry stopped the running pump\n" << said << log();
    const unsigned asked = withPump([](UbraModel& m) {
        const auto& counts = m.commandCounts();
        const auto it = counts.find("PSw");
        return it == counts.end() ? 0u : it->second;
    });
    EXPECT_GE(asked, 2u) << "the refused limit was not asked again\n" << said << log();
    EXPECT_NE(log().find("its method could not be sent again"), std::string::npos) << log();
}

// The bundled simulator (a 50 ml/min head, flows in 0.1 ml/min) sits on an
// in-process serial pair behind a COM port of its own; a 5 s run ends on the
// table's hold, 40 % of 1 ml/min. The poll reads the flow every 0.8 s, so
// the last flow read is a set point of the run's last seconds.
TEST_F(UbraRunTest, TheBundledSimulatorRunsOverTheSerialPair) {
    ASSERT_EQ(runInProcess({"--sim", "--seconds", "5"}), 0) << m_stderr << log();
    EXPECT_NE(log().find("run start: ubra on the bundled simulator on COM"), std::string::npos) << log();
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_GE(pump.rows.size(), 20u);
    const auto& last = pump.rows[pump.rows.size() - 2];
    EXPECT_NEAR(last[kUbraSetFlow], 0.4, 1e-9);
    bool setLately = false;
    for (const auto& row : pump.rows)
        if (row[0] >= last[0] - 2.5 / 60.0 && row[0] <= last[0] &&
            std::abs(row[kUbraSetFlow] - last[kUbraFlow]) < 0.051)
            setLately = true;
    EXPECT_TRUE(setLately) << "flow " << last[kUbraFlow] << " at " << last[0] << " min";
    EXPECT_FALSE(std::isnan(last[kUbraPressure]));
    // A second run in the same process gets a pair (and a COM port) again.
    ASSERT_EQ(runInProcess({"--sim", "--seconds", "1"}), 0) << m_stderr << log();
}

// Demo mode: the module's simulated pump takes the set points and reports
// 0.1 MPa per ml/min.
TEST_F(UbraRunTest, DemoModeRunsTheGradient) {
    ASSERT_EQ(runInProcess({"--demo", "--seconds", "4"}), 0) << m_stderr;
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_GE(pump.rows.size(), 15u);
    EXPECT_NEAR(pump.rows.front()[kUbraSetFlow], 0.5, 1e-9);
    EXPECT_NEAR(pump.rows[pump.rows.size() - 2][kUbraSetFlow], 0.4, 1e-9);
    std::size_t read = 0;
    for (const auto& row : pump.rows)
        if (!std::isnan(row[kUbraFlow]) && !std::isnan(row[kUbraPressure])) {
            EXPECT_NEAR(row[kUbraPressure], row[kUbraFlow] * 0.1, 1e-9) << row[0];
            ++read;
        }
    EXPECT_GE(read, 10u);
}

// No LAN on this pump: --tcp is a usage error, not a connection attempt.
TEST_F(UbraRunTest, ThereIsNoLanConnection) {
    EXPECT_EQ(runInProcess({"--tcp", "127.0.15.1", "--seconds", "1"}), 2);
    EXPECT_NE(m_stderr.find("has no LAN connection"), std::string::npos) << m_stderr;
}

// The example files: the module's own configuration, and its own method with
// the station's gradient of a minute's run; a run takes them.
TEST_F(UbraRunTest, TheExamplesAreTheModulesOwnWithTheStationsGradient) {
    const fs::path examples = fs::path(KVO_SOURCE_DIR) / "examples" / "ubra";
    expectExamplesAreModuleDefaults(kUbraModule, "ubra", examples, m_folder / "examples", [](CKeyNode& methods) {
        CKeyNode* lc = methods.FindChild(L"LC");
        ASSERT_NE(lc, nullptr);
        CPumpGradient gradient;
        ASSERT_TRUE(gradient.SetRows(station::defaultPumpGradient(60.0)));
        gradient.Save(lc);
    });
    ASSERT_EQ(runInProcess({"--sim", "--method", (examples / "method.json").string(), "--config",
                            (examples / "config.json").string(), "--seconds", "3"}),
              0)
        << m_stderr;
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_FALSE(pump.rows.empty());
    EXPECT_NEAR(pump.rows.back()[kUbraSetFlow], 0.5, 1e-9) << "the first quarter of the minute's table";
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowUbra : public StationCommandTest {
protected:
    ShowUbra() : StationCommandTest("ubra", KVO_UBRA_MODULE) {}
};

// The monitor, the method control, the setup dialog, the about box and the
// purge dialog (opened from the monitor's "Purge", then cancelled).
TEST_F(ShowUbra, EveryWindowComesUpAndIsPhotographed) {
    expectWindowsPhotographed({"monitor", "method", "config", "about", "purge"});
}

TEST_F(ShowUbra, TheMethodPrints) {
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << "the printed method is blank";
}

}  // namespace
}  // namespace kvo::e2e
