// Pieces every ASCII-line instrument model shares: printf-style line fields,
// whole-number argument fields, the byte sums the lines carry as hex digits,
// the walk of a command table that answers a request line, the scan replies
// of the diode-array detectors, the report items, the computed channel D, the
// lamp and error word of the diode-array detectors, and the two digital
// inputs an instrument reports on the CTS and DSR lines of its serial cable.
// Header only; each model owns its ModemInputs and calls it on its endpoint's
// thread.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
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

// A whole argument field of digits of `base` and nothing else (no sign, no blank); nullopt otherwise.
inline std::optional<int> wholeNumber(std::string_view text, int base = 10) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// One model setting (`--set KEY=VALUE`) read as the model wants it; a bad
// value throws std::invalid_argument naming the model and the key.
class SettingReader {
 public:
  SettingReader(std::string_view model, std::string_view key, std::string_view value)
      : model_(model), key_(key), value_(value) {}
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument(std::string(model_) + ": " + std::string(key_) + " " + why);
  }
  std::string text(std::size_t limit) const {
    if (value_.size() > limit) fail("is too long");
    return std::string(value_);
  }
  int integer(int min, int max, int base = 10) const {
    const auto v = wholeNumber(value_, base);
    if (!v || *v < min || *v > max) fail("has a bad value");
    return *v;
  }
  bool onOff() const {
    if (value_ != "on" && value_ != "off") fail("is on or off");
    return value_ == "on";
  }
  // A word of up to 32 bits in hexadecimal digits.
  std::uint32_t hexWord() const {
    std::uint32_t word = 0;
    const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), word, 16);
    if (value_.empty() || error != std::errc() || end != value_.data() + value_.size())
      fail("is a hexadecimal word of 32 bits");
    return word;
  }
  // One printable character.
  char letter() const {
    if (value_.size() != 1 || value_[0] < '!' || value_[0] > '~') fail("is one letter");
    return value_[0];
  }

 private:
  std::string_view model_, key_, value_;
};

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

// The lamp of a diode-array detector with its warm-up and the autozero's busy
// time, and the 32-bit error word with the fault plan's error bit. The model
// asks it at the instant of the call it serves.
class DetectorLamp {
 public:
  // 0 lamp off, 1 warming up, 3 autozero running, 2 lit and ready.
  int phase(Clock::time_point now) const {
    if (!lampOn_) return 0;
    if (warmEnds_ && now < *warmEnds_) return 1;
    if (autozeroEnds_ && now < *autozeroEnds_) return 3;
    return 2;
  }
  bool ready(Clock::time_point now) const { return phase(now) == 2; }
  bool lampOn() const { return lampOn_; }
  void setLampAtPowerOn(bool on) { lampOn_ = on; }
  // A lamp switched on warms up first; one lit already does not. Off ends the warm-up and the autozero.
  void switchLamp(bool on, Clock::time_point now, int warmupMs) {
    if (on && !lampOn_) warmEnds_ = now + std::chrono::milliseconds(warmupMs);
    if (!on) {
      warmEnds_.reset();
      autozeroEnds_.reset();
    }
    lampOn_ = on;
  }
  void startAutozero(Clock::time_point now, int ms) { autozeroEnds_ = now + std::chrono::milliseconds(ms); }

  std::uint32_t errorWord() const { return errors_ | (faultActive_ ? std::uint32_t{1} << faultBit_ : 0u); }
  void setErrors(std::uint32_t mask) { errors_ = mask; }
  void setErrorBit(int bit, bool on) {
    if (bit < 0 || bit > 31) return;
    const std::uint32_t b = std::uint32_t{1} << bit;
    errors_ = on ? errors_ | b : errors_ & ~b;
  }
  void setFaultBit(int bit) { faultBit_ = bit; }
  // The fault plan's error switch, asked once per line sent.
  void setFaultActive(bool on) { faultActive_ = on; }
  bool faultActive() const { return faultActive_; }
  // `state` and the first `bytes` of the error word, lowest first, 2 hex digits each.
  std::string statusDigits(int state, int bytes) const {
    std::string t = format("%02X", state & 0xFF);
    for (int i = 0; i < bytes; ++i) t += format("%02X", (errorWord() >> (8 * i)) & 0xFFu);
    return t;
  }

 private:
  bool lampOn_ = true;
  std::optional<Clock::time_point> warmEnds_, autozeroEnds_;
  std::uint32_t errors_ = 0;
  int faultBit_ = 0;
  bool faultActive_ = false;
};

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

// The settings a diode-array detector model takes alike: `lamp` (on or off at
// power-on), `errors` (the word, hex), `error` (one more bit), `fault-error`
// (the bit of the fault plan's error switch), `inputs` (bit 0 input 1, bit 1
// input 2). False for any other key.
inline bool applyDetectorSetting(std::string_view key, const SettingReader& set, DetectorLamp& lamp,
                                 ModemInputs& inputs) {
  if (key == "lamp") {
    lamp.setLampAtPowerOn(set.onOff());
  } else if (key == "errors") {
    lamp.setErrors(set.hexWord());
  } else if (key == "error") {
    lamp.setErrorBit(set.integer(0, 31), true);
  } else if (key == "fault-error") {
    lamp.setFaultBit(set.integer(0, 31));
  } else if (key == "inputs") {
    const int bits = set.integer(0, 3);
    inputs.set(bits & 1, bits & 2);
  } else {
    return false;
  }
  return true;
}

}  // namespace kvo::sim::ascii
