// Pieces every ASCII-line instrument model shares: printf-style line fields,
// the byte sums the lines carry as hex digits, the walk of a command table
// that answers a request line, and the two digital inputs an instrument
// reports on the CTS and DSR lines of its serial cable. Header only; each
// model owns its ModemInputs and calls it on its endpoint's thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

// The command letters and access letter of a request line ("#STw2" -> "STw"); nullopt for a line that is no
// request.
inline std::optional<std::string_view> requestLetters(std::string_view request) {
  if (request.size() < 4 || request[0] != '#') return std::nullopt;
  return request.substr(1, 3);
}

// The answer (without LF) to a request line from a model's command table, whose entries name their three
// letters in `letters`: the echo and the payload that `run(entry, arguments)` gives, the echo and "ERR" when
// it gives none (a refusal), "???ERR" for a line that is no request or whose letters are not in the table.
template <class Command, std::size_t N, class Run>
std::string answerFromTable(const Command (&table)[N], std::string_view request, Run run) {
  const std::optional<std::string_view> letters = requestLetters(request);
  if (letters)
    for (const Command& c : table) {
      if (*letters != c.letters) continue;
      const std::optional<std::string> payload = run(c, request.substr(4));
      return std::string(*letters) + (payload ? *payload : "ERR");
    }
  return "???ERR";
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
