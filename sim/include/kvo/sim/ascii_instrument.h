// Pieces every ASCII-line instrument model shares: printf-style line fields,
// whole-number argument fields, the byte sums the lines carry as hex digits,
// the scan replies of the diode-array detectors, the report items, the
// computed channel D, and the two digital inputs an instrument reports on the
// CTS and DSR lines of its serial cable. Header only; each model owns its
// ModemInputs and calls it on its endpoint's thread.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/model.h"

namespace kvo::sim::ascii {

// A short printf-style field (at most 127 characters), independent of the locale for the integer and text
// conversions the models use.
template <class... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
  return std::string(buffer, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buffer - 1) : 0u);
}

// The sum of the character codes (as unsigned bytes) modulo 16^digits, as `digits` upper-case hex digits.
inline std::string hexByteSum(std::string_view payload, int digits) {
  unsigned long sum = 0;
  for (unsigned char c : payload) sum += c;
  return format("%0*lX", digits, sum & ((1ul << (4 * digits)) - 1));
}

// A whole argument field of digits of `base` and nothing else (no sign, no blank); nullopt otherwise.
inline std::optional<int> wholeNumber(std::string_view text, int base = 10) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// A scan reply behind its echo: "X" first nm, "Y" last nm (3 hex digits each), "Z" the sample width, ":",
// one sample of `width` hex digits per nm from `point(nm)`, ":", the sum of the sample characters modulo
// 2^24 (6 hex digits). What follows the sum is the instrument's own.
template <class Point>
std::string scanBody(int first, int last, int width, Point point) {
  std::string data;
  for (int nm = first; nm <= last; ++nm) data += format("%0*X", width, static_cast<unsigned>(point(nm)));
  return format("X%03XY%03XZ%X:", first, last, width) + data + ":" + hexByteSum(data, 6);
}

// Magnitude of `value` in hundredths, held at `limit`: the scans' sample fields.
inline unsigned hundredths(double value, unsigned limit) {
  return static_cast<unsigned>(std::min<double>(limit, std::lround(std::fabs(value) * 100)));
}

// "key:value" items joined by ";", as the report lines carry them.
inline std::string joinItems(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ";") + item;
  return text;
}

// Channel D by the detector's D function (0 none, 1 A+B, 2 A-B, 3 (A+B)/2,
// 4 (A-B)/2, 5 the larger, 6 A/B when both reach the threshold else 0, 7 -A,
// 8 |A|); nullopt for 0 or an unknown function (D is then measured).
inline std::optional<double> dFunctionValue(int function, double a, double b, double thresholdMau) {
  switch (function) {
    case 1: return a + b;
    case 2: return a - b;
    case 3: return (a + b) / 2;
    case 4: return (a - b) / 2;
    case 5: return a > b ? a : b;
    case 6: return (a >= thresholdMau && b >= thresholdMau) ? a / b : 0.0;
    case 7: return -a;
    case 8: return std::fabs(a);
    default: return std::nullopt;
  }
}

// Inputs 1 and 2 on CTS and DSR: an input is on while its line is inactive,
// so both start on, as the lines of an idle cable read. The lines are driven
// only when they changed, or at a session's start when they differ from the
// idle state (a replugged pair lowers them).
class ModemInputs {
 public:
  void set(bool input1, bool input2) {
    input1_ = input1;
    input2_ = input2;
    dirty_ = true;
  }
  bool input1() const { return input1_; }
  bool input2() const { return input2_; }
  ModemLines lines() const {
    ModemLines lines;
    lines.cts = !input1_;
    lines.dsr = !input2_;
    return lines;
  }
  void onSessionStart() { dirty_ = !(input1_ && input2_); }
  bool pending() const { return dirty_; }
  void drive(Session& session) {
    if (!dirty_) return;
    session.setModemLines(lines());
    dirty_ = false;
  }

 private:
  bool input1_ = true, input2_ = true;
  bool dirty_ = false;
};

}  // namespace kvo::sim::ascii
