/*
 * Text output helpers: one appends a flushed line to a file, the other adds a fixed-point number
 * to a string.
 */
#include "kvo/sim/action_log.h"

#include <charconv>
#include <fstream>

namespace kvo::sim {

void appendActionLine(const std::string& path, const std::string& line) {
  // An empty path does nothing.
  if (path.empty()) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n' << std::flush;
}

void appendFixed(std::string& line, double value, int decimals) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
  line.append(buf, end);
}

}  // namespace kvo::sim
