// The action-log file of the simulated instruments that keep one (pumps, the
// thermostat, the collector): one line per command the instrument took, for a
// checker to compare with what a host meant to do. Called on the model's
// endpoint thread.
#pragma once

#include <charconv>
#include <fstream>
#include <string>

namespace kvo::sim {

// Appends one line to the file at `path` (nothing for an empty path). A
// checker reads the file while the instrument runs on, so each line goes out
// whole.
inline void appendActionLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n' << std::flush;
}

// Appends `value` with `decimals` decimals, as the action-log lines write numbers ("1.500"), whatever the locale.
inline void appendFixed(std::string& line, double value, int decimals) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
  line.append(buf, end);
}

}  // namespace kvo::sim
