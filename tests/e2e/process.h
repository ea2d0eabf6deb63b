// Runs a program as a child process and collects what it prints.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kvo::e2e {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal number when killed by a signal
    std::string out;
    std::string err;
    bool timedOut = false;
};

// How the child's output is read: standard error into the pipe of standard
// output (as `2>&1 |`), and how many lines each pipe's reader takes before
// it goes away (closes its end, as `| head -N` does); what it read is kept.
struct OutputReaders {
    bool merged = false;
    std::size_t linesEach = std::numeric_limits<std::size_t>::max();
};

// argv[0] is the program path. env entries are added to (or replace those
// of) this process's environment. A child still running at the time-out
// (scaled by the run's time factor, kvo::test::timeFactor) is killed.
// `started`, when given, gets the child's process id as soon as it runs (a
// test that signals the child starts its own thread there). The child starts
// with SIGPIPE at its default action, as a shell starts a command, whatever
// this process does with it.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const std::function<void(int pid)>& started = nullptr, const OutputReaders& readers = {});

}  // namespace kvo::e2e
