// The settings of the Gantu model (`instrument-sim run gantu --set KEY=VALUE`).
#include <stdexcept>

#include "kvo/sim/discovery.h"
#include "kvo/sim/gantu_model.h"
#include "kvo/sim/option_values.h"

namespace kvo::sim {

namespace {

long long number(std::string_view key, std::string_view text, long long lo, long long hi) {
  return optionNumber("gantu", key, text, lo, hi);
}

std::string text(std::string_view key, std::string_view value, std::size_t width) {
  return optionText("gantu", key, value, width);
}

double decimal(std::string_view key, std::string_view text, double lo, double hi) {
  return optionDecimal("gantu", key, text, lo, hi);
}

}  // namespace

gantu::Options::Options() {
  identity = {"GANTU LC PUMP", "GQ40", "GAN00001", 570, 2021, 3, 15, "Quaternary pump", ""};
  faultError = 25;
  errorLogChunk = 10;
}

void GantuModel::setOption(std::string_view key, std::string_view value) {
  gantu::Options& o = options_;
  // The range check comes before the cast, so a port keeps its full value in 16 bits. Being a
  // lambda, it reads the value as a number only in the branches that call it.
  auto port = [&] { return static_cast<std::uint16_t>(number(key, value, 0, 65535)); };
  // Shared keys are tried first, so a key that take accepts never reaches the branches below, but
  // it still goes through the discovery update and restart at the end.
  if (o.take("gantu", key, value)) {
    // identity, alarms, logs, boards, Ethernet: as every sync-word instrument's
  } else if (key == "column") {
    o.column = decimal(key, value, 0.0, 1000.0);
  } else if (key == "pressure-ms") {
    o.pressureLag = std::chrono::milliseconds(number(key, value, 0, 600'000));
  } else if (key == "overpressure-after-ms") {
    o.overpressureAfter = std::chrono::milliseconds(number(key, value, 0, 86'400'000));
  } else if (key == "max-pressure") {
    // 32767 is the largest value a signed 16-bit word holds, so the cast cannot wrap.
    o.limits.maxPressure = static_cast<std::int16_t>(number(key, value, 100, 32767));
  } else if (key == "valves") {
    o.valves = static_cast<int>(number(key, value, 1, 6));
  } else if (key == "discovery") {
    o.discoveryAddress = optionLoopback("gantu", key, value);
  } else if (key == "lan") {
    if (value != "dalve" && value != "xport" && value != "both")
      throw std::invalid_argument("gantu: lan takes dalve, xport or both");
    o.lan = std::string(value);
  } else if (key == "dalve-port") {
    o.dalvePort = port();
  } else if (key == "xport-port") {
    o.xportPort = port();
  } else if (key == "discovery-name") {
    o.discoveryName = text(key, value, 15);
  } else if (key == "discovery-fault") {
    // The name is checked before it is stored, so an unknown one throws and leaves the earlier
    // setting, the module and the pump's state as they were.
    if (!xportReplyFaultFromName(value))
      throw std::invalid_argument("gantu: unknown discovery-fault '" + std::string(value) + "'");
    o.discoveryFault = std::string(value);
  } else if (key == "dalve-fault") {
    if (!discoveryReplyFaultFromName(value))
      throw std::invalid_argument("gantu: unknown dalve-fault '" + std::string(value) + "'");
    o.dalveFault = std::string(value);
  } else if (key == "action-log") {
    o.actionLogPath = std::string(value);
    return;  // where the log goes changes nothing of the pump
  } else {
    Model::setOption(key, value);
  }
  // The Ethernet module answers apart from the pump's power cycle.
  updateDiscovery();
  // These keys concern the network side alone, so the pump keeps its running state. The suffix
  // test covers dalve-port and xport-port, and the prefix test covers discovery-name and
  // discovery-fault.
  if (key == "discovery" || key == "lan" || key.ends_with("-port") || key.starts_with("discovery-") ||
      key == "dalve-fault")
    return;
  // Any other key, such as valves, restarts the pump from now.
  powerOn(Clock::now());
}

}  // namespace kvo::sim
