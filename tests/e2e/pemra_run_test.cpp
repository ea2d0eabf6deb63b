// `station run pemra` whose signal ends while the collector still has valve
// and tube commands due a dead volume later: the station program against the
// Pemra simulator on 127.0.5.210-212 (and in demo mode) with the example
// method (0.02 ml at 1 ml/min: 1.2 s) and the example signal cut inside its
// first peak, the way a user would cut it (`head -28`).
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "e2e_support.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/pemra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "run_files.h"
#include "wait_for.h"

namespace kvo::e2e {
namespace {

namespace fs = std::filesystem;
namespace pemra = kvo::sim::pemra;

const fs::path kExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "pemra";

// The first `lines` lines of a file.
void writeHead(const fs::path& from, const fs::path& to, int lines) {
    std::ifstream in(from);
    std::ofstream out(to, std::ios::binary);
    std::string line;
    for (int i = 0; i < lines && std::getline(in, line); ++i) out << line << '\n';
}

// The node of a key tree that holds `key`.
CKeyNode* nodeWith(CKeyNode* node, const wchar_t* key) {
    if (!node) return nullptr;
    if (node->GetValueKind(key) != CKeyNode::Kind::None) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (CKeyNode* found = nodeWith(node->GetChild(i), key)) return found;
    return nullptr;
}

class PemraRunEnd : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        m_signal = m_folder / "signal.csv";
        // 27 rows: the signal ends at 0.0433 min inside the first peak, while
        // the fraction that opened at 0.0317 min is still collecting.
        writeHead(kExamples / "signal.csv", m_signal, 28);
    }

    ProcessResult run(std::vector<std::string> args, const std::function<void(int)>& started = nullptr) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        args.insert(args.begin(), {kStation, "run", "pemra", "--module", KVO_PEMRA_MODULE, "--quiet", "--signal",
                                   m_signal.string(), "--out", m_out.string()});
        const auto begin = std::chrono::steady_clock::now();
        ProcessResult result =
            runProcess(args, {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}},
                       std::chrono::seconds(120), started);
        m_took = std::chrono::steady_clock::now() - begin;
        EXPECT_FALSE(result.timedOut) << "the run did not end";
        return result;
    }

    std::vector<pemra::Action> actions(kvo::sim::TcpEndpoint& sim) {
        std::vector<pemra::Action> copy;
        sim.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            copy = static_cast<kvo::sim::PemraModel&>(m).actions();
        });
        return copy;
    }

    // The actions after the collector's last start (the method transfer
    // before the run may start it too).
    std::vector<pemra::Action> runActions(kvo::sim::TcpEndpoint& sim) {
        std::vector<pemra::Action> run;
        for (const pemra::Action& a : actions(sim))
            if (a.kind == pemra::Action::Kind::Start) run.clear();
            else run.push_back(a);
        return run;
    }

    // The example method with a dead volume of `ml` (at its 1 ml/min).
    fs::path exampleMethodWithDeadVolume(double ml) {
        auto methods = kvo::base::loadKeyTreeFile(kExamples / "method.json");
        CKeyNode* frc = nodeWith(methods.get(), L"DB_DeadVolume");
        EXPECT_NE(frc, nullptr);
        if (frc) frc->SetValue(L"DB_DeadVolume", ml);
        const fs::path method = m_folder / "method.json";
        kvo::base::saveKeyTreeFile(method, *methods);
        return method;
    }

    // A thread that does `then` once the current run's events.log says the
    // station waits for the collector's commands; true in `done` then.
    std::thread whenWaiting(std::function<void()> then, std::atomic<bool>& done) {
        return std::thread([this, then = std::move(then), &done] {
            const fs::path log = m_folder / ("run-" + std::to_string(m_runs)) / "events.log";
            if (!kvo::test::waitFor([&] { return readFile(log).find("waiting up to") != std::string::npos; },
                                    std::chrono::seconds(90)))
                return;
            then();
            done = true;
        });
    }

    fs::path m_signal, m_out;
    int m_runs = 0;
    std::chrono::duration<double> m_took{};
};

TEST_F(PemraRunEnd, ASignalEndingInsideTheDeadVolumeEndsWithTheCommandsSent) {
    kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::PemraModel>(), "127.0.5.210", 10001);
    const ProcessResult result = run({"--tcp", "127.0.5.210", "--method", (kExamples / "method.json").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The fraction closed with the run end; its collect, waste and tube
    // commands came a dead volume after their decisions, the last of them
    // after the run end.
    const std::vector<pemra::Action> run = runActions(sim);
    using Kind = pemra::Action::Kind;
    std::string said;
    for (const pemra::Action& a : run) said += pemra::actionLine(a) + "\n";
    ASSERT_GE(run.size(), 4u) << said;
    EXPECT_EQ(run[0].kind, Kind::Move) << said;
    EXPECT_TRUE(run[1].kind == Kind::Valve && run[1].collect) << said;
    EXPECT_TRUE(run[2].kind == Kind::Valve && !run[2].collect) << "the valve stayed on collect:\n" << said;
    EXPECT_TRUE(run[3].kind == Kind::Move && run[3].tube == 2) << "the needle stayed on the fraction's tube:\n"
                                                                 << said;
    const std::string fractions = readFile(m_out / "fractions.csv");
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), '\n'), 2) << "a header and one fraction:\n" << fractions;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("the collector sent its last valve and tube commands"), std::string::npos) << log;
}

TEST_F(PemraRunEnd, InDemoModeTheRunEndsAsWell) {
    const ProcessResult result = run({"--demo", "--method", (kExamples / "method.json").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_LT(m_took.count(), 60.0);
}

// A long dead volume (0.5 ml at 1 ml/min: 30 s): a Ctrl-C while the station
// waits for the commands ends the run at once with exit 4 and says what was
// not sent.
TEST_F(PemraRunEnd, ACtrlCWhileTheCommandsAreDueEndsTheRunAndSaysWhatWasNotSent) {
    const fs::path method = exampleMethodWithDeadVolume(0.5);
    kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::PemraModel>(), "127.0.5.211", 10001);
    std::atomic<bool> interrupted{false};
    std::thread interrupter;
    const ProcessResult result = run({"--tcp", "127.0.5.211", "--method", method.string()}, [&](int pid) {
        interrupter = std::thread([&, pid] {
            const fs::path log = m_folder / ("run-" + std::to_string(m_runs)) / "events.log";
            if (kvo::test::waitFor([&] { return readFile(log).find("waiting up to 35 s") != std::string::npos; },
                                   std::chrono::seconds(90)))
                interrupted = kill(pid, SIGINT) == 0;
        });
    });
    interrupter.join();
    ASSERT_TRUE(interrupted) << "the station never waited for the commands: " << result.err;
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("station: the collector's last valve and tube commands were not sent (the run was "
                              "stopped by Ctrl-C while they were due): its run was aborted\n"),
              std::string::npos)
        << result.err;
    std::string said;
    for (const pemra::Action& a : runActions(sim)) {
        said += pemra::actionLine(a) + "\n";
        EXPECT_NE(a.kind, pemra::Action::Kind::Valve) << "due 30 s later, the commands cannot have been sent";
    }
    EXPECT_NE(said, "") << "the run never started the collector";
}

// The collector is switched off for good while the station waits for the
// last fraction's commands (a dead volume of 6 s): the loss is the run's.
// The wait gives up, says the collector was away and that its valve may
// still be on collect (not that its run ended with the valve on waste), and
// the run ends with gaps.
TEST_F(PemraRunEnd, ACollectorLostInTheWaitIsALossOfTheRun) {
    const fs::path method = exampleMethodWithDeadVolume(0.1);
    auto sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::PemraModel>(), "127.0.5.215", 10001);
    std::atomic<bool> lost{false};
    std::thread power;
    const ProcessResult result = run({"--tcp", "127.0.5.215", "--method", method.string()},
                                     [&](int) { power = whenWaiting([&] { sim.reset(); }, lost); });
    power.join();
    ASSERT_TRUE(lost.load()) << "the station never waited for the commands: " << result.err;
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find("the collector was away since its link was lost at "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the valve may still be on collect"), std::string::npos) << result.err;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("run complete with gaps: "), std::string::npos) << log;
}

// The collector is switched off and on again as the station starts to wait
// for the last fraction's commands (a dead volume of 6 s): it is brought
// back into the run as during it - its method, remote mode, run and tube
// before any valve command - and the fraction's collect reaches it over
// tube 1, not at its home position.
TEST_F(PemraRunEnd, ACollectorRestartedInTheWaitIsBroughtBackIntoTheRun) {
    const fs::path method = exampleMethodWithDeadVolume(0.1);
    auto sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::PemraModel>(), "127.0.5.216", 10001);
    std::atomic<bool> restarted{false};
    std::thread power;
    const ProcessResult result = run({"--tcp", "127.0.5.216", "--method", method.string()}, [&](int) {
        power = whenWaiting(
            [&] {
                sim.reset();
                sim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::PemraModel>(),
                                                              "127.0.5.216", 10001);
            },
            restarted);
    });
    power.join();
    ASSERT_TRUE(restarted.load()) << "the station never waited for the commands: " << result.err;
    std::string said;
    int needle = 0;
    bool started = false;
    for (const pemra::Action& a : actions(*sim)) {
        said += pemra::actionLine(a) + "\n";
        if (a.kind == pemra::Action::Kind::Start) started = true;
        if (a.kind == pemra::Action::Kind::Move) needle = a.tube;
        if (a.kind == pemra::Action::Kind::Valve && a.collect) {
            EXPECT_TRUE(started) << said;
            EXPECT_EQ(needle, 1) << said;
        }
    }
    EXPECT_TRUE(started) << "the restarted collector was not given its run:\n" << said << result.err;
}

// A hang-up while the fraction's valve is open stops the feed, and the
// station says what it waits for (the waste due a dead volume of 6 s after
// the run end) and that a second hang-up abandons it. A Ctrl-C 0.7 s later
// does: the fraction's row is written as partly collected, the collector
// gets its valve to waste and its run's end, events.log its end, and the
// run ends as stopped by the hang-up. Each line names its own signal.
TEST_F(PemraRunEnd, ASecondCtrlCAbandonsTheWaitAndKeepsWhatIsKnown) {
    const fs::path method = exampleMethodWithDeadVolume(0.1);
    {
        // Above the method's 20 mV from 1 s to the end at 40 s.
        std::ofstream out(m_signal, std::ios::binary);
        out << "time_min,Detector A [mV]\n";
        for (int i = 0; i <= 400; ++i) {
            char line[64];
            std::snprintf(line, sizeof(line), "%.6f,%.3f\n", i / 600.0, i >= 10 ? 100.0 : 1.0);
            out << line;
        }
    }
    kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::PemraModel>(), "127.0.5.212", 10001);
    std::atomic<int> signals{0};
    std::thread interrupter;
    const ProcessResult result = run({"--tcp", "127.0.5.212", "--method", method.string()}, [&](int pid) {
        interrupter = std::thread([&, pid] {
            auto collecting = [&] {
                for (const pemra::Action& a : runActions(sim))
                    if (a.kind == pemra::Action::Kind::Valve && a.collect) return true;
                return false;
            };
            if (!kvo::test::waitFor(collecting, std::chrono::seconds(60)) || kill(pid, SIGHUP) != 0) return;
            const auto first = std::chrono::steady_clock::now();
            ++signals;
            const fs::path log = m_folder / ("run-" + std::to_string(m_runs)) / "events.log";
            if (!kvo::test::waitFor([&] { return readFile(log).find("waiting up to") != std::string::npos; },
                                    std::chrono::seconds(30)))
                return;
            // Apart from the first by more than one request's spread.
            std::this_thread::sleep_until(first + std::chrono::milliseconds(700));
            if (kill(pid, SIGINT) == 0) ++signals;
        });
    });
    interrupter.join();
    ASSERT_EQ(signals.load(), 2) << "the station never waited for the waste: " << result.err;
    EXPECT_EQ(result.exitCode, 4) << result.err;
    // The first is answered at once, before the run's end is over.
    const std::size_t stopping = result.err.find("station: stopping on a hang-up: ending the run\n");
    EXPECT_NE(stopping, std::string::npos) << result.err;
    EXPECT_LT(stopping, result.err.find("waiting up to")) << result.err;
    EXPECT_NE(result.err.find("station: stopping on a hang-up: waiting up to "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("(a second hang-up abandons them)"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("abandoned by a second Ctrl-C"), std::string::npos) << result.err;
    std::string said;
    for (const pemra::Action& a : runActions(sim)) said += pemra::actionLine(a) + "\n";
    const std::vector<pemra::Action> run = runActions(sim);
    ASSERT_GE(run.size(), 4u) << said;
    EXPECT_TRUE(run[1].kind == pemra::Action::Kind::Valve && run[1].collect) << said;
    EXPECT_TRUE(run[2].kind == pemra::Action::Kind::Valve && !run[2].collect) << "the valve stayed on collect:\n"
                                                                                << said;
    EXPECT_EQ(run.back().kind, pemra::Action::Kind::Stop) << "the collector's run went on:\n" << said;
    const std::string fractions = readFile(m_out / "fractions.csv");
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), '\n'), 2) << "a header and one fraction:\n" << fractions;
    EXPECT_NE(fractions.find("A1 (partly collected)"), std::string::npos) << fractions;
    const std::string log = readFile(m_out / "events.log");
    EXPECT_NE(log.find("run stopped by a hang-up"), std::string::npos) << log;
    EXPECT_NE(log.find("partly collected: the run was abandoned"), std::string::npos) << log;
}

}  // namespace
}  // namespace kvo::e2e
