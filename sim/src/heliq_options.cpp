// The settings of the Heliq model (`instrument-sim run heliq --set KEY=VALUE`)
// and its action-log line.
#include <cmath>
#include <stdexcept>

#include "kvo/sim/discovery.h"
#include "kvo/sim/heliq_model.h"
#include "kvo/sim/option_values.h"

namespace kvo::sim {

namespace {

// These three wrappers fix the model name, so each setting below states only its key, its text and
// its bounds.
long long number(std::string_view key, std::string_view text, long long lo, long long hi) {
  return optionNumber("heliq", key, text, lo, hi);
}

std::string text(std::string_view key, std::string_view value, std::size_t width) {
  return optionText("heliq", key, value, width);
}

double decimal(std::string_view key, std::string_view text, double lo, double hi) {
  return optionDecimal("heliq", key, text, lo, hi);
}

// A temperature setting in °C, kept in hundredths as the wire carries it.
std::int16_t hundredths(std::string_view key, std::string_view value) {
  // Rounds instead of cutting off, because a decimal times 100 can land just below the whole
  // number: 0.29 * 100 is 28.999999999999996 in a double, and must give 29. The bounds become
  // -10000 and 30000, which fit the 16 bits.
  return static_cast<std::int16_t>(std::lround(decimal(key, value, -100.0, 300.0) * 100));
}

std::chrono::milliseconds duration(std::string_view key, std::string_view value) {
  // The upper bound of 86,400,000 ms is one day; 0 is accepted.
  return std::chrono::milliseconds(number(key, value, 0, 86'400'000));
}


}  // namespace

heliq::Options::Options() {
  identity = {"HELIQ THERMOSTAT", "HQ20", "HEL00001", 315, 2016, 1, 1, "Column thermostat", ""};
  faultError = 20;
}

// Offers the key to the shared settings first, then to the Heliq's own, and leaves the rest to
// Model::setOption. The Heliq's own values are stored only after they parse, so a throw there
// keeps the old value.
void HeliqModel::setOption(std::string_view key, std::string_view value) {
  heliq::Options& o = options_;
  if (o.take("heliq", key, value)) {
    // identity, alarms, logs, boards, Ethernet: as every sync-word instrument's
  } else if (key == "min-temp" || key == "max-temp") {
    const std::int16_t t = hundredths(key, value);
    // The new limit is compared with the other one as it stands now, so the order of two settings
    // matters. To move from 4 and 80 to 90 and 100, max-temp has to come first, since a min-temp
    // of 90 would lie above 80. Equal limits pass.
    if (key == "min-temp" ? t > o.maxTemp : t < o.minTemp)
      throw std::invalid_argument("heliq: min-temp must not lie above max-temp");
    (key == "min-temp" ? o.minTemp : o.maxTemp) = t;
  } else if (key == "set-temp") {
    o.setTemp = hundredths(key, value);
  } else if (key == "ambient") {
    o.ambient = decimal(key, value, -50.0, 100.0);
  } else if (key == "rate") {
    o.rate = decimal(key, value, 0.0, 100.0);
  } else if (key == "drift") {
    o.drift = decimal(key, value, 0.0, 100.0);
  } else if (key == "ripple") {
    o.ripple = decimal(key, value, 0.0, 10.0);
  } else if (key == "ripple-ms") {
    o.ripplePeriod = duration(key, value);
  } else if (key == "freeze-after-ms") {
    o.freezeAfter = duration(key, value);
  } else if (key == "startup-ms") {
    o.startup = duration(key, value);
  } else if (key == "preop-ms") {
    o.preOperational = duration(key, value);
  } else if (key == "discovery") {
    o.discoveryAddress = optionLoopback("heliq", key, value);
  } else if (key == "discovery-port") {
    o.discoveryPort = static_cast<std::uint16_t>(number(key, value, 0, 65535));
  } else if (key == "discovery-name") {
    o.discoveryName = text(key, value, 15);
  } else if (key == "discovery-fault") {
    // The name is checked here but kept as text, so a bad one fails at the setting and not when a
    // reply is made.
    if (!xportReplyFaultFromName(value))
      throw std::invalid_argument("heliq: unknown discovery-fault '" + std::string(value) + "'");
    o.discoveryFault = std::string(value);
  } else if (key == "action-log") {
    o.actionLogPath = std::string(value);
    return;  // where the log goes changes nothing of the thermostat
  } else {
    Model::setOption(key, value);
  }
  // The Ethernet module answers apart from the thermostat's power cycle.
  updateDiscovery();
  if (key.starts_with("discovery")) return;
  // Whatever else changed, shared settings included, the thermostat starts again with it.
  powerOn(Clock::now());
}

// Time in seconds, then a word and its value: a set temperature of 40 at 12.5 s reads "12.500 set
// 40.00". No line end is added.
std::string heliq::actionLine(const Action& a) {
  std::string line;
  appendFixed(line, a.seconds, 3);
  auto bytes = [&] {
    // to_string takes the byte as an int, so 0x1F is written as 31 and not as a character.
    for (std::uint8_t b : a.bytes) line += " " + std::to_string(b);
  };
  switch (a.kind) {
    case Action::Kind::SetTemperature:
      line += " set ";
      appendFixed(line, a.value, 2);
      break;
    case Action::Kind::Tolerance:
      line += " tolerance ";
      appendFixed(line, a.value, 2);
      break;
    case Action::Kind::HeatOn: line += " heat on"; break;
    case Action::Kind::HeatOff: line += " heat off"; break;
    case Action::Kind::Output: line += a.value != 0 ? " output 1" : " output 0"; break;
    case Action::Kind::Panel:
      line += " panel";
      bytes();
      break;
    case Action::Kind::Io:
      line += " io";
      bytes();
      break;
  }
  return line;
}

}  // namespace kvo::sim
