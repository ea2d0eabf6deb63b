// The Ulvo instrument's fixed records and its signals: pure builders that
// the model answers with and tests compare against.
#include <cmath>
#include <stdexcept>

#include "kvo/sim/tavra_signals.h"
#include "kvo/sim/ulvo_model.h"

namespace kvo::sim::ulvo {

std::size_t methodItemSize(std::uint16_t readCode) {
  switch (readCode) {
    case kReadItemDetector: return 10;
    case kReadItemLamps:
    case kReadItemFans:
    case kReadItemInOut: return 8;
    case kReadItemDisplay:
    case kReadItemAnalog: return 4;
    default: throw std::invalid_argument("no Ulvo method item has read code " + std::to_string(readCode));
  }
}

Bytes defaultMethodItem(std::uint16_t readCode) {
  Bytes b(methodItemSize(readCode), 0);
  switch (readCode) {
    case kReadItemDetector:
      put16(b, 0, 1000);  // time constant 1 s in ms
      b[2] = 10;          // 10 Hz
      put16(b, 6, 1000);  // thresholds A and B, mAU
      put16(b, 8, 2000);
      break;
    case kReadItemLamps:
      put16(b, 0, 10);  // preheat, s
      b[2] = 1;         // lamp preset D2, counted from 1
      break;
    case kReadItemDisplay:
      b[0] = 4;  // brightness 37.5 %, counted from 1
      b[1] = 2;  // mAU zero suppressed
      b[2] = 3;
      break;
    case kReadItemFans:
      put16(b, 0, 12000);  // fan voltage, mV
      put16(b, 2, 4000);   // fan speed, RPM
      put16(b, 4, 400);    // illuminator 40.0 degrees
      b[6] = 2;            // constant speed
      break;
    case kReadItemAnalog:
      b[1] = 6;  // ratio "---"
      break;
    case kReadItemInOut:
      b[0] = 15;  // beep on every event
      b[1] = 1;   // leakage as warning
      b[7] = 1;   // output remote
      break;
  }
  return b;
}

Bytes identificationPayload(const Identity& id) {
  Bytes p(kIdentificationSize, 0);
  putText(p, 0, 16, id.name);
  putText(p, 16, 4, id.model);
  putText(p, 20, 16, id.serial);
  put16(p, 36, id.firmware);
  put16(p, 38, id.firmwareYear);
  p[40] = id.firmwareMonth;
  p[41] = id.firmwareDay;
  return p;
}

Bytes hardwarePayload(const Options& o) {
  Bytes p(kHardwareSize, 0);
  put16(p, 0, o.minWavelength);
  put16(p, 2, o.maxWavelength);
  p[28] = p[29] = p[30] = 1;  // grey, white and yellow filters
  p[31] = o.wLamp ? 1 : 0;
  p[32] = o.leakSensor ? 1 : 0;
  p[33] = 0;  // no cell temperature regulation
  p[34] = o.xport ? 1 : 0;
  for (std::size_t k = 35; k <= 39; ++k) p[k] = 1;  // display, motors, grating, signal processing kinds
  return p;
}

Bytes boardPayload(int index, const Identity& id) {
  static constexpr const char* kNames[] = {"MAIN", "DISPLAY", "POWER", "XPORT"};
  Bytes p(kBoardSize, 0);
  putText(p, 0, 16, kNames[index & 3]);
  putText(p, 16, 28, id.serial + "-B" + std::to_string(index));
  // Firmware and hardware words of the boards are least significant byte first.
  const std::uint16_t fw = static_cast<std::uint16_t>(id.firmware + index);
  const std::uint16_t hw = static_cast<std::uint16_t>(0x0A10 + index);
  p[44] = static_cast<std::uint8_t>(fw);
  p[45] = static_cast<std::uint8_t>(fw >> 8);
  p[50] = static_cast<std::uint8_t>(hw);
  p[51] = static_cast<std::uint8_t>(hw >> 8);
  return p;
}

Bytes ethernetPayload(const Options& o) {
  Bytes p(kEthernetSize, 0);
  p[0] = 1;  // link up
  p[2] = 0;  // static address
  for (int k = 0; k < 4; ++k) {
    p[4 + k] = o.ip[k];
    p[8 + k] = k < 3 ? 255 : 0;
    p[12 + k] = k < 3 ? o.ip[k] : 1;
  }
  putText(p, 16, 18, "00-20-4A-5C-00-01");
  return p;
}

Bytes servicePayload(std::uint16_t code, std::uint32_t d2Seconds, std::uint32_t wSeconds) {
  Bytes p;
  switch (code) {
    case kServicePower: {
      static constexpr std::int16_t kWords[14] = {2400, 1500, -1500, 500, 330, 1200, -1200, 2800, 500, 42, 1200, 310,
                                                   1150, 85};
      p.assign(28, 0);
      for (int k = 0; k < 14; ++k) put16(p, 2 * k, static_cast<std::uint16_t>(kWords[k]));
      break;
    }
    case kServiceMotors:
      p.assign(40, 0);
      put32(p, 0, 120);
      put32(p, 4, 15200);
      put32(p, 8, 40312);
      put32(p, 12, 55010);
      put16(p, 16, 12);
      put16(p, 18, 61000);
      put16(p, 20, 30500);
      put16(p, 22, 21000);
      putF32(p, 24, 0.125f);
      putF32(p, 28, 0.5f);
      putF32(p, 32, 486.25f);
      putF32(p, 36, 656.5f);
      break;
    case kServiceOptics:
      p.assign(16, 0);
      put32(p, 0, 1024);
      put32(p, 4, 40312);
      p[8] = 0x01;  // filter motor stopped
      p[9] = 0x00;  // wavelength motor running
      put16(p, 10, 350);
      p[12] = 0;
      p[13] = 2;
      p[14] = 0;
      break;
    case kServiceLamps:
      p.assign(72, 0);
      putText(p, 0, 20, "D2 L2D2-30W");
      putText(p, 20, 20, "W 12V-20W");
      putText(p, 40, 16, "D2-77120");
      put32(p, 56, d2Seconds + 36000);  // the lamp chip counted before this instrument
      put32(p, 60, d2Seconds);
      put32(p, 64, wSeconds);
      p[68] = 1;
      break;
    case kServiceCooling:
      p.assign(6, 0);
      put16(p, 0, 385);
      put16(p, 2, 4010);
      put16(p, 4, 3990);
      break;
    case kServiceExAnal:
      p.assign(16, 0);
      put32(p, 0, 812345);
      put32(p, 4, 790123);
      p[8] = 3;
      p[9] = 3;
      p[10] = 1;
      p[11] = 2;
      p[12] = 0x5A;
      p[13] = 0x10;  // gain x3
      break;
    case kServiceAutozero:
      p.assign(28, 0);
      putF32(p, 0, 1.25f);
      putF32(p, 4, 1.5f);
      put32(p, 8, 1200);
      put32(p, 12, 1180);
      put32(p, 16, 812000);
      put32(p, 20, 790000);
      putF32(p, 24, 0.0125f);
      break;
    case kServiceCell:
      p.assign(8, 0);
      p[0] = 3;  // AC10
      break;
    default: throw std::invalid_argument("no Ulvo service block has code " + std::to_string(code));
  }
  return p;
}

float pointValue(double nm, double seconds) { return static_cast<float>(tavra::absorbanceAu(nm, seconds)); }

float scanValue(std::uint16_t kind, int channel, double nm) {
  if (kind == kEnergyScan) {
    // Deuterium continuum peaking in the UV with the tungsten lamp's rise
    // towards the visible; the sample beam carries 80 % of the reference.
    const double d2 = 3000.0 * std::exp(-std::pow((nm - 250.0) / 60.0, 2.0));
    const double w = 1500.0 * std::exp(-std::pow((nm - 650.0) / 150.0, 2.0));
    const double reference = 200.0 + d2 + w;
    return static_cast<float>(channel == 0 ? reference : 0.8 * reference);
  }
  // Intensity: the reference is the 100 % line, the sample what the solvent lets through.
  return static_cast<float>(channel == 0 ? 100.0 : 100.0 * std::pow(10.0, -tavra::backgroundAu(nm)));
}

Bytes wordBoardPayload(int index, const Identity& id) {
  static constexpr const char* kNames[] = {"MAIN", "DISPLAY", "ETHERNET"};
  Bytes p(kBoardSize, 0);
  putText(p, 0, 15, kNames[index % 3]);
  putText(p, 16, 27, id.serial + "-B" + std::to_string(index));
  // Unlike the detector's boards, these words are big-endian like every other field.
  put16(p, 44, static_cast<std::uint16_t>(id.firmware + index));
  put16(p, 46, static_cast<std::uint16_t>(7 + index));  // build number
  put16(p, 50, static_cast<std::uint16_t>(0x0B20 + index));
  return p;
}

}  // namespace kvo::sim::ulvo
