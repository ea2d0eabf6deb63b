// The station's commands, callable in-process (the program is a thin
// wrapper that starts sockets and COM around them).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kvo::station {

enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
};

// args excludes the program name. Results go to out, problems to err.
int runStation(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kvo::station
