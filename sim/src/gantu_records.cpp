// The Gantu pump's fixed records, its firmware gates and the action-log
// line: pure builders that the model answers with and tests compare against.
#include <stdexcept>
#include <string>

#include "kvo/sim/gantu_model.h"

namespace kvo::sim::gantu {

using ulvo::put16;
using ulvo::put32;
using ulvo::putText;

// The old and new pump-settings codes change over at 148, the same limit at which
// pumpSettingsPayload switches layout, so the two must be changed together. A code with no case
// gets a default-constructed range.
FirmwareRange commandFirmware(std::uint16_t code) {
  switch (code) {
    case kReadPumpSettingsOld:
    case kReadPumpSettingsOld + 1: return {0, 148};
    case kReadPumpSettings:
    case kReadPumpSettings + 1: return {148};
    case kReadIoConfig:
    case kReadIoConfig + 1:
    case kReadPumpDiag:
    case kReadPartsInfo: return {216};
    case kReadValveMap:
    case kReadValveMap + 1: return {564};
    default: return {};
  }
}

// The gap is deliberate in the test: 559 gives true, 560 to 564 give false, and 565 and up give
// true.
bool supervisedRunKnown(std::uint16_t firmware) {
  return (firmware >= 515 && firmware <= 559) || firmware >= 565;
}

Bytes limitsPayload(const Limits& l) {
  Bytes p(kLimitsSize, 0);
  put32(p, 0, l.maxFlow);
  put32(p, 4, l.minPurgeFlow);
  put32(p, 8, l.maxPurgeFlow);
  const std::int16_t pressures[] = {l.maxPressure, l.minPurgePressure, l.maxPurgePressure, l.minCompPress,
                                    l.maxCompPress};
  // The array order is the wire order: k = 0 lands at byte 12 and k = 4 at byte 20, so the fields
  // end at byte 22.
  for (std::size_t k = 0; k < std::size(pressures); ++k) put16(p, 12 + 2 * k, static_cast<std::uint16_t>(pressures[k]));
  return p;
}

Bytes pumpSettingsPayload(const PumpSettings& s, std::uint16_t firmware) {
  if (firmware < 148) {
    // The old record has no place for the solvent limit, its use or automatic valve closing, so
    // those three are dropped.
    Bytes p(kPumpSettingsOldSize, 0);
    put16(p, 0, static_cast<std::uint16_t>(s.pulsation));
    p[2] = s.auxMode;
    p[3] = s.pressureUnit;
    p[4] = s.compensation;
    return p;
  }
  Bytes p(kPumpSettingsSize, 0);
  put16(p, 0, static_cast<std::uint16_t>(s.pulsation));
  // The solvent limit takes bytes 2 and 3, which moves the mode bytes to 8 and up; bytes 4 to 7
  // stay zero.
  put16(p, 2, s.solventLimit);
  p[8] = s.auxMode;
  p[9] = s.pressureUnit;
  p[10] = s.compensation;
  p[11] = s.solventLimitUse;
  p[12] = s.autoValveClosing ? 1 : 0;
  return p;
}

Bytes calibrationPayload(std::uint16_t code) {
  Bytes p;
  switch (code) {
    case kReadSensorCalibration:
      p.assign(4, 0);
      put16(p, 0, 12345);  // offset 12.345 mV
      put16(p, 2, 250);    // ratio 2.50 MPa/mV
      break;
    case kReadFlowRatio:
      p.assign(2, 0);
      // The cast keeps the two's complement pattern, so -15 travels as 65521.
      put16(p, 0, static_cast<std::uint16_t>(std::int16_t{-15}));  // -1.5 %
      break;
    case kReadGradientCalibration:
      p.assign(8, 0);
      put16(p, 0, 2276);   // 12.5 degrees (x 65536 / 360)
      put16(p, 2, 30311);  // 166.5 degrees
      put16(p, 4, 910);
      put16(p, 6, 1820);
      break;
    default: throw std::invalid_argument("no Gantu calibration record has code " + std::to_string(code));
  }
  return p;
}

// The remainder needs its leading zero: 1205 gives 12 and 5, written as 12.05, where without it
// the text would read 12.5.
std::string megapascalText(std::uint16_t hundredths) {
  return std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") + std::to_string(hundredths % 100);
}

// The line starts with the time and carries no line end. Flow, composition and run add values
// after their word.
std::string actionLine(const Action& a) {
  std::string line;
  appendFixed(line, a.seconds, 3);
  switch (a.kind) {
    case Action::Kind::Flow:
      line += " flow ";
      appendFixed(line, a.flow, 3);
      break;
    case Action::Kind::Composition:
      line += " composition";
      for (double share : a.shares) {
        line += ' ';
        appendFixed(line, share, 1);
      }
      break;
    case Action::Kind::Run: line += " run " + std::to_string(a.code); break;
    case Action::Kind::Stop: line += " stop"; break;
    case Action::Kind::PurgeOn: line += " purge on"; break;
    case Action::Kind::PurgeOff: line += " purge off"; break;
  }
  return line;
}

}  // namespace kvo::sim::gantu
