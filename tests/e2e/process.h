// Runs a program as a child process and collects what it prints.
#pragma once

#include <chrono>
#include <functional>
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

// argv[0] is the program path. env entries are added to (or replace those
// of) this process's environment. A child still running at the time-out
// (scaled by the run's time factor, kvo::test::timeFactor) is killed.
// `started`, when given, gets the child's process id as soon as it runs (a
// test that signals the child starts its own thread there).
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const std::function<void(int pid)>& started = nullptr);

}  // namespace kvo::e2e
