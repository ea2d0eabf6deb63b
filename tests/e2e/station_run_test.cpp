// `station run` as its users meet it: stopping and killing a run, the output
// folder, plain errors, events.log on the CSVs' time base, the module's own
// method check, the example files and a serial instrument. The station runs
// in this process or as the program, the Tavra simulator on 127.0.0.170-179
// (TCP) or a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <objbase.h>
#include <ocidl.h>
#include <winsock2.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "e2e_support.h"
#include "wait_for.h"
#include "in_process_station.h"
#include "module_objects.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/fault_proxy.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/commands.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"
#include "kvo/station/run_output.h"
#include "kvo/station/text.h"
#include "run_files.h"

namespace kvo::e2e {
namespace {

using kvo::sim::TavraModel;

const std::string kTavraModule = KVO_TAVRA_MODULE;
const fs::path kExamples = fs::path(KVO_SOURCE_DIR) / "examples" / "tavra";
constexpr std::uint16_t kTavraPort = 10001;

std::size_t lineCount(const fs::path& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// Waits (up to `limit`) until `path` holds at least `lines` lines.
bool waitForLines(const fs::path& path, std::size_t lines, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path) && lineCount(path) >= lines) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

const LogLine* findLine(const std::vector<LogLine>& lines, const std::string& kind, const std::string& textStart) {
    for (const LogLine& line : lines)
        if (line.kind == kind && line.text.rfind(textStart, 0) == 0) return &line;
    return nullptr;
}

// ---- the station program ---------------------------------------------------------------

class StationRunProgram : public E2eTest {
protected:
    // `launcher`: what starts the station ("nohup", a shell), as a user would.
    ProcessResult run(std::vector<std::string> args, const std::function<void(int)>& started = nullptr,
                      const std::vector<std::string>& launcher = {}) {
        args.insert(args.begin(), {kStation, "run", "tavra", "--module", kTavraModule});
        args.insert(args.begin(), launcher.begin(), launcher.end());
        const auto begin = std::chrono::steady_clock::now();
        // The leak checker's own report of its suppressions is no output of the station's.
        ProcessResult result =
            runProcess(args, {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}},
                       std::chrono::seconds(90), started);
        m_took = std::chrono::steady_clock::now() - begin;
        EXPECT_FALSE(result.timedOut);
        return result;
    }
    fs::path out() const { return m_folder / "run"; }
    std::chrono::duration<double> m_took{};
};

// A second request while the run ends (past the half second that makes two
// deliveries one request) abandons what the station waits for but still
// leaves the files, the plot and the log's end.
TEST_F(StationRunProgram, InterruptOrTerminateEndsTheRunAndKeepsWhatItAcquired) {
    const struct {
        const char* name;
        int signal;
        bool twice;
        const char* by;  // what the lines say stopped the run
    } cases[] = {{"SIGINT", SIGINT, false, "Ctrl-C"},
                 {"SIGTERM", SIGTERM, false, "SIGTERM"},
                 {"SIGHUP (the terminal closed, the session dropped)", SIGHUP, false, "a hang-up"},
                 {"SIGINT twice", SIGINT, true, "Ctrl-C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int signal = c.signal;
        const bool twice = c.twice;
        const fs::path dir = m_folder / ("run-" + std::to_string(signal) + (twice ? "-twice" : ""));
        std::thread stopper;
        std::chrono::steady_clock::time_point signalled{};
        const ProcessResult result = run({"--seconds", "60", "--out", dir.string()}, [&](int pid) {
            stopper = std::thread([pid, signal, twice, dir, &signalled] {
                // A second of rows and more, then the signal.
                if (!waitForLines(dir / "chromatogram.csv", 15, std::chrono::seconds(30))) return;
                signalled = std::chrono::steady_clock::now();
                kill(pid, signal);
                if (!twice) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(550));
                kill(pid, signal);  // no longer there once the run has ended: nothing happens
            });
        });
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_EQ(result.exitCode, 4) << result.err;
        // Counted from the signal, so that a slow start-up under a sanitizer
        // is not taken for a run that went on. The end writes the files and
        // draws the plot, which took 34 s under the thread sanitizer on a
        // loaded machine; a run that went on would take the 55 s and more
        // left of the 60 s asked.
        ASSERT_NE(signalled, std::chrono::steady_clock::time_point{}) << "no rows to stop after";
        EXPECT_LT(ended - signalled, std::min<std::chrono::milliseconds>(kvo::test::scaled(std::chrono::seconds(8)),
                                                                          std::chrono::seconds(45)))
            << "the run went on after the signal";
        const std::string by = c.by;
        EXPECT_NE(result.out.find("station: run stopped by " + by + "; "), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("station: stopping on " + by + ": waiting for "), std::string::npos) << result.err;
        const Csv csv = readCsv(dir / "chromatogram.csv");
        ASSERT_GE(csv.rows.size(), 14u);
        for (const auto& row : csv.rows) EXPECT_EQ(row.size(), csv.header.size());
        EXPECT_TRUE(fs::exists(dir / "spectra.csv"));
        EXPECT_TRUE(fs::exists(dir / "chromatogram.png")) << "the plot is drawn for a stopped run too";
        const auto log = readEventsLog(dir / "events.log");
        const LogLine* end = findLine(log, "run", "run end: stopped by " + by + " after ");
        ASSERT_NE(end, nullptr) << readFile(dir / "events.log");
        EXPECT_NE(findLine(log, "run", "run stopped by " + by), nullptr) << readFile(dir / "events.log");
        // The run ended where the rows end.
        EXPECT_NEAR(end->minutes, csv.rows.back()[0], 1.0 / 60.0);
    }
}

// The run went to its end: exit 0, the log's end and rows to the last second.
void expectRunToItsEnd(const ProcessResult& result, const std::string& printed, const fs::path& dir) {
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(printed.find("station: run complete: "), std::string::npos) << printed;
    EXPECT_NE(findLine(readEventsLog(dir / "events.log"), "run", "run complete"), nullptr) << readFile(dir / "events.log");
    const Csv csv = readCsv(dir / "chromatogram.csv");
    ASSERT_FALSE(csv.rows.empty());
    EXPECT_GE(csv.rows.back()[0] * 60.0, 2.8);
}

// A signal ignored when the station started stays ignored: a run started
// under `nohup`, or by a shell that ignores Ctrl-C for it (as a
// non-interactive shell does for a command started with `&`), goes to its
// end whatever of them is sent.
TEST_F(StationRunProgram, ASignalIgnoredAtStartStaysIgnored) {
    const struct {
        const char* name;
        std::vector<std::string> launcher;
        int signal;
    } cases[] = {
        {"nohup, a hang-up", {"/usr/bin/nohup"}, SIGHUP},
        {"ignored Ctrl-C, Ctrl-C", {"/bin/sh", "-c", "trap '' INT; exec \"$@\"", "sh"}, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = m_folder / ("run-" + std::to_string(c.signal));
        std::thread sender;
        const int signal = c.signal;
        const ProcessResult result = run(
            {"--seconds", "3", "--out", dir.string()},
            [&](int pid) {
                sender = std::thread([pid, signal, dir] {
                    if (waitForLines(dir / "chromatogram.csv", 15, std::chrono::seconds(30))) kill(pid, signal);
                });
            },
            c.launcher);
        sender.join();
        expectRunToItsEnd(result, result.out, dir);
    }
}

// The station on a pseudo-terminal that closes under the run: the hang-up
// stops the run as SIGTERM does (exit 4, every file written, though the
// terminal takes no more lines); started under `nohup`, the run goes to its
// end with its lines in nohup.out.
TEST_F(StationRunProgram, AClosedTerminalStopsTheRunUnlessNohupStartedIt) {
    for (const bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "under nohup" : "plain");
        const fs::path dir = m_folder / (nohup ? "nohup" : "plain");
        fs::create_directory(dir);
        // A stopped run may be long: only the one that goes on is waited for to its end.
        std::vector<std::string> args = {kStation,  "run", "tavra", "--module", kTavraModule, "--seconds",
                                         nohup ? "3" : "30", "--out", (dir / "run").string()};
        if (nohup) args.insert(args.begin(), "/usr/bin/nohup");
        std::vector<std::string> environment = {"KVO_REGISTRY_DIR=" + m_registry, "LSAN_OPTIONS=print_suppressions=0"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KVO_REGISTRY_DIR=", 17) != 0 && std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
                environment.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : environment) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        // The child leads a session of its own whose controlling terminal is the pseudo-terminal.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0) << std::strerror(errno);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const std::string side = ptsname(terminal);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0) << std::strerror(errno);
        if (pid == 0) {
            const int tty = setsid() < 0 ? -1 : open(side.c_str(), O_RDWR);
            if (tty >= 0 && dup2(tty, 0) == 0 && dup2(tty, 1) == 1 && dup2(tty, 2) == 2 && chdir(dir.c_str()) == 0)
                execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // The terminal is read until the run has a second of rows, then closed.
        std::string shown;
        const auto deadline = std::chrono::steady_clock::now() + kvo::test::scaled(std::chrono::seconds(60));
        while (lineCount(dir / "run" / "chromatogram.csv") < 15 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{terminal, POLLIN, 0};
            char buffer[4096];
            if (poll(&ready, 1, 50) > 0) {
                const ssize_t n = read(terminal, buffer, sizeof buffer);
                if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(terminal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << shown;
        ProcessResult result;
        result.exitCode = WEXITSTATUS(status);
        if (nohup) {
            expectRunToItsEnd(result, readFile(dir / "nohup.out"), dir / "run");
            continue;
        }
        EXPECT_EQ(result.exitCode, 4) << shown;
        const auto log = readEventsLog(dir / "run" / "events.log");
        EXPECT_NE(findLine(log, "run", "run stopped by a hang-up"), nullptr) << readFile(dir / "run" / "events.log");
        EXPECT_TRUE(fs::exists(dir / "run" / "chromatogram.png"));
    }
}

TEST_F(StationRunProgram, AKilledRunLeavesItsRowsUpToTheLastSecond) {
    std::thread killer;
    std::atomic<bool> killed{false};
    const ProcessResult result = run({"--seconds", "60", "--out", out().string()}, [&](int pid) {
        killer = std::thread([&, pid] {
            // The file is made as the run starts: ten seconds from there.
            if (!waitForLines(out() / "chromatogram.csv", 1, std::chrono::seconds(30))) return;
            std::this_thread::sleep_for(std::chrono::seconds(10));
            killed = kill(pid, SIGKILL) == 0;
        });
    });
    killer.join();
    ASSERT_TRUE(killed);
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    const Csv csv = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(csv.rows.size(), 2u);
    EXPECT_GE(csv.rows.back()[0] * 60.0, 9.0) << "rows of the first nine seconds are on disk";
    const double period = csv.rows[1][0] - csv.rows[0][0];
    for (std::size_t i = 1; i < csv.rows.size(); ++i)
        ASSERT_NEAR(csv.rows[i][0] - csv.rows[i - 1][0], period, 2 * kTimeResolutionMinutes);
    EXPECT_NE(findLine(readEventsLog(out() / "events.log"), "run", "run start: "), nullptr);
}

TEST_F(StationRunProgram, TheOutputFolderIsCheckedBeforeTheInstrumentIsReached) {
    const fs::path file = m_folder / "plain-file";
    std::ofstream(file) << "x";
    const fs::path victim = m_folder / "victim.txt";
    std::ofstream(victim) << "precious\n";
    const fs::path linked = m_folder / "linked";
    fs::create_directory(linked);
    fs::create_symlink(victim, linked / "events.log");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* err;  // part of standard error
    };
    const Case cases[] = {
        // The refused runs ask for 30 s: a refusal well before that came before the run.
        {"under a file", {"--seconds", "30", "--out", (file / "run").string()}, 1, "cannot use the output folder"},
        {"first run", {"--demo", "--seconds", "1", "--out", out().string()}, 0, ""},
        {"outputs there", {"--demo", "--seconds", "30", "--out", out().string()}, 1, "add --force to replace them"},
        {"forced", {"--demo", "--seconds", "1", "--force", "--out", out().string()}, 0, ""},
        {"planted link", {"--demo", "--seconds", "1", "--force", "--out", linked.string()}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        if (c.exitCode == 1) {
            EXPECT_LT(m_took.count(), 15.0) << "refused before the run, not after it";
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        }
    }
    EXPECT_EQ(readFile(victim), "precious\n") << "the link was followed";
    EXPECT_FALSE(fs::is_symlink(linked / "events.log"));
    EXPECT_GE(readCsv(linked / "chromatogram.csv").rows.size(), 5u);
}

// --force replaces an earlier run whole: every output a run of any kind
// writes goes first, whichever this run writes itself; other files stay.
TEST_F(StationRunProgram, ForceRemovesEveryOutputOfTheEarlierRunAndOnlyThose) {
    fs::create_directory(out());
    const char* earlier[] = {"chromatogram.csv", "spectra.csv",   "signals.csv",     "signal.csv",
                             "events.csv",       "fractions.csv", "pump.csv",        "pump.png",
                             "temperature.csv",  "temperature.png", "chromatogram.png", "events.log"};
    for (const char* name : earlier) std::ofstream(out() / name) << "earlier run\n";
    std::ofstream(out() / "notes.txt") << "mine\n";
    const ProcessResult result = run({"--demo", "--seconds", "1", "--force", "--out", out().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : earlier)
        EXPECT_TRUE(!fs::exists(out() / name) || readFile(out() / name) != "earlier run\n")
            << name << " of the earlier run is left beside the new run's files";
    EXPECT_EQ(readFile(out() / "notes.txt"), "mine\n");
    EXPECT_GE(readCsv(out() / "chromatogram.csv").rows.size(), 5u);
}

// A run that failed before it started leaves its events.log; a retry into
// the folder needs no --force. A folder with a run's results still does.
TEST_F(StationRunProgram, ARunThatNeverStartedLeavesNothingThatBlocksARetry) {
    const fs::path bad = m_folder / "bad.json";
    std::ofstream(bad) << "{\"keytree\": 1,\n";
    struct Case {
        const char* label;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a configuration that cannot be read", {"--demo", "--config", bad.string()}},
        {"a module that cannot be loaded", {"--demo", "--module", (m_folder / "none.so").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path dir = m_folder / c.label;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", dir.string()});
        const ProcessResult failed = run(args);
        ASSERT_EQ(failed.exitCode, 1) << failed.err;
        ASSERT_TRUE(fs::exists(dir / "events.log"));
        const ProcessResult retry = run({"--demo", "--seconds", "1", "--out", dir.string()});
        EXPECT_EQ(retry.exitCode, 0) << retry.err;
        const ProcessResult again = run({"--demo", "--seconds", "1", "--out", dir.string()});
        EXPECT_EQ(again.exitCode, 1) << "a run's results were taken for a failed run's: " << again.err;
        EXPECT_NE(again.err.find("add --force to replace them"), std::string::npos) << again.err;
    }
}

// An existing --out is the user's own and closed to others, or is taken
// only with --force; the default folder is made new, numbered on where its
// name is taken, never used as found.
TEST_F(StationRunProgram, AnOutputFolderIsTheUsersOwn) {
    const fs::path open = m_folder / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    ProcessResult result = run({"--demo", "--seconds", "1", "--out", open.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "station: the output folder " + open.string() +
                              " is writable by others; choose a folder only you can write, or add --force to use "
                              "it anyway\n");
    EXPECT_FALSE(fs::exists(open / "events.log"));
    EXPECT_EQ(run({"--demo", "--seconds", "1", "--force", "--out", open.string()}).exitCode, 0);
    if (geteuid() == 0) {
        const fs::path theirs = m_folder / "theirs";
        fs::create_directory(theirs);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        result = run({"--demo", "--seconds", "1", "--out", theirs.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(" belongs to "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("(uid 65534)"), std::string::npos) << result.err;
    }
    // The default folders of the coming seconds, made beforehand.
    const fs::path work = m_folder / "work";
    fs::create_directory(work);
    std::vector<fs::path> planted;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 60; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char name[32];
        std::strftime(name, sizeof(name), "run-%Y%m%d-%H%M%S", &local);
        planted.push_back(work / name);
        fs::create_directory(planted.back());
    }
    result = runProcess({"/bin/sh", "-c", "cd '" + work.string() + "' && exec '" + kStation +
                                              "' run tavra --module '" + kTavraModule + "' --demo --seconds 1"},
                        {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}},
                        std::chrono::seconds(90));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const fs::path& folder : planted) EXPECT_TRUE(fs::is_empty(folder)) << folder << " was used as found";
    const std::size_t at = result.out.find("written to run-");
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string made = result.out.substr(at + 11, result.out.find_first_of(" \n", at + 11) - at - 11);
    EXPECT_EQ(made.substr(made.size() - 2), "-2") << made;
    EXPECT_TRUE(fs::exists(work / made / "chromatogram.csv")) << made;
}

// Every early failure of run, show and report: one line, exit 1, no crash
// (the program runs under the address sanitizer in the test builds).
TEST_F(StationRunProgram, EveryEarlyFailureIsOneLineAndExitOne) {
    const fs::path bad = m_folder / "bad.json";
    std::ofstream(bad) << "{\"keytree\": 1,\n";
    const std::string missing = (m_folder / "missing.json").string();
    const std::string none = (m_folder / "none.so").string();
    const std::string dir = (m_folder / "out").string();
    struct Case {
        std::vector<std::string> args;
        std::string said;  // the whole line after "station: "
    };
    const std::string refused = "no instrument answered at 127.0.0.172:10001: connection refused";
    const Case cases[] = {
        // Another model's module: its objects are none of this model's (an
        // instrument named, not demo mode: the plot's title asks the device).
        {{"run", "ulvo", "--module", kTavraModule, "--tcp", "127.0.0.172", "--out", dir + "1"},
         "cannot create the Detector object"},
        {{"run", "tavra", "--module", none, "--demo", "--out", dir + "2"}, "cannot load " + none},
        {{"run", "tavra", "--module", kTavraModule, "--demo", "--method", missing, "--out", dir + "3"},
         "cannot read the method " + missing + ": No such file or directory"},
        {{"run", "tavra", "--module", kTavraModule, "--demo", "--method", bad.string(), "--out", dir + "4"},
         "cannot read the method " + bad.string() + ": line 2, column 1: unexpected end of input; expected string literal"},
        {{"run", "tavra", "--module", kTavraModule, "--demo", "--method",
          (fs::path(KVO_SOURCE_DIR) / "examples" / "qor" / "method.json").string(), "--out", dir + "14"},
         "cannot use the method " + (fs::path(KVO_SOURCE_DIR) / "examples" / "qor" / "method.json").string() +
             ": this is a method of qor, not of tavra\n"},
        {{"run", "tavra", "--module", kTavraModule, "--demo", "--config", missing, "--out", dir + "5"},
         "cannot read the configuration " + missing + ": No such file or directory"},
        {{"run", "tavra", "--module", kTavraModule, "--serial", missing, "--out", dir + "6"},
         "no serial device " + missing + ": No such file or directory"},
        {{"run", "tavra", "--module", kTavraModule, "--tcp", "127.0.0.172", "--out", dir + "7"}, refused},
        {{"show", "ulvo", "monitor", "--module", kTavraModule, "--demo", "--out", dir + "8.png"},
         "cannot create the Detector object"},
        {{"show", "tavra", "monitor", "--module", none, "--demo", "--out", dir + "9.png"}, "cannot load " + none},
        {{"show", "tavra", "monitor", "--module", kTavraModule, "--demo", "--config", bad.string(), "--out",
          dir + "10.png"},
         "cannot read the configuration " + bad.string() + ": line 2, column 1: "},
        {{"show", "tavra", "monitor", "--module", kTavraModule, "--tcp", "127.0.0.172", "--out", dir + "11.png"},
         refused},
        {{"report", "ulvo", "info", "--module", kTavraModule, "--demo", "--out", dir + "12.rtf"},
         "cannot create the Detector object"},
        {{"report", "tavra", "info", "--module", kTavraModule, "--tcp", "127.0.0.172", "--out", dir + "13.rtf"},
         refused},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), kStation);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ProcessResult result = runProcess(
            args, {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}}, std::chrono::seconds(90));
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err.rfind("station: " + c.said, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// A registry setting that names a file: every command that registers the
// module says so, not only that the registry could not be reached.
TEST_F(StationRunProgram, ARegistryFolderThatIsAFileIsToldAsSuch) {
    const fs::path file = m_folder / "registry-file";
    std::ofstream(file) << "x";
    const std::vector<std::vector<std::string>> commands = {
        {"run", "tavra", "--demo", "--seconds", "1", "--out", (m_folder / "out").string()},
        {"show", "tavra", "about", "--demo", "--out", (m_folder / "about.png").string()},
        {"report", "tavra", "info", "--demo", "--out", (m_folder / "info.rtf").string()},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.insert(args.begin(), kStation);
        args.insert(args.end(), {"--module", kTavraModule});
        const ProcessResult result = runProcess(args, {{"KVO_REGISTRY_DIR", file.string()}}, std::chrono::seconds(90));
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("registry folder " + file.string() + " is a file, not a folder\n"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(StationRunProgram, ARefusedConnectionIsToldOnceInWordsAndTheCodesOnlyWhenAskedFor) {
    // Nothing listens at this address.
    for (bool verbose : {false, true}) {
        std::vector<std::string> args = {"--tcp", "127.0.0.170", "--out", (m_folder / (verbose ? "v" : "q")).string()};
        if (verbose) args.push_back("--verbose");
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_LT(m_took.count(), 10.0) << "a refused connection needs no retries to be told";
        const std::string said = "station: no instrument answered at 127.0.0.170:10001: connection refused";
        EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(said, result.err.find(said) + 1), std::string::npos) << "said once";
        EXPECT_EQ(result.err.find("S_FALSE"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("sdk: exception 1043 (system error 10061)") != std::string::npos, verbose)
            << result.err;
    }
}

TEST_F(StationRunProgram, QuietPrintsNothingButErrorsAndAPipeGetsNoRedrawnLine) {
    const ProcessResult quiet = run({"--demo", "--seconds", "1", "--quiet", "--out", out().string()});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const ProcessResult plain = run({"--demo", "--seconds", "1", "--out", (m_folder / "plain").string()});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("station: run complete: "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("run 0.0/"), std::string::npos) << "progress goes to standard error";
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "no redrawing where no terminal is";
}

// A run never takes the folder another run writes into, --force or not:
// the first run's files stay whole and it ends as it would have.
TEST_F(StationRunProgram, ASecondRunIntoAFolderInUseIsRefusedEvenWithForce) {
    std::thread second;
    ProcessResult refused;
    const ProcessResult first = run({"--demo", "--seconds", "60", "--out", out().string()}, [&](int pid) {
        second = std::thread([&, pid] {
            if (waitForLines(out() / "chromatogram.csv", 5, std::chrono::seconds(30)))
                refused = runProcess({kStation, "run", "tavra", "--module", kTavraModule, "--demo", "--seconds", "1",
                                      "--force", "--out", out().string()},
                                     {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}},
                                     std::chrono::seconds(90));
            kill(pid, SIGINT);
        });
    });
    second.join();
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(refused.err, "station: the output folder " + out().string() +
                               " is in use by a station run that is still writing into it; choose another --out\n");
    EXPECT_EQ(first.exitCode, 4) << first.err;
    EXPECT_NE(first.out.find("station: run stopped by Ctrl-C; "), std::string::npos) << first.out;
    const Csv csv = readCsv(out() / "chromatogram.csv");
    ASSERT_GE(csv.rows.size(), 5u);
    EXPECT_EQ(csv.rows.front()[0], 0.0) << "the first run's rows from its start";
    const auto log = readEventsLog(out() / "events.log");
    EXPECT_NE(findLine(log, "run", "run start: "), nullptr) << readFile(out() / "events.log");
    EXPECT_NE(findLine(log, "run", "run stopped by Ctrl-C"), nullptr) << readFile(out() / "events.log");
    EXPECT_TRUE(fs::exists(out() / "spectra.csv"));
}

// The default folder is made once the instrument answered: a run that
// reached none leaves no folder behind; one that did has it from there on,
// with the log of what came before.
TEST_F(StationRunProgram, OnlyARunThatReachedItsInstrumentMakesItsDefaultFolder) {
    const fs::path work = m_folder / "work";
    fs::create_directory(work);
    auto runIn = [&](const std::string& args) {
        return runProcess({"/bin/sh", "-c",
                           "cd '" + work.string() + "' && exec '" + kStation + "' run tavra --module '" +
                               kTavraModule + "' " + args},
                          {{"KVO_REGISTRY_DIR", m_registry}, {"LSAN_OPTIONS", "print_suppressions=0"}},
                          std::chrono::seconds(90));
    };
    struct Case {
        const char* args;
        const char* said;
    };
    const Case unreached[] = {
        // Nothing listens there.
        {"--tcp 127.0.0.170", "station: no instrument answered at 127.0.0.170:10001: connection refused"},
        {"--serial /dev/kvo-no-such-device", "station: no serial device /dev/kvo-no-such-device: No such file or "
                                             "directory"},
    };
    for (const Case& c : unreached) {
        SCOPED_TRACE(c.args);
        const ProcessResult result = runIn(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind(c.said, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_TRUE(fs::is_empty(work)) << "a folder was left behind";
    }
    // A method the module refuses once the instrument answered: told, and no
    // folder of a run that never was.
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(kTavraModule, "tavra", methods, config);
    ASSERT_NE(methods.FindChild(L"Detector"), nullptr);
    methods.FindChild(L"Detector")->RemoveChild(L"DB_ModePars");
    const fs::path refusedMethod = m_folder / "refused-method.json";
    kvo::base::saveKeyTreeFile(refusedMethod, methods);
    const ProcessResult refused = runIn("--demo --seconds 1 --method '" + refusedMethod.string() + "'");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the module's method check refused the method of Detector A"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find(" into "), std::string::npos) << refused.out;
    EXPECT_TRUE(fs::is_empty(work)) << "a folder was left behind";
    // Verbose: the data events before the run start are logged too.
    const ProcessResult reached = runIn("--demo --seconds 1 --verbose");
    ASSERT_EQ(reached.exitCode, 0) << reached.err;
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(work)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().filename().string().rfind("run-", 0), 0u) << made.front();
    EXPECT_NE(reached.out.find("into " + made.front().filename().string() + "\n"), std::string::npos) << reached.out;
    EXPECT_GE(readCsv(made.front() / "chromatogram.csv").rows.size(), 5u);
    const auto log = readEventsLog(made.front() / "events.log");
    const LogLine* start = findLine(log, "run", "run start: ");
    ASSERT_NE(start, nullptr) << readFile(made.front() / "events.log");
    EXPECT_LT(log.front().minutes, 0.0) << "what came before the folder is in its log";
}

// A folder's name is outside input like any other: its control characters
// reach the terminal escaped, never as commands to it.
TEST_F(StationRunProgram, TheFolderIsNamedEscapedOnTheTerminal) {
    const fs::path folder = m_folder / "run\x1b[2J";
    const ProcessResult result = run({"--demo", "--seconds", "1", "--out", folder.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string shown = (m_folder / "run\\x1B[2J").string();
    EXPECT_NE(result.out.find(" into " + shown + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" written to " + shown + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
}

// A full disk (here a file size limit the running station is given, which
// the large spectra file meets first): the spectra end with their last whole
// row, told once; the small chromatogram goes on to the end; the run ends
// complete with gaps (exit code 3), saying what was lost. The limit's
// signal, whose default would end the station in the middle of a row, is
// the station's to ignore. The limit comes once the run has begun: the
// thread sanitizer's runtime, started under one, dies of a bus error in its
// mapped files before the station writes a row.
TEST_F(StationRunProgram, AFullDiskEndsAFileAtARowAndTheRunGoesOn) {
    std::thread limiter;
    std::atomic<bool> limited{false};
    const ProcessResult result = run({"--demo", "--seconds", "5", "--out", out().string()}, [&](int pid) {
        limiter = std::thread([&, pid] {
            // The files are made as the run starts, the spectra with their header alone.
            if (!waitForLines(out() / "chromatogram.csv", 1, std::chrono::seconds(30))) return;
            // 200 blocks of 512 bytes: a second of spectra or so, and far more than the chromatogram.
            const rlimit limit{200 * 512, 200 * 512};
            limited = prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
        });
    });
    limiter.join();
    ASSERT_TRUE(limited);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    const std::string said = "station: cannot write " + (out() / "spectra.csv").string() + ": File too large";
    const std::size_t at = result.err.find(said);
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(said, at + 1), std::string::npos) << "said once: " << result.err;
    const std::string spectra = readFile(out() / "spectra.csv");
    ASSERT_FALSE(spectra.empty());
    EXPECT_EQ(spectra.back(), '\n') << "no row cut short";
    const Csv spectraCsv = readCsv(out() / "spectra.csv");
    ASSERT_FALSE(spectraCsv.rows.empty());
    for (const auto& row : spectraCsv.rows) ASSERT_EQ(row.size(), spectraCsv.header.size());
    const Csv chromatogram = readCsv(out() / "chromatogram.csv");
    ASSERT_FALSE(chromatogram.rows.empty());
    EXPECT_GE(chromatogram.rows.back()[0] * 60.0, 4.5) << "the chromatogram goes on to the end";
    EXPECT_GT(chromatogram.rows.back()[0], spectraCsv.rows.back()[0] + 1.0 / 60.0);
    EXPECT_NE(result.out.find("station: run complete with gaps: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("spectra.csv: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" rows not written (File too large)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", " + std::to_string(spectraCsv.rows.size()) + " spectra written to "),
              std::string::npos)
        << "the spectra in the file: " << result.out;
}

// ---- in this process, against the simulator -------------------------------------------------

class StationRunTest : public InProcessStationTest {
protected:
    void startSimulator(const std::string& address, const std::function<void(TavraModel&)>& configure = nullptr) {
        auto model = std::make_unique<TavraModel>();
        if (configure) configure(*model);
        m_sim = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kTavraPort);
    }

    // `station run` in this process into a fresh folder of its own.
    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        if (std::find(args.begin(), args.end(), "--verbose") == args.end()) args.insert(args.begin(), "--quiet");
        args.insert(args.begin(), {"run", "tavra", "--module", kTavraModule, "--out", m_out.string()});
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stdout = o.str();
        m_stderr = e.str();
        return code;
    }

    void withObjects(const std::function<void(ModuleObjects&)>& use) { withModuleObjects(kTavraModule, "tavra", use); }
    void defaults(CKeyNode& methods, CKeyNode& config) { moduleDefaults(kTavraModule, "tavra", methods, config); }

    std::unique_ptr<kvo::sim::Endpoint> m_sim;
    fs::path m_out;
    int m_runs = 0;
    std::string m_stdout, m_stderr;
};

TEST_F(StationRunTest, EventsLogHoldsTheRunAndItsErrorsOnTheCsvTimeBase) {
    startSimulator("127.0.0.171", [](TavraModel& m) {
        m.setOption("error", "52");
        m.setOption("error-after-ms", "2500");
    });
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "default");
        std::vector<std::string> args = {"--tcp", "127.0.0.171", "--seconds", "4"};
        if (verbose) args = {"--tcp", "127.0.0.171", "--seconds", "4", "--verbose"};
        const int code = runInProcess(args);
        ASSERT_TRUE(code == 0 || code == 3) << m_stderr;
        const auto log = readEventsLog(m_out / "events.log");
        const std::string text = readFile(m_out / "events.log");
        const LogLine* start = findLine(log, "run", "run start: tavra on 127.0.0.171:10001");
        const LogLine* end = findLine(log, "run", "run end");
        ASSERT_TRUE(start && end) << text;
        EXPECT_EQ(start->minutes, 0.0) << "the log's zero is the CSVs' zero";
        EXPECT_NEAR(end->minutes, 4.0 / 60.0, 0.5 / 60.0);
        const Csv csv = readCsv(m_out / "chromatogram.csv");
        ASSERT_FALSE(csv.rows.empty());
        EXPECT_NEAR(csv.rows.back()[0], end->minutes, 0.5 / 60.0);
        const std::string& last = log.back().text;
        EXPECT_TRUE(last == "run complete" || last.rfind("run complete with gaps: ", 0) == 0) << last;
        bool data = false;
        for (const LogLine& line : log) data = data || line.kind == "data";
        EXPECT_EQ(data, verbose) << "data notifications only with --verbose";
        if (!verbose) {
            // The simulator raises its error once per session, 2.5 s after power-on.
            const LogLine* error = nullptr;
            for (const LogLine& line : log)
                if (line.kind == "error" && line.code == 52) error = &line;
            ASSERT_NE(error, nullptr) << text;
            EXPECT_GT(error->minutes, -0.05);
            EXPECT_LT(error->minutes, end->minutes);
        }
    }
    // Column names carry the unit the module gives its channels.
    const Csv csv = readCsv(m_out / "chromatogram.csv");
    std::string unit;
    withObjects([&](auto& objects) {
        BSTR u = nullptr, axis = nullptr;
        SHORT scalable = 0;
        double coefficient = 0.0;
        auto* detector = static_cast<IDetector*>(objects.front().second);
        ASSERT_EQ(detector->GetBaseUnitY(1, 0, &u, &axis, &scalable, &coefficient), S_OK);
        unit = station::deliveredUnit(station::narrow(std::wstring(u, SysStringLen(u))), coefficient);
        SysFreeString(u);
        SysFreeString(axis);
    });
    ASSERT_FALSE(unit.empty());
    ASSERT_GE(csv.header.size(), 2u);
    EXPECT_EQ(csv.header[1], "Detector A [" + unit + "]");
}

TEST_F(StationRunTest, AMethodTheModuleRefusesNamesTheValueOrTheKey) {
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    defaults(methods, config);
    CKeyNode* detector = methods.FindChild(L"Detector");
    ASSERT_NE(detector, nullptr);
    struct Case {
        const char* label;
        std::function<void(CKeyNode&)> spoil;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"preheat out of range",
         [](CKeyNode& m) {
             std::vector<BYTE> pars;
             ASSERT_TRUE(m.GetValue(L"DB_ConfigPars", &pars));
             ASSERT_GE(pars.size(), 26u);
             pars[24] = 0x88, pars[25] = 0x13;  // 5000 s
             m.SetValue(L"DB_ConfigPars", pars);
         },
         {"the module's method check refused the method of Detector A",
          "Lamp preheat time is 5000 s but should be between 0 and 3600 s."}},
        {"a key missing",
         [](CKeyNode& m) { m.RemoveChild(L"DB_ModePars"); },
         {"the module's method check refused the method of Detector A", "The method cannot be read.",
          "Detector/DB_ModePars is missing"}},
    };
    startSimulator("127.0.0.178");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CKeyNode spoiled(L"Methods");
        spoiled.CopyFrom(methods);
        c.spoil(*spoiled.FindChild(L"Detector"));
        const fs::path file = m_folder / (std::string(c.label) + ".json");
        kvo::base::saveKeyTreeFile(file, spoiled);
        EXPECT_EQ(runInProcess({"--tcp", "127.0.0.178", "--method", file.string(), "--seconds", "1"}), 1);
        for (const std::string& part : c.said) EXPECT_NE(m_stderr.find(part), std::string::npos) << m_stderr;
    }
}

TEST_F(StationRunTest, TheExamplesAreTheModulesOwnDefaultsAndARunTakesThem) {
    expectExamplesAreModuleDefaults(kTavraModule, "tavra", kExamples, m_folder / "examples");
    startSimulator("127.0.0.173");
    EXPECT_EQ(runInProcess({"--tcp", "127.0.0.173", "--method", (kExamples / "method.json").string(), "--config",
                            (kExamples / "config.json").string(), "--seconds", "2"}),
              0)
        << m_stderr;
    EXPECT_GE(readCsv(m_out / "chromatogram.csv").rows.size(), 10u);
}

TEST_F(StationRunTest, ASerialInstrumentOverAPseudoTerminal) {
    auto sim = std::make_unique<kvo::sim::PtyEndpoint>(std::make_unique<TavraModel>());
    const std::string device = sim->slavePath();
    m_sim = std::move(sim);
    ASSERT_EQ(runInProcess({"--serial", device, "--baud", "921600", "--seconds", "3"}), 0) << m_stderr;
    const Csv csv = readCsv(m_out / "chromatogram.csv");
    EXPECT_GE(csv.rows.size(), 15u);
    EXPECT_NE(findLine(readEventsLog(m_out / "events.log"), "run", "run start: tavra on " + device + " (COM"), nullptr)
        << readFile(m_out / "events.log");
    // The mapping was the run's own.
    for (int n = 1; n <= 255; ++n) ASSERT_NE(kvo::win::setting("KVO_COM" + std::to_string(n)), device) << n;

    EXPECT_EQ(runInProcess({"--serial", (m_folder / "no-such-tty").string(), "--seconds", "1"}), 1);
    EXPECT_NE(m_stderr.find("no serial device"), std::string::npos) << m_stderr;

    // A serial line's rate bounds the spectra a method may ask for. The
    // default method (200-800 nm at 10 Hz) fits neither the configuration's
    // 115200 Bd nor 230400: the refusal names only the rates of the line that
    // carry it, and what else mends it; a spectrum of 200-500 nm fits 230400.
    // The README's line (--baud 460800) runs the default method.
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    defaults(methods, config);
    CKeyNode* pda = methods.FindChild(L"PDADetector");
    ASSERT_NE(pda, nullptr);
    std::vector<BYTE> spectrum;
    ASSERT_TRUE(pda->GetValue(L"DB_SpetrumPars", &spectrum));
    ASSERT_GE(spectrum.size(), 4u);
    spectrum[2] = 500 & 0xff, spectrum[3] = 500 >> 8;  // stop wavelength
    pda->SetValue(L"DB_SpetrumPars", spectrum);
    const fs::path narrower = m_folder / "narrower-spectrum.json";
    kvo::base::saveKeyTreeFile(narrower, methods);
    const struct {
        const char* label;
        std::vector<std::string> args;
        int exit;
        const char* hint;
    } rates[] = {
        {"the configuration's rate", {}, 1,
         "a faster serial line (now 115200 Bd) carries it: use --baud 460800 or 921600, the rate the instrument is set to"},
        {"one rate up", {"--baud", "230400"}, 1, "a faster serial line (now 230400 Bd) carries it: use --baud 460800 or 921600,"},
        {"a narrower spectrum", {"--method", narrower.string()}, 1,
         "a faster serial line (now 115200 Bd) carries it: use --baud 230400, 460800 or 921600,"},
        {"the README's rate", {"--baud", "460800"}, 0, nullptr},
    };
    for (const auto& r : rates) {
        SCOPED_TRACE(r.label);
        m_sim.reset();
        sim = std::make_unique<kvo::sim::PtyEndpoint>(std::make_unique<TavraModel>());
        std::vector<std::string> args = {"--serial", sim->slavePath(), "--seconds", "1"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        m_sim = std::move(sim);
        EXPECT_EQ(runInProcess(args), r.exit) << m_stderr;
        if (!r.hint) continue;
        EXPECT_NE(m_stderr.find("are not supported by actual baudrate"), std::string::npos) << m_stderr;
        EXPECT_NE(m_stderr.find(r.hint), std::string::npos) << m_stderr;
        EXPECT_NE(m_stderr.find("or ask less of the line: a narrower spectrum or a lower spectrum rate in the "
                                "method, or EnablePDA 0 in the configuration"),
                  std::string::npos)
            << m_stderr;
    }
}

// Link faults the instrument cannot make itself, through the fault proxy:
// an instrument frozen behind an open connection (traffic held) or a link
// that swallows everything is told within seconds and connected again, and
// frames lost on the way leave their samples out. In every case the lost
// span is a gap at its place with every later row at its true time, rows
// stay whole, and the run ends "complete with gaps".
TEST_F(StationRunTest, LinkFaultsAreToldAndLeaveGapsAtTheirPlaces) {
    using std::chrono::milliseconds;
    struct Case {
        const char* label;
        const char* proxyAddress;
        kvo::sim::ProxyPlan plan;
        int seconds;
        bool reconnects;
        double minLostSeconds, maxLostSeconds;
    };
    kvo::sim::ProxyPlan frozen, blackHole, dropping;
    frozen.at = blackHole.at = milliseconds(4000);
    frozen.stall = milliseconds(10000);
    blackHole.blackHole = true;
    blackHole.blackHoleFor = milliseconds(10000);
    dropping.dropEveryFrames = 20;
    // The freeze (10 s) and the reconnect after it are missing, nothing more;
    // a dropped frame costs at most its own sample (which frames the drops
    // hit, channel data, spectra or replies, is the machine's timing).
    const Case cases[] = {
        {"frozen", "127.0.0.175", frozen, 22, true, 9.0, 16.0},
        {"black hole", "127.0.0.176", blackHole, 22, true, 9.0, 16.0},
        {"every 20th frame dropped", "127.0.0.177", dropping, 8, false, 0.0, 3.0},
    };
    startSimulator("127.0.0.174");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kvo::sim::FaultProxy proxy({c.proxyAddress, kTavraPort}, {"127.0.0.174", kTavraPort},
                                   kvo::sim::tavraFrameSplitter());
        proxy.set(c.plan);
        EXPECT_EQ(runInProcess({"--tcp", c.proxyAddress, "--seconds", std::to_string(c.seconds)}), 3) << m_stderr;
        if (c.reconnects) {
            EXPECT_GE(proxy.counters().relays, 2u) << "the station connected again";
        }

        const Csv csv = readCsv(m_out / "chromatogram.csv");
        ASSERT_GE(csv.header.size(), 2u);
        ASSERT_GT(csv.rows.size(), 2u);
        // The instrument's period is whole milliseconds; the file's times are rounded.
        const double period = std::round((csv.rows[1][0] - csv.rows[0][0]) * 60000.0) / 60000.0;
        ASSERT_GT(period, 0.0);
        std::size_t firstGap = 0, gapRows = 0;
        for (std::size_t i = 0; i < csv.rows.size(); ++i) {
            const std::vector<double>& row = csv.rows[i];
            EXPECT_NEAR(row[0], static_cast<double>(i) * period, kTimeResolutionMinutes / 2) << "row " << i;
            const auto empty = std::count_if(row.begin() + 1, row.end(), [](double v) { return std::isnan(v); });
            EXPECT_TRUE(empty == 0 || empty == static_cast<long>(row.size()) - 1) << "row " << i << " is ragged";
            if (empty == 0) continue;
            if (gapRows++ == 0) firstGap = i;
        }
        // The rows span the run, the lost ones included.
        EXPECT_NEAR(static_cast<double>(csv.rows.size()) * period * 60.0, c.seconds, 1.5);
        const double lostSeconds = static_cast<double>(gapRows) * period * 60.0;
        EXPECT_GE(lostSeconds, c.minLostSeconds);
        EXPECT_LE(lostSeconds, c.maxLostSeconds);

        // The first loss in the rows is told within seconds (a frame lost
        // while connecting may have been told before the run began).
        const auto log = readEventsLog(m_out / "events.log");
        if (!c.reconnects) {
            // Each gap row is a lost frame of channel data the run told, and
            // the run lost some of its frames.
            std::size_t toldSamples = 0, toldLosses = 0;
            for (const LogLine& line : log) {
                if (line.code != 3901 || line.minutes < 0.0) continue;
                ++toldLosses;
                const std::size_t at = line.text.find("(samples: ");
                if (line.text.rfind("Channel data lost", 0) == 0 && at != std::string::npos)
                    toldSamples += std::stoul(line.text.substr(at + 10));
            }
            EXPECT_GT(toldLosses, 0u) << readFile(m_out / "events.log");
            EXPECT_EQ(gapRows, toldSamples) << readFile(m_out / "events.log");
        }
        const double lossMinutes = static_cast<double>(firstGap) * period;
        const LogLine* told = nullptr;
        for (const LogLine& line : log)
            if (line.kind == "error" && line.minutes >= lossMinutes && !told) told = &line;
        ASSERT_NE(told, nullptr) << readFile(m_out / "events.log");
        EXPECT_LE((told->minutes - lossMinutes) * 60.0, 5.0) << told->text;
        EXPECT_NE(findLine(log, "run", "run complete with gaps"), nullptr) << readFile(m_out / "events.log");
    }
}

}  // namespace
}  // namespace kvo::e2e
