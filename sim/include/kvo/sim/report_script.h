// Report scripts for the HID boxes: one input report per line,
//
//   <time_ms> <hex bytes of the report>     # a comment
//
// the bytes as the host reads them, report id first (00 on a box that
// numbers no reports). Bytes are pairs of hex digits, with or without blanks
// between them. In place of the bytes a line may say `unplug` or `replug`.
// Times count from the box's start and never go back.
//
// The file comes from outside: its size, its lines, their bytes and their
// number are bounded, and a bad line is refused with "FILE:LINE: reason".
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/model.h"

namespace kvo::sim {

struct ScriptLine {
  enum class Kind { Report, Unplug, Replug };
  std::uint32_t timeMs = 0;
  Kind kind = Kind::Report;
  Bytes report;     // Kind::Report only
  std::size_t line = 0;  // in the file, from 1
  bool operator==(const ScriptLine&) const = default;
};

struct ReportScript {
  std::string name;  // the file, for messages
  std::vector<ScriptLine> lines;
};

struct ReportScriptLimits {
  static constexpr std::size_t kMaxFileBytes = 16u << 20;
  static constexpr std::size_t kMaxLineChars = 8192;
  static constexpr std::size_t kMaxReportBytes = 1024;
  static constexpr std::size_t kMaxLines = 1'000'000;
  static constexpr std::uint32_t kMaxTimeMs = 2'000'000'000;  // about 23 days
};

// Parses a script's text; `name` leads every message. Throws
// std::invalid_argument("NAME:LINE: reason") on the first bad line.
ReportScript parseReportScript(std::string_view text, const std::string& name);

// Reads and parses a file. Throws std::invalid_argument ("FILE: reason" when
// it cannot be read or is too large, "FILE:LINE: reason" for a bad line).
ReportScript loadReportScript(const std::string& path);

// "<time_ms> <hex bytes>", the bytes in upper case with a blank between
// them: a script line that plays the report back.
std::string formatScriptLine(std::uint32_t timeMs, ByteView report);

}  // namespace kvo::sim
