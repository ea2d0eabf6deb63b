// The Gantu pump driven end to end: `station run gantu` in this process and
// as the program against the Gantu simulator over TCP (127.0.7.130-139, .143,
// .170-171) and in demo mode,
// `station show|report gantu` as the program with the bundled simulator, and
// `station discover gantu` as the program searching from 127.0.7.150-152 for
// the simulator's XPort and DALVE responders on 127.0.7.140-142. The
// addresses 127.0.7.128-191 belong to these tests.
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
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "PumpGradient.h"
#include "KeyNode.h"
#include "in_process_station.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/gantu_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "kvo/station/pump_run.h"
#include "module_objects.h"
#include "process.h"
#include "run_files.h"
#include "show_support.h"
#include "sim_access.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

using kvo::sim::GantuModel;
namespace gantu = kvo::sim::gantu;

const std::string kGantuModule = KVO_GANTU_MODULE;
constexpr std::uint16_t kGantuPort = 10001;
// The runtime's gradient runner evaluates the table this often.
constexpr double kRunnerSeconds = 0.1;
// pump.csv's columns after time_min.
enum GantuColumn { kSetFlow = 1, kFlow, kPressure, kShareA };

class GantuRunTest : public StationRunTest {
protected:
    GantuRunTest() : StationRunTest("gantu", kGantuModule, "pump.csv") {}

    void startSimulator(const std::string& address, std::vector<std::pair<std::string, std::string>> options = {}) {
        auto model = std::make_unique<GantuModel>();
        for (const auto& [key, value] : options) model->setOption(key, value);
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kGantuPort);
    }

    template <class Fn>
    auto withPump(Fn fn) {
        return withSimModel<GantuModel>(*m_sim, fn);
    }

    std::vector<gantu::Action> actions() {
        return withPump([](GantuModel& m) { return m.actions(); });
    }

    std::unique_ptr<kvo::sim::TcpEndpoint> m_sim;
};

// A gradient table as the runner evaluates it (by default the station's own
// for a run of `seconds`).
struct GantuTable {
    explicit GantuTable(double seconds) : GantuTable(station::defaultPumpGradient(seconds)) {}
    explicit GantuTable(const std::vector<CPumpGradientRow>& rows) { EXPECT_TRUE(gradient.SetRows(rows)); }
    void at(double seconds, double& flow, double shares[4]) const {
        EXPECT_TRUE(gradient.Evaluate(std::max(seconds, 0.0) / 60.0, flow, shares));
    }
    CPumpGradient gradient;
};

// The first run time in [from, to] s at which the table gives `action`'s
// value, if any: the shares to within one step of the pump's 0.1 %, as they
// are rounded to make 100 together.
std::optional<double> gantuTableTime(const GantuTable& table, const gantu::Action& action, double from, double to) {
    for (double t = from; t <= to; t += 0.001) {
        double flow = 0.0, shares[4] = {};
        table.at(t, flow, shares);
        if (action.kind == gantu::Action::Kind::Flow && std::abs(flow - action.flow) < 0.0011) return t;
        if (action.kind == gantu::Action::Kind::Composition) {
            bool all = true;
            for (int i = 0; i < 4; ++i) all = all && std::abs(shares[i] - action.shares[i]) < 0.101;
            if (all) return t;
        }
    }
    return std::nullopt;
}

// The default method of a 12 s run: 0.5 ml/min of A to 3 s, a step to 1
// ml/min, a ramp to 40/30/20/10 from 3 to 9 s, held. Every set point the pump
// took is the table's value at most kLag before it came, the shares make 100,
// the pressure follows the flow through the column, and the flow stops when
// the station closes. The run's zero on the pump's clock is taken from the
// ramp, where each composition belongs to one time of the table: the one that
// came soonest after its time marks it, and the others may lag it by the
// transit's jitter on a loaded machine.
TEST_F(GantuRunTest, TheGradientReachesThePumpAsTheTableSays) {
    startSimulator("127.0.7.130");
    constexpr double kSeconds = 12.0;
    constexpr double kLag = 3 * kRunnerSeconds;
    ASSERT_EQ(runInProcess({"--tcp", "127.0.7.130", "--seconds", "12"}), 0) << m_stderr;
    EXPECT_FALSE(withPump([](GantuModel& m) { return m.running(); })) << "the flow goes on after the run";

    const std::vector<gantu::Action> taken = actions();
    const GantuTable table(kSeconds);
    std::optional<double> zero;
    std::size_t ramp = 0;
    for (const gantu::Action& a : taken) {
        if (a.kind != gantu::Action::Kind::Composition || a.shares[0] > 99.9 || a.shares[0] < 40.1) continue;
        const std::optional<double> t = gantuTableTime(table, a, kSeconds / 4, kSeconds * 3 / 4);
        ASSERT_TRUE(t) << gantu::actionLine(a) << " is not on the ramp";
        zero = std::min(zero.value_or(a.seconds - *t), a.seconds - *t);
        ++ramp;
    }
    EXPECT_GE(ramp, 20u) << "the runner did not move the composition through the ramp";
    ASSERT_TRUE(zero);
    const gantu::Action* step = nullptr;
    for (const gantu::Action& a : taken) {
        if (a.kind != gantu::Action::Kind::Flow && a.kind != gantu::Action::Kind::Composition) continue;
        const double at = a.seconds - *zero;
        if (at > kSeconds + kRunnerSeconds) continue;  // the instrument's closing, below
        EXPECT_TRUE(gantuTableTime(table, a, at - kLag, at + 0.01))
            << gantu::actionLine(a) << " at " << at << " s of the run";
        if (a.kind == gantu::Action::Kind::Composition) {
            EXPECT_NEAR(a.shares[0] + a.shares[1] + a.shares[2] + a.shares[3], 100.0, 1e-9) << gantu::actionLine(a);
        }
        if (!step && a.kind == gantu::Action::Kind::Flow && a.flow > 0.75) step = &a;
    }
    ASSERT_NE(step, nullptr) << "the pump never got the flow step";
    EXPECT_LE(step->seconds - *zero, kSeconds / 4 + kRunnerSeconds + kLag) << "the flow step came late";
    // Closing the instrument stops the flow.
    ASSERT_GE(taken.size(), 2u);
    EXPECT_EQ(taken.back().kind, gantu::Action::Kind::Stop) << gantu::actionLine(taken.back());
    EXPECT_GT(taken.back().seconds - *zero, kSeconds);

    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_EQ(pump.header.size(), 8u);
    EXPECT_EQ(pump.header[kSetFlow], "Flow set point [ml/min]");
    ASSERT_GE(pump.rows.size(), 50u) << "a 12 s run read at 5 Hz";
    for (const auto& row : pump.rows) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) sum += row[kShareA + i];
        if (!std::isnan(sum)) {
            EXPECT_NEAR(sum, 100.0, 1e-9) << row[0];
        }
    }
    // The hold at the end: 1 ml/min of 40/30/20/10 against 6 MPa per ml/min.
    const auto& last = pump.rows[pump.rows.size() - 2];
    EXPECT_NEAR(last[kSetFlow], 1.0, 1e-9);
    EXPECT_NEAR(last[kFlow], 1.0, 0.001);
    EXPECT_NEAR(last[kPressure], 6.0, 0.3);
    EXPECT_NEAR(last[kShareA], 40.0, 0.1);
    EXPECT_NEAR(last[kShareA + 3], 10.0, 0.1);
    EXPECT_TRUE(Png(m_out / "pump.png").ok());
}

CPumpGradientRow gantuRow(double minutes, double flow, double a, double b) {
    CPumpGradientRow row;
    row.m_dTime = minutes;
    row.m_dFlow = flow;
    row.m_dPercent[0] = a;
    row.m_dPercent[1] = b;
    return row;
}

// A method file of the gradient alone: 0.8 ml/min from 20/80 %A/%B to 60/40
// over 0.1 min. The pump gets that table; a table the pump cannot run (a
// share above 100 %) is refused by the method check for that row, and the
// station stops before anything runs.
TEST_F(GantuRunTest, AMethodFilesGradientIsWhatThePumpRuns) {
    const std::vector<CPumpGradientRow> rows = {gantuRow(0.0, 0.8, 20, 80), gantuRow(0.1, 0.8, 60, 40)};
    CKeyNode method(L"Method");
    CPumpGradient gradient;
    ASSERT_TRUE(gradient.SetRows(rows));
    gradient.Save(&method);
    const fs::path file = m_folder / "gradient.json";
    kvo::base::saveKeyTreeFile(file, method);
    startSimulator("127.0.7.135");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.7.135", "--method", file.string(), "--seconds", "8"}), 0) << m_stderr;
    const GantuTable table(rows);
    const std::vector<gantu::Action> taken = actions();
    std::size_t moved = 0;
    for (const gantu::Action& a : taken) {
        if (a.kind == gantu::Action::Kind::Flow && a.flow > 0.0) {
            EXPECT_NEAR(a.flow, 0.8, 0.0011) << gantu::actionLine(a);
        }
        if (a.kind == gantu::Action::Kind::Composition) {
            double flow = 0.0, from[4] = {}, to[4] = {};
            table.at(0.0, flow, from);
            table.at(6.0, flow, to);
            EXPECT_GE(a.shares[0], from[0] - 0.05) << gantu::actionLine(a);
            EXPECT_LE(a.shares[0], to[0] + 0.05) << gantu::actionLine(a);
            EXPECT_NEAR(a.shares[0] + a.shares[1], 100.0, 1e-9) << gantu::actionLine(a);
            if (a.shares[0] > from[0] + 0.05) ++moved;
        }
    }
    EXPECT_GE(moved, 20u) << "the composition did not follow the file's ramp";
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_FALSE(pump.rows.empty());
    EXPECT_NEAR(pump.rows[pump.rows.size() - 2][kShareA], 60.0, 0.1);

    CKeyNode* row = method.FindChild(CPumpGradient::kKeyName)->FindChild(L"Row1");
    row->SetValue(L"A", 160.0);
    kvo::base::saveKeyTreeFile(file, method);
    EXPECT_EQ(runInProcess({"--tcp", "127.0.7.135", "--method", file.string(), "--seconds", "8"}), 1);
    EXPECT_NE(m_stderr.find("Gradient Row1: %A is 160 but should be between 0 and 100 %."), std::string::npos)
        << m_stderr;
    EXPECT_FALSE(fs::exists(m_out / "pump.csv")) << "a refused method ran";
}

// The example files: the module's own configuration, and its own method with
// the station's gradient of a minute's run; a run takes them.
TEST_F(GantuRunTest, TheExamplesAreTheModulesOwnWithTheStationsGradient) {
    const fs::path examples = fs::path(KVO_SOURCE_DIR) / "examples" / "gantu";
    expectExamplesAreModuleDefaults(kGantuModule, "gantu", examples, m_folder / "examples", [](CKeyNode& methods) {
        CKeyNode* lc = methods.FindChild(L"LC");
        ASSERT_NE(lc, nullptr);
        CPumpGradient gradient;
        ASSERT_TRUE(gradient.SetRows(station::defaultPumpGradient(60.0)));
        gradient.Save(lc);
    });
    startSimulator("127.0.7.136");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.7.136", "--method", (examples / "method.json").string(), "--config",
                            (examples / "config.json").string(), "--seconds", "3"}),
              0)
        << m_stderr;
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_FALSE(pump.rows.empty());
    EXPECT_NEAR(pump.rows.back()[kSetFlow], 0.5, 1e-9) << "the first quarter of the minute's table";
}

// A method saved with keys the module does not know (one a later version
// adds, a lab's comment in a row the user added) runs on a four-channel
// pump: each key is told once, on standard error and in events.log, named
// for the module, and the gradient still reaches the pump.
TEST_F(GantuRunTest, KeysTheModuleDoesNotKnowAreToldOnceAndTheMethodRuns) {
    const fs::path examples = fs::path(KVO_SOURCE_DIR) / "examples" / "gantu";
    std::unique_ptr<CKeyNode> methods = kvo::base::loadKeyTreeFile(examples / "method.json");
    CKeyNode* lc = methods->FindChild(L"LC");
    ASSERT_NE(lc, nullptr);
    lc->SetValue(L"NewFeatureKey", 1L);
    CKeyNode* row = lc->FindChild(CPumpGradient::kKeyName)->FindChild(L"Row1");
    ASSERT_NE(row, nullptr);
    row->SetValue(L"Comment", L"flush");
    const fs::path file = m_folder / "later-method.json";
    kvo::base::saveKeyTreeFile(file, *methods);
    startSimulator("127.0.7.143");
    ASSERT_EQ(runInProcess({"--tcp", "127.0.7.143", "--method", file.string(), "--config",
                            (examples / "config.json").string(), "--seconds", "3", "--verbose"}),
              0)
        << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    for (const std::string told : {"LC/NewFeatureKey is not a key of the Gantu method; ignored",
                                   "LC/PumpGradient/Row1/Comment is not a key of the Gantu method; ignored"}) {
        SCOPED_TRACE(told);
        for (const std::string& text : {m_stderr, log}) {
            const std::size_t at = text.find(told);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(told, at + 1), std::string::npos) << "told once: " << text;
        }
    }
    EXPECT_FALSE(readCsv(m_out / "pump.csv").rows.empty());
}

// The method's limit of 5 MPa as a user might get it wrong, each run quiet:
// misspelt or written as text it stops the run before the pump is touched,
// naming what was meant or wanted; left out, the run goes with the
// module's limit, told on standard error and in events.log.
TEST_F(GantuRunTest, AMethodRunsAsWrittenOrSaysWhatItCouldNotTake) {
    const fs::path examples = fs::path(KVO_SOURCE_DIR) / "examples" / "gantu";
    const std::vector<LimitSlipCase> cases = limitSlipCases("Gantu", "40 MPa");
    startSimulator("127.0.7.171");
    auto runs = [&] {
        const std::vector<gantu::Action> taken = actions();
        return std::count_if(taken.begin(), taken.end(),
                             [](const gantu::Action& a) { return a.kind == gantu::Action::Kind::Run; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const auto runsBefore = runs();
        const fs::path method = pumpMethodWithSlip(examples, m_folder / "method.json", c.slip);
        EXPECT_EQ(runInProcess({"--tcp", "127.0.7.171", "--method", method.string(), "--config",
                                (examples / "config.json").string(), "--seconds", "1"}),
                  c.exitCode)
            << m_stderr;
        EXPECT_NE(m_stderr.find(c.said), std::string::npos) << m_stderr;
        EXPECT_NE(readFile(m_out / "events.log").find(c.said), std::string::npos) << readFile(m_out / "events.log");
        EXPECT_EQ(fs::exists(m_out / "pump.csv"), c.exitCode == 0);
        EXPECT_EQ(runs() > runsBefore, c.exitCode == 0) << "the pump ran a method the station refused";
    }
}

// The station's output read by readers that go away early: `2>&1 | head
// -1`, and standard output and error each read for a line before a
// hang-up. The printing ends, the run does not: the pump is stopped at the
// run's end, pump.csv, the plot and the log's end are written, and the exit
// code is the run's.
TEST_F(GantuRunTest, AReaderThatGoesAwayEndsNoRun) {
    const struct {
        const char* name;
        bool merged;
        int signal;
        const char* seconds;
        int exitCode;
        const char* end;
    } cases[] = {
        {"head-1", true, 0, "12", 0, "run complete"},
        {"each-line-then-hang-up", false, SIGHUP, "30", 4, "run stopped by a hang-up"},
    };
    startSimulator("127.0.7.170");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = m_folder / c.name;
        std::thread sender;
        const int signal = c.signal;
        const ProcessResult result = runProcess(
            {kStation, "run", "gantu", "--module", kGantuModule, "--tcp", "127.0.7.170", "--seconds", c.seconds, "--out",
             dir.string()},
            {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}}, std::chrono::seconds(90),
            [&](int pid) {
                if (!signal) return;
                sender = std::thread([pid, signal, dir] {
                    if (kvo::test::waitFor([&] { return readCsv(dir / "pump.csv").rows.size() >= 10; },
                                           std::chrono::seconds(30)))
                        kill(pid, signal);
                });
            },
            {c.merged, 1});
        if (sender.joinable()) sender.join();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_FALSE(withPump([](GantuModel& m) { return m.running(); })) << "the flow goes on after the run";
        const std::string log = readFile(dir / "events.log");
        EXPECT_NE(log.find(c.end), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(dir / "pump.png"));
        const Csv pump = readCsv(dir / "pump.csv");
        ASSERT_FALSE(pump.rows.empty());
        if (c.exitCode == 0) {
            EXPECT_GE(pump.rows.back()[0] * 60.0, 11.5) << "rows to the run's end";
        }
    }
}

// The column blocks 2 s into the run: the pump stops itself with error 41,
// the station aborts the run with the module's text and exits with 1,
// keeping what it read.
TEST_F(GantuRunTest, AnOverPressureStopsTheRunWithItsText) {
    startSimulator("127.0.7.131", {{"overpressure-after-ms", "2000"}});
    EXPECT_EQ(runInProcess({"--tcp", "127.0.7.131", "--seconds", "20"}), 1) << m_stderr;
    EXPECT_NE(m_stderr.find("Pressure over high limit"), std::string::npos) << m_stderr;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("Pressure over high limit"), std::string::npos) << log;
    EXPECT_NE(log.find("run aborted"), std::string::npos) << log;
    EXPECT_FALSE(withPump([](GantuModel& m) { return m.running(); }));
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_GE(pump.rows.size(), 5u);
    EXPECT_LT(pump.rows.back()[0] * 60.0, 10.0) << "the run went on after the error";
}

// An error that leaves the pump running: the station's abort stops the flow.
TEST_F(GantuRunTest, AnInstrumentErrorAbortsTheRunAndStopsTheFlow) {
    startSimulator("127.0.7.132");
    // A second of the run read, the pump running: then the error.
    const int code = runActingAfterRows(
        5, [&] { withPump([](GantuModel& m) { m.setError(5, true); return 0; }); },
        {"--tcp", "127.0.7.132", "--seconds", "20"});
    EXPECT_EQ(code, 1) << m_stderr;
    EXPECT_NE(readFile(m_out / "events.log").find("run aborted"), std::string::npos) << readFile(m_out / "events.log");
    EXPECT_FALSE(withPump([](GantuModel& m) { return m.running(); }));
    EXPECT_EQ(actions().back().kind, gantu::Action::Kind::Stop);
}

// Ctrl-C: the run ends as its end would, the flow stops with the instrument
// closed, what was read is kept, and the exit code says so.
TEST_F(GantuRunTest, AStopByTheUserStopsTheFlowAndKeepsTheReadings) {
    startSimulator("127.0.7.133");
    const int code =
        runActingAfterRows(10, [] { kill(getpid(), SIGINT); }, {"--tcp", "127.0.7.133", "--seconds", "30"});
    EXPECT_EQ(code, 4) << m_stderr;
    EXPECT_FALSE(withPump([](GantuModel& m) { return m.running(); }));
    EXPECT_GE(readCsv(m_out / "pump.csv").rows.size(), 9u);
    EXPECT_NE(readFile(m_out / "events.log").find("run stopped by Ctrl-C"), std::string::npos);
}

// The link goes down mid-run: the loss is in events.log and the exit code,
// and the run reads the pump again once the module is back.
TEST_F(GantuRunTest, ADroppedConnectionIsReportedAndTheRunResumes) {
    startSimulator("127.0.7.134");
    m_sim->faults().set(kvo::sim::parseFaultPlan("drop-after=80"));
    EXPECT_EQ(runInProcess({"--tcp", "127.0.7.134", "--seconds", "14"}), 3) << m_stderr;
    double lost = -1.0, back = -1.0;
    for (const LogLine& line : readEventsLog(m_out / "events.log")) {
        if (line.code >= 1040 && line.code <= 1045 && lost < 0.0) lost = line.minutes;
        if (line.code == 1046 && back < 0.0) back = line.minutes;
    }
    ASSERT_GE(lost, 0.0) << readFile(m_out / "events.log");
    EXPECT_GT(back, lost) << readFile(m_out / "events.log");
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_FALSE(pump.rows.empty());
    EXPECT_GT(pump.rows.back()[0], back) << "no reading after the link came back";
    EXPECT_FALSE(std::isnan(pump.rows.back()[kFlow]));
    // What the pump was told last is the table's hold, whichever apply the
    // drop cut off: 40/30/20/10 %A..%D.
    const auto shares = withPump([](GantuModel& m) { return m.composition(); });
    EXPECT_EQ(shares, (std::array<std::uint16_t, 4>{400, 300, 200, 100}));
    // A row read while the link was down holds no reading, only the set point.
    for (const auto& row : pump.rows)
        if (row[0] > lost && row[0] < back) {
            EXPECT_TRUE(std::isnan(row[kFlow]) && std::isnan(row[kPressure])) << row[0];
            EXPECT_FALSE(std::isnan(row[kSetFlow])) << row[0];
        }
}

// A method transfer whose reply is lost once goes through: the setting is
// sent again. One that never gets its reply, or that the pump refuses, fails
// with the command named and what became of it; a refusal is not asked again.
TEST_F(GantuRunTest, ALostReplyOfTheMethodIsSentAgainAndAFailureNamesTheCommand) {
    // The pressure limits, which every method transfer writes.
    static constexpr std::uint16_t kWriteLimits = 0x185;
    struct Case {
        const char* name;
        const char* address;
        std::function<void(GantuModel&)> fault;
        const char* told;  // null: the run succeeds
    };
    const std::vector<Case> cases = {
        {"one reply lost", "127.0.7.137", [](GantuModel& m) { m.loseReplies(kWriteLimits, 1); }, nullptr},
        {"no reply at all", "127.0.7.138", [](GantuModel& m) { m.loseReplies(kWriteLimits, 1000000); },
         "was not sent: no reply to command 0x185"},
        {"refused", "127.0.7.139", [](GantuModel& m) { m.refuseCommand(kWriteLimits, 1000000); },
         "was not sent: command 0x185 refused: the instrument answered error 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        withPump([&](GantuModel& m) {
            c.fault(m);
            return 0;
        });
        const int code = runInProcess({"--tcp", c.address, "--seconds", "3"});
        const unsigned sent = withPump([](GantuModel& m) {
            const auto& counts = m.commandCounts();
            const auto it = counts.find(kWriteLimits);
            return it == counts.end() ? 0u : it->second;
        });
        if (!c.told) {
            EXPECT_EQ(code, 0) << m_stderr;
            EXPECT_GE(sent, 2u) << "the lost one and its repeat";
            // The repeat answered within the transfer: no reply was missing
            // for the user to hear of.
            for (const LogLine& line : readEventsLog(m_out / "events.log"))
                EXPECT_NE(line.code, 1044) << readFile(m_out / "events.log");
            continue;
        }
        EXPECT_EQ(code, 1) << m_stderr;
        EXPECT_NE(m_stderr.find(c.told), std::string::npos) << m_stderr;
        EXPECT_EQ(m_stderr.find("S_FALSE"), std::string::npos) << m_stderr;
    }
}

// The pump is switched off at a command of its method or of the run's
// preparation and on again 2 s later: the step the link broke in goes again
// once the link is back, as in a run, and the run goes as if nothing had
// happened.
TEST_F(GantuRunTest, APumpRestartedBeforeTheRunIsWaitedFor) {
    struct Case {
        const char* name;
        const char* address;
        std::uint16_t command;  // the pump goes once it has this command
        bool unanswered;        // before it answers (else just after)
    };
    const Case cases[] = {
        {"at the method's first write (the pressure limits)", "127.0.7.160", 0x185, true},
        {"at the preparation's first flow", "127.0.7.161", 0x181, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        if (c.unanswered)
            withPump([&](GantuModel& m) {
                m.loseReplies(c.command, 1000000);
                return 0;
            });
        auto count = [&](std::uint16_t command) {
            return withPump([&](GantuModel& m) {
                const auto it = m.commandCounts().find(command);
                return it == m.commandCounts().end() ? 0u : it->second;
            });
        };
        auto sent = [&] { return count(c.command); };
        std::atomic<bool> restarted{false};
        std::thread power([&] {
            if (!kvo::test::waitFor([&] { return sent() > 0; }, std::chrono::seconds(30))) return;
            m_sim.reset();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            startSimulator(c.address);
            restarted = true;
        });
        const int code = runInProcess({"--tcp", c.address, "--seconds", "3"});
        power.join();
        ASSERT_TRUE(restarted.load());
        // Just after its answer, the pump may go once the run has started:
        // then the run tells an outage (exit 3). It never fails.
        if (c.unanswered)
            EXPECT_EQ(code, 0) << m_stderr << readFile(m_out / "events.log");
        else
            EXPECT_TRUE(code == 0 || code == 3) << code << m_stderr << readFile(m_out / "events.log");
        EXPECT_GE(readCsv(m_out / "pump.csv").rows.size(), 5u) << m_stderr;
        // The restarted pump got the command again, and its flow; and its
        // method (the pressure limits first), since it came back on its
        // power-on settings.
        EXPECT_GE(sent(), 1u);
        EXPECT_GE(count(0x181), 1u);
        EXPECT_GE(count(0x185), 1u) << readFile(m_out / "events.log");
    }
}

// Mid-run the link drops with the pump keeping its state, or the pump is
// switched off and on again: the held method goes again only to the pump
// that lost it (its device time started anew), and either run goes on. A
// method write to a pump that kept it would overwrite what the operator set
// at it since.
TEST_F(GantuRunTest, AReconnectionSendsTheMethodOnlyToAPumpThatRestarted) {
    // The pressure limits, which every method transfer writes first.
    static constexpr std::uint16_t kWriteLimits = 0x185;
    struct Case {
        const char* name;
        const char* address;
        bool restart;
    };
    const Case cases[] = {
        {"the link dropped", "127.0.7.162", false},
        {"the pump restarted", "127.0.7.163", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.address);
        auto count = [&](std::uint16_t command) {
            return withPump([&](GantuModel& m) {
                const auto it = m.commandCounts().find(command);
                return it == m.commandCounts().end() ? 0u : it->second;
            });
        };
        const int code = runActingAfterRows(
            15,
            [&] {
                if (!c.restart) {
                    m_sim->faults().dropNow();
                    return;
                }
                m_sim.reset();
                std::this_thread::sleep_for(std::chrono::seconds(2));
                startSimulator(c.address);
            },
            {"--tcp", c.address, "--seconds", "12"});
        EXPECT_EQ(code, 3) << m_stderr << readFile(m_out / "events.log");
        bool back = false, sentAgain = false;
        for (const LogLine& line : readEventsLog(m_out / "events.log")) {
            back = back || line.code == 1046;
            sentAgain = sentAgain || line.code == 1047;
        }
        EXPECT_TRUE(back) << readFile(m_out / "events.log");
        // The pump's count: the run's transfer, and the one after a restart.
        EXPECT_EQ(count(kWriteLimits), 1u) << readFile(m_out / "events.log");
        EXPECT_EQ(sentAgain, c.restart) << readFile(m_out / "events.log");
        // The gradient went on to the pump that answers now.
        EXPECT_GE(count(0x181), 1u);
        const Csv pump = readCsv(m_out / "pump.csv");
        ASSERT_FALSE(pump.rows.empty());
        EXPECT_FALSE(std::isnan(pump.rows.back()[kFlow])) << "no reading after the link came back";
    }
}

// The simulated pump delivers what it is set to: every row has the flow,
// the pressure and the composition as measured.
TEST_F(GantuRunTest, DemoModeRunsTheGradient) {
    ASSERT_EQ(runInProcess({"--demo", "--seconds", "4"}), 0) << m_stderr;
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_GE(pump.rows.size(), 15u);
    EXPECT_NEAR(pump.rows.front()[kSetFlow], 0.5, 1e-9);
    EXPECT_NEAR(pump.rows[pump.rows.size() - 2][kSetFlow], 1.0, 1e-9);
    for (const auto& row : pump.rows) {
        ASSERT_GT(row.size(), static_cast<std::size_t>(kShareA));
        EXPECT_FALSE(std::isnan(row[kFlow]) || std::isnan(row[kPressure]) || std::isnan(row[kShareA])) << row[0];
        EXPECT_LT(row[kFlow], 10.0) << row[0];
        EXPECT_LT(row[kPressure], 1.0) << row[0];
    }
}

// The station's own simulator (--sim) pumps the gradient too, its pressure
// read back in every row after the run's zero (which may come before the
// first status read).
TEST_F(GantuRunTest, TheBundledSimulatorRunsTheGradient) {
    ASSERT_EQ(runInProcess({"--sim", "--seconds", "4"}), 0) << m_stderr;
    const Csv pump = readCsv(m_out / "pump.csv");
    ASSERT_GE(pump.rows.size(), 15u);
    EXPECT_NEAR(pump.rows.front()[kSetFlow], 0.5, 1e-9);
    for (std::size_t i = 1; i < pump.rows.size(); ++i)
        EXPECT_FALSE(std::isnan(pump.rows[i][kPressure])) << pump.rows[i][0];
    EXPECT_GT(pump.rows.back()[kPressure], 0.0);
}

// ---- the module's windows and documents ---------------------------------------------------

class ShowGantu : public StationCommandTest {
protected:
    ShowGantu() : StationCommandTest("gantu", KVO_GANTU_MODULE) {}
};

// The method control takes the channel's method as ILC gives it.
TEST_F(ShowGantu, TheMethodControlSetupDialogAndAboutBoxArePhotographed) {
    expectWindowsPhotographed({"method", "config", "about"});
}

// The information and log dialogs open from the monitor panel's "Info" and
// "Log" buttons.
TEST_F(ShowGantu, TheDeviceDialogsAndReportsHoldTheInstrumentsTexts) {
    expectWindowsPhotographed({"info", "log"});
    expectReportsHoldSerial({"info", "log"}, "GAN{7}\\");
}

// ---- LAN discovery ----------------------------------------------------------------------------

std::vector<std::string> gantuLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ProcessResult discoverGantu(const char* responder, const char* searchFrom) {
    return runProcess({KVO_STATION_PROGRAM, "discover", "gantu", "--broadcast", responder},
                      {{"KVO_LOCAL_IPV4", searchFrom}, {"KVO_NET_LOOPBACK_ONLY", "1"}});
}

std::unique_ptr<kvo::sim::TcpEndpoint> gantuOnLan(const std::string& address, const char* lan,
                                                  const char* xportFault = "none", const char* dalveFault = "none") {
    auto model = std::make_unique<GantuModel>();
    model->setOption("discovery", address);
    model->setOption("lan", lan);
    model->setOption("discovery-fault", xportFault);
    model->setOption("dalve-fault", dalveFault);
    return std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kGantuPort);
}

// Each search finds the pump through its own module; found by both, it is
// listed once.
TEST(GantuDiscover, ListsThePumpThroughBothSearches) {
    const struct {
        const char* lan;
        std::size_t rows;
    } cases[] = {{"both", 2}, {"xport", 2}, {"dalve", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lan);
        const auto sim = gantuOnLan("127.0.7.140", c.lan);
        const ProcessResult r = discoverGantu("127.0.7.140", "127.0.7.150");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto rows = gantuLines(r.out);
        ASSERT_EQ(rows.size(), c.rows) << r.out;
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i].find("127.0.7.140"), std::string::npos) << rows[i];
    }
}

TEST(GantuDiscover, MalformedRepliesListNothing) {
    const auto sim = gantuOnLan("127.0.7.141", "both", "noise", "noise");
    const ProcessResult r = discoverGantu("127.0.7.141", "127.0.7.151");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(gantuLines(r.out).size(), 2u) << "a good reply beside the noise is still listed: " << r.out;
    const auto bad = gantuOnLan("127.0.7.142", "xport", "short");
    const ProcessResult none = discoverGantu("127.0.7.142", "127.0.7.152");
    EXPECT_EQ(none.exitCode, 1) << none.out;
    EXPECT_TRUE(none.out.empty()) << none.out;
}

}  // namespace
}  // namespace kvo::e2e
