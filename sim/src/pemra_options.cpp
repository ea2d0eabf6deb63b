// The settings of the Pemra model (`instrument-sim run pemra --set KEY=VALUE`).
#include <stdexcept>

#include "kvo/sim/discovery.h"
#include "kvo/sim/option_values.h"
#include "kvo/sim/pemra_model.h"

namespace kvo::sim {

namespace {

// Puts the model's name into the call once, so the keys below state just their limits. Where a
// result is cast to a narrower type, hi is chosen to fit it, as 0xFFFF for the 16-bit firmware.
long long number(std::string_view key, std::string_view text, long long lo, long long hi) {
  return optionNumber("pemra", key, text, lo, hi);
}

// width is the longest text the field takes: 16 for name and serial, 4 for model, 20 for aspec and
// uspec, 28 for discovery-name.
std::string text(std::string_view key, std::string_view value, std::size_t width) {
  return optionText("pemra", key, value, width);
}

}  // namespace

// Takes one key per call, stores it in options_ and then powers the collector on again, so that it
// starts with the new value. Keys that must act on a running collector return before that. The
// keys error and warning add to their lists with each call instead of replacing the last value.
void PemraModel::setOption(std::string_view key, std::string_view value) {
  pemra::Options& o = options_;
  auto ms = [&](std::chrono::milliseconds& out) { out = std::chrono::milliseconds(number(key, value, 0, 600'000)); };
  auto count = [&](long long hi) { return static_cast<unsigned>(number(key, value, 0, hi)); };
  // A rack position takes the host's rack type: 0 none, n the collector's standard type n - 1.
  auto rack = [&] {
    // With the four standard racks the limit is 4: the value 3 is stored as 2, the index of RK40,
    // and 0 is stored as kNoRack.
    const long long type = number(key, value, 0, static_cast<long long>(pemra::standardRacks().size()));
    return static_cast<std::uint8_t>(type == 0 ? pemra::kNoRack : type - 1);
  };
  if (key == "name") o.identity.name = text(key, value, 16);
  else if (key == "model") o.identity.model = text(key, value, 4);
  else if (key == "serial") o.identity.serial = text(key, value, 16);
  else if (key == "aspec") o.identity.aspec = text(key, value, 20);
  else if (key == "uspec") o.identity.uspec = text(key, value, 20);
  else if (key == "firmware") o.identity.firmware = static_cast<std::uint16_t>(number(key, value, 0, 0xFFFF));
  else if (key == "standard-racks")
    o.standardRacks = static_cast<int>(number(key, value, 0, static_cast<long long>(pemra::standardRacks().size())));
  else if (key == "user-racks")
    o.userRacks = static_cast<int>(number(key, value, 0, static_cast<long long>(pemra::userRacks().size())));
  else if (key == "rack-a") o.racks[0] = rack();
  else if (key == "rack-b") o.racks[1] = rack();
  else if (key == "refuse" || key == "refuse-from" || key == "refuse-every") {
    // The refuse keys work together: refuse names the one command concerned, and a later refuse
    // replaces it. The two counts start at 1, so 0 is outside their limits.
    if (key == "refuse-from") o.refuseFrom = static_cast<unsigned>(number(key, value, 1, 1'000'000));
    else if (key == "refuse-every") o.refuseEvery = static_cast<unsigned>(number(key, value, 1, 1'000'000));
    else if (value == "move") o.refuseCode = pemra::kMoveToTube;
    else if (value == "valve") o.refuseCode = pemra::kSetValve;
    else if (value == "start") o.refuseCode = pemra::kStartRun;
    else if (value == "stop") o.refuseCode = pemra::kStopRun;
    else throw std::invalid_argument("pemra: refuse takes move, valve, start or stop, not " + std::string(value));
    return;  // a running collector starts refusing: nothing else of it changes
  } else if (key == "mode") o.mode = static_cast<std::uint8_t>(number(key, value, 0, pemra::kRemoteMode));
  else if (key == "move-ms") ms(o.moveTime);
  else if (key == "valve-ms") ms(o.valveTime);
  else if (key == "mode-ms") ms(o.modeTime);
  else if (key == "rack-ms") ms(o.rackTime);
  else if (key == "run-ms") ms(o.runTime);
  else if (key == "error") o.errors.push_back(static_cast<int>(number(key, value, 0, 63)));
  else if (key == "warning") o.warnings.push_back(static_cast<int>(number(key, value, 0, 63)));
  else if (key == "fault-error") o.faultError = static_cast<int>(number(key, value, 0, 63));
  else if (key == "error-log") o.errorLogEntries = count(60000);
  else if (key == "event-log") o.eventLogEntries = count(60000);
  else if (key == "error-log-chunk") o.errorLogChunk = count(100);
  else if (key == "event-log-chunk") o.eventLogChunk = count(32);
  else if (key == "boards") o.boards = static_cast<int>(number(key, value, 0, 4));
  else if (key == "ip") o.ip = optionIpv4("pemra", key, value);
  else if (key == "discovery") o.discoveryAddress = optionLoopback("pemra", key, value);
  else if (key == "discovery-port") o.discoveryPort = static_cast<std::uint16_t>(number(key, value, 0, 65535));
  else if (key == "discovery-name") o.discoveryName = text(key, value, 28);
  else if (key == "discovery-fault") {
    // The name is checked before it is stored, so an unknown one throws and leaves the previous
    // fault in place.
    if (!xportReplyFaultFromName(value))
      throw std::invalid_argument("pemra: unknown discovery-fault '" + std::string(value) + "'");
    o.discoveryFault = std::string(value);
  } else if (key == "action-log") {
    o.actionLogPath = std::string(value);
    return;  // where the log goes changes nothing of the collector
  } else if (key == "state") {
    // The state is forced on the collector as it runs. Going on to powerOn would start it afresh
    // straight after.
    forceState(static_cast<std::uint8_t>(number(key, value, 0, 255)));
    return;
  } else {
    // Keys not listed here belong to the base class. Whatever it accepts without throwing still
    // runs on to the steps below.
    Model::setOption(key, value);
  }
  // The XPort answers apart from the collector's power cycle.
  if (key.starts_with("discovery") || key == "serial") {
    // The serial is in this test because a change of it must reach the XPort as well as the
    // collector. It therefore goes on to powerOn, while the discovery keys stop here.
    updateXPort();
    if (key != "serial") return;
  }
  powerOn(Clock::now());
}

}  // namespace kvo::sim
