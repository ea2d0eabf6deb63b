// The action log: what an instrument model was told to do, one line per
// command taken, for a host's behaviour to be checked against it. Models of
// any frame family append to it from their endpoint's thread.
#pragma once

#include <string>

namespace kvo::sim {

// Appends one line to the action-log file at `path` (nothing for an empty
// path). A checker reads the file while the instrument runs on, so each line
// goes out whole.
void appendActionLine(const std::string& path, const std::string& line);

// Appends `value` with `decimals` decimals, as the action-log lines write numbers ("1.500").
void appendFixed(std::string& line, double value, int decimals);

}  // namespace kvo::sim
