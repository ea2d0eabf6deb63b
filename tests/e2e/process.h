// Runs a program as a child process and collects what it prints.
#pragma once

#include <chrono>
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
// of) this process's environment. A child still running at the time-out is
// killed.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace kvo::e2e
