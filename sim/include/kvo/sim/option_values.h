// Reading a model's settings (`instrument-sim run <model> --set KEY=VALUE`):
// a whole number or a decimal within its range, a text within its field, an IPv4 address
// (a loopback one where the model binds it). A bad value
// throws std::invalid_argument naming the model and the key, which `run`
// turns into a usage error. Pure functions, callable from any thread.
#pragma once

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvo::sim {

inline long long optionNumber(std::string_view model, std::string_view key, std::string_view text, long long lo,
                              long long hi) {
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || v < lo || v > hi)
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " needs a whole number from " +
                                std::to_string(lo) + " to " + std::to_string(hi) + ", got '" + std::string(text) +
                                "'");
  return v;
}

inline double optionDecimal(std::string_view model, std::string_view key, std::string_view text, double lo,
                            double hi) {
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !(v >= lo && v <= hi))
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " needs a number from " +
                                std::to_string(lo) + " to " + std::to_string(hi) + ", got '" + std::string(text) +
                                "'");
  return v;
}

inline std::string optionText(std::string_view model, std::string_view key, std::string_view value,
                              std::size_t width) {
  if (value.size() > width)
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " holds " + std::to_string(width) +
                                " characters");
  return std::string(value);
}

inline std::array<std::uint8_t, 4> optionIpv4(std::string_view model, std::string_view key, std::string_view value) {
  std::array<std::uint8_t, 4> a{};
  if (::inet_pton(AF_INET, std::string(value).c_str(), a.data()) != 1)
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " needs A.B.C.D");
  return a;
}

// An address the model binds: empty (none) or within 127.0.0.0/8.
inline std::string optionLoopback(std::string_view model, std::string_view key, std::string_view value) {
  if (!value.empty() && optionIpv4(model, key, value)[0] != 127)
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " takes a 127.0.0.0/8 address");
  return std::string(value);
}

}  // namespace kvo::sim
