// instrument-sim: runs one instrument model on a loopback endpoint, or a
// fault proxy in front of one.
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "kvo/sim/cli.h"

namespace {

// Blocks until SIGINT/SIGTERM/SIGHUP or the run's duration ends.
void waitForEnd(std::optional<std::chrono::milliseconds> duration) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  for (;;) {
    int rc;
    if (duration) {
      const auto ms = duration->count();
      timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
      rc = sigtimedwait(&set, nullptr, &ts);
    } else {
      rc = sigwaitinfo(&set, nullptr);
    }
    if (rc < 0 && errno == EINTR) continue;  // duration restarts only on a stray signal
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are blocked before any endpoint thread exists, so they reach
  // only the wait above and the endpoint shuts down cleanly.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "proxy")
    return kvo::sim::runProxyCommandLine({args.begin() + 1, args.end()}, std::cout, std::cerr, waitForEnd);
  return kvo::sim::runCommandLine(args, std::cout, std::cerr,
                                  [](const kvo::sim::RunOptions& options, kvo::sim::Endpoint&) {
                                    waitForEnd(options.duration);
                                  });
}
