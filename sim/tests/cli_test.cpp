/*
 * Checks the simulator's command line at three depths: the option parser alone, whole commands run
 * in-process with string streams and a callback, and the built program as a child process. In the
 * in-process run the callback receives the live endpoint and talks to it before the command
 * returns. The child tests that connect must first read the child's opening output line, because
 * it names the port the system picked. Exit codes carry the verdict: 0 for success and help, 2 for
 * usage errors.
 */
#include "kvo/sim/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <utility>
#include <stdexcept>

#include "kvo/sim/model_registry.h"
#include "sim_test_util.h"

// POSIX leaves this declaration to the program; spawnSim passes it on so that the child inherits
// the test's environment.
extern char** environ;

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;

TEST(RunOptions, ParsesLinksFaultsAndDuration) {
  auto o = parseRunOptions({"echo", "--tcp", "127.0.0.5:10001", "--fault", "delay=20,garbage=2", "--fault",
                            "garbage=4,bad-crc", "--seconds", "1.5", "--verbose"});
  EXPECT_EQ(o.model, "echo");
  EXPECT_EQ(o.link, RunOptions::Link::Tcp);
  EXPECT_EQ(o.tcp.host, "127.0.0.5");
  EXPECT_EQ(o.tcp.port, 10001);
  // The two --fault texts merge item by item: delay=20 survives from the first, while garbage goes
  // from 2 to 4.
  EXPECT_EQ(o.faults.delay.count(), 20);
  EXPECT_EQ(o.faults.garbageBytes, 4u);  // a later --fault wins
  EXPECT_TRUE(o.faults.badChecksum);
  EXPECT_EQ(o.duration, std::chrono::milliseconds(1500));
  EXPECT_TRUE(o.verbose);

  // The link option may stand before the model, and --pty takes no value, so "echo" is still read
  // as the model.
  o = parseRunOptions({"--pty", "echo"});
  EXPECT_EQ(o.link, RunOptions::Link::Pty);
  o = parseRunOptions({"echo", "--serial-pair", "bench"});
  EXPECT_EQ(o.link, RunOptions::Link::SerialPair);
  EXPECT_EQ(o.pairName, "bench");
}

TEST(RunOptions, RejectsBadCommandLines) {
  // Among the rows are a missing model, a missing link, two links and a second model; port 65536
  // is one past the largest 16-bit value.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"echo"},
      {"echo", "--pty", "--tcp", "127.0.0.1:1"},
      {"echo", "--tcp"},
      {"echo", "--tcp", "127.0.0.1"},
      {"echo", "--tcp", "127.0.0.1:65536"},
      {"echo", "--tcp", "127.0.0.1:port"},
      {"echo", "--pty", "--seconds", "-1"},
      {"echo", "--pty", "--seconds", "soon"},
      {"echo", "--pty", "--fault", "melt"},
      {"echo", "--pty", "--frobnicate"},
      {"echo", "other", "--pty"},
      {"--pty", "--serial-pair", ""},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_THROW(parseRunOptions(args), std::invalid_argument) << joined;
  }
}

TEST(CommandLine, ListsTheBuiltInModels) {
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({"list"}, out, err, {}), 0);
  EXPECT_NE(out.str().find("echo\t"), std::string::npos) << out.str();
  // Every registered model is listed, one per line.
  std::size_t lines = 0;
  // Each comparison adds 0 or 1, so a heading or a blank line in the output would break the match
  // with the registry.
  for (char c : out.str()) lines += c == '\n';
  EXPECT_EQ(lines, ModelRegistry::instance().list().size());
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
  // The last row is well formed but refused for its address, which lies outside the loopback
  // range.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"fly"}, {"list", "extra"}, {"run", "echo"}, {"run", "no-such-model", "--pty"},
      {"run", "echo", "--tcp", "10.1.2.3:5000"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    // Staying false shows that the refusal comes before the command reaches its wait, where an
    // endpoint would be handed over.
    bool waited = false;
    EXPECT_EQ(runCommandLine(args, out, err, [&](const RunOptions&, Endpoint&) { waited = true; }), 2);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(err.str().empty());
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  runCommandLine({"run", "echo", "--tcp", "10.1.2.3:5000"}, out, err, {});
  EXPECT_NE(err.str().find("127.0.0.0/8"), std::string::npos) << err.str();
}

TEST(CommandLine, HelpAnywhereIsAnAnswer) {
  // Several rows would be usage errors without the help flag; in the last one --help stands where
  // --tcp expects its address and still counts as a request for help.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"help"}, {"run", "-h"}, {"run", "tavra", "-h"}, {"run", "tavra", "--tcp", "--help"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    bool waited = false;
    EXPECT_EQ(runCommandLine(args, out, err, [&](const RunOptions&, Endpoint&) { waited = true; }), 0) << args.back();
    EXPECT_FALSE(waited);
    EXPECT_EQ(out.str(), usage());
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(runProxyCommandLine({"--listen", "127.0.0.1:1", "-h"}, out, err, {}), 0);
  EXPECT_EQ(out.str(), usage());
}

TEST(CommandLine, RunPrintsTheEndpointAndAppliesFaults) {
  std::ostringstream out, err;
  // Port 0 lets the system choose a free port, so parallel runs don't collide; the callback reads
  // the real one from the printed line.
  const int rc = runCommandLine(
      {"run", "echo", "--tcp", "127.0.0.71:0", "--fault", "garbage=3,times=1", "--verbose"}, out, err,
      [&](const RunOptions& options, Endpoint& endpoint) {
        const std::string line = out.str();
        const std::string prefix = "listening 127.0.0.71:";
        // An ASSERT in this callback returns from the callback only, so the command still shuts
        // down and its exit code is still checked.
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        ASSERT_EQ(line.back(), '\n');
        const int port = std::stoi(line.substr(prefix.size()));
        EXPECT_EQ(options.faults.garbageBytes, 3u);
        TcpClient client("127.0.0.71", static_cast<std::uint16_t>(port));
        client.send("one\ntwo\n");
        // Three garbage bytes, then "one" and "two" with CR LF at 5 bytes each; times=1 keeps
        // garbage away from the second line.
        const auto got = client.readExactly(3 + 5 + 5);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->substr(3), "one\r\ntwo\r\n");
        EXPECT_EQ(endpoint.faults().counters().garbageInjections, 1u);
      });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(err.str().find("instrument-sim: garbage: 3 bytes"), std::string::npos) << err.str();
}

// The program itself: started, reached over loopback, stopped by a signal
// and by --seconds.
// A child the test did not see exit is killed and reaped when the test
// ends, failed or not: left running it would hold the test's output open.
struct Child {
  pid_t pid = -1;
  int out = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The source is left with -1 in both fields, so just one object kills the process and closes the
  // pipe.
  Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)), out(std::exchange(other.out, -1)) {}
  ~Child() {
    // The guard matters beyond tidiness: kill with pid -1 would signal every process the test may
    // signal.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

Child spawnSim(const std::vector<std::string>& args) {
  int pipeFds[2];
  // Close-on-exec keeps the pipe's original ends out of the child, while the copy made by dup2 on
  // descriptor 1 survives. The test closes its own write end after the spawn, or readers would
  // never meet end of file.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  std::vector<std::string> all{KVO_INSTRUMENT_SIM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, so that vector must not change until the spawn
  // has returned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  const int rc = posix_spawn(&child.pid, KVO_INSTRUMENT_SIM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("posix_spawn failed");
  }
  child.out = pipeFds[0];
  return child;
}

// Reads one byte at a time so that nothing after the newline is consumed. The newline is dropped;
// a 30 s silence, end of file or 256 characters end the line too, so an empty result can mean no
// output at all.
std::string readLineFd(int fd) {
  std::string line;
  char c;
  while (line.size() < 256) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0 || ::read(fd, &c, 1) != 1) break;
    if (c == '\n') break;
    line += c;
  }
  return line;
}

// Polls for about 5 s (500 rounds of 10 ms). A signal death gives 128 plus its number, as in a
// shell; -1 means still running, and the pid is then kept so that the destructor kills the child.
// After a reap the pid is cleared, since the system may reuse it.
int waitExit(Child& child) {
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
      child.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(10'000);
  }
  return -1;
}

TEST(Program, ServesOverLoopbackAndStopsCleanlyOnSigterm) {
  Child child = spawnSim({"run", "echo", "--tcp", "127.0.0.72:0"});
  const std::string line = readLineFd(child.out);
  const std::string prefix = "listening 127.0.0.72:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  {
    TcpClient client("127.0.0.72", static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size()))));
    client.send("over the wire\n");
    EXPECT_EQ(client.readLine(), "over the wire\r\n");
  }
  ::kill(child.pid, SIGTERM);
  // Zero proves the program handled the signal itself; death by an unhandled SIGTERM would give
  // 128 + 15 = 143.
  EXPECT_EQ(waitExit(child), 0);
}

TEST(Program, PtyRunEndsAfterItsSeconds) {
  Child child = spawnSim({"run", "echo", "--pty", "--seconds", "0.3"});
  const std::string line = readLineFd(child.out);
  EXPECT_EQ(line.rfind("pty /dev/pts/", 0), 0u) << line;
  EXPECT_EQ(waitExit(child), 0);
}

TEST(Program, ListAndUsage) {
  Child list = spawnSim({"list"});
  EXPECT_EQ(readLineFd(list.out).rfind("echo\t", 0), 0u);
  EXPECT_EQ(waitExit(list), 0);
  Child bad = spawnSim({"run", "echo", "--tcp", "192.0.2.1:10001"});
  EXPECT_EQ(waitExit(bad), 2);
  // The child has exited and no write end is left open, so this read meets end of file at once
  // instead of waiting.
  EXPECT_EQ(readLineFd(bad.out), "");
}

}  // namespace
}  // namespace kvo::sim
