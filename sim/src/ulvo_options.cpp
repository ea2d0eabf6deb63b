// The settings of the Ulvo model (`instrument-sim run ulvo --set KEY=VALUE`).
#include <stdexcept>

#include "kvo/sim/discovery.h"
#include "kvo/sim/option_values.h"
#include "kvo/sim/ulvo_model.h"

namespace kvo::sim {

namespace {

// Callers pass limits that fit what they cast to or shift by, such as 0xFFFF for a 16-bit field
// and 63 for an error bit.
long long number(std::string_view key, std::string_view text, long long lo, long long hi) {
  return optionNumber("ulvo", key, text, lo, hi);
}

// The widths follow the payload fields: aspec and uspec get 20, the size readASpec() and
// readUSpec() send.
std::string text(std::string_view key, std::string_view value, std::size_t width) {
  return optionText("ulvo", key, value, width);
}

}  // namespace

// Changes one setting in options_ and then, for most keys, switches the instrument on afresh,
// which discards written method items, logs, lamp times and buffered points. A value refused with
// an exception gets no further than its own branch, so the running instrument keeps its state.
void UlvoModel::setOption(std::string_view key, std::string_view value) {
  ulvo::Options& o = options_;
  // Durations go up to one hour.
  auto ms = [&](std::chrono::milliseconds& out) { out = std::chrono::milliseconds(number(key, value, 0, 3'600'000)); };
  auto flag = [&] { return number(key, value, 0, 1) != 0; };
  auto count = [&](long long hi) { return static_cast<unsigned>(number(key, value, 0, hi)); };
  // Each wavelength limit is checked against the other as it stands, so the order of settings
  // counts: to go from 200-400 nm to 500-700 nm, set max-wl first, since 500 lies above the old
  // maximum. The keys error and warning add to their lists, so repeating one sets several bits.
  if (key == "name") o.identity.name = text(key, value, 16);
  else if (key == "model") o.identity.model = text(key, value, 4);
  else if (key == "serial") o.identity.serial = text(key, value, 16);
  else if (key == "aspec") o.identity.aspec = text(key, value, 20);
  else if (key == "uspec") o.identity.uspec = text(key, value, 20);
  else if (key == "firmware") o.identity.firmware = static_cast<std::uint16_t>(number(key, value, 0, 0xFFFF));
  else if (key == "min-wl") o.minWavelength = static_cast<std::uint16_t>(number(key, value, 100, o.maxWavelength));
  else if (key == "max-wl") o.maxWavelength = static_cast<std::uint16_t>(number(key, value, o.minWavelength, 1100));
  else if (key == "w-lamp") o.wLamp = flag();
  else if (key == "leak-sensor") o.leakSensor = flag();
  else if (key == "xport") o.xport = flag();
  else if (key == "boards") o.boards = static_cast<int>(number(key, value, 0, 4));
  else if (key == "startup-ms") ms(o.startup);
  else if (key == "calibrate-ms") ms(o.calibrate);
  else if (key == "lamp-init-ms") ms(o.lampInit);
  else if (key == "lamp-off-ms") ms(o.lampOff);
  else if (key == "preheat-ms") ms(o.preheat);
  else if (key == "autozero-ms") ms(o.autozero);
  else if (key == "wavelength-ms") ms(o.setWavelength);
  else if (key == "scan-ms") ms(o.scan);
  else if (key == "error-after-ms") ms(o.errorDelay);
  else if (key == "lamps") {
    // Bit 0 is the D2 lamp and bit 1 the W lamp, as powerOn() tests them. Without a fitted W lamp,
    // w leaves both dark and both lights D2 alone.
    if (value == "off") o.powerOnLamps = 0;
    else if (value == "d2") o.powerOnLamps = 1;
    else if (value == "w") o.powerOnLamps = 2;
    else if (value == "both") o.powerOnLamps = 3;
    else throw std::invalid_argument("ulvo: lamps is off, d2, w or both");
  } else if (key == "error") o.errors.push_back(static_cast<int>(number(key, value, 0, 63)));
  else if (key == "warning") o.warnings.push_back(static_cast<int>(number(key, value, 0, 63)));
  else if (key == "fault-error") o.faultError = static_cast<int>(number(key, value, 0, 63));
  else if (key == "error-log") o.errorLogEntries = count(60000);
  else if (key == "event-log") o.eventLogEntries = count(60000);
  else if (key == "error-log-chunk") o.errorLogChunk = count(ulvo::kMaxErrorRecords);
  else if (key == "event-log-chunk") o.eventLogChunk = count(ulvo::kMaxEventRecords);
  else if (key == "buffer-points") o.bufferPoints = static_cast<std::size_t>(number(key, value, 1, 1'000'000));
  else if (key == "special-every") o.specialEvery = count(1'000'000);
  else if (key == "sequence-jump") o.sequenceJump = static_cast<std::uint16_t>(number(key, value, 0, 0x7FFF));
  else if (key == "points-per-period") o.pointsPerPeriod = static_cast<unsigned>(number(key, value, 1, 100));
  else if (key == "ip") o.ip = optionIpv4("ulvo", key, value);
  else if (key == "discovery") o.discoveryAddress = optionLoopback("ulvo", key, value);
  else if (key == "discovery-port") o.discoveryPort = static_cast<std::uint16_t>(number(key, value, 0, 65535));
  else if (key == "discovery-name") o.discoveryName = text(key, value, 28);
  else if (key == "discovery-fault") {
    // Checked before it is stored, because updateDiscovery() would take an unknown name for no
    // fault.
    if (!xportReplyFaultFromName(value)) throw std::invalid_argument("ulvo: unknown discovery-fault");
    o.discoveryFault = std::string(value);
  }
  else if (key == "state") {
    // Returns without a power cycle, so items, logs and points survive a forced state.
    forceState(static_cast<std::uint8_t>(number(key, value, 1, 18)));
    return;
  } else {
    // A key that the base class accepts also leads to the power cycle below.
    Model::setOption(key, value);
  }
  // The XPort answers apart from the instrument's power cycle.
  if (key.starts_with("discovery") || key == "serial" || key == "xport") updateDiscovery();
  // The keys serial and xport do not stop here: they renew discovery and restart the instrument as
  // well.
  if (key.starts_with("discovery")) return;
  // Times later passed to the model must come from this same clock. Startup and calibration count
  // from the last setting that gets here, not from the first.
  powerOn(Clock::now());
}

}  // namespace kvo::sim
