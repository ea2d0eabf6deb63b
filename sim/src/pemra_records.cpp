// The Pemra collector's fixed records: its rack types and the calibration
// and motion blocks. Pure builders that the model answers with and tests
// compare against.
#include <stdexcept>
#include <string>

#include "kvo/sim/pemra_model.h"

namespace kvo::sim::pemra {

using ulvo::put16;
using ulvo::put32;
using ulvo::putF32;

std::vector<RackDefinition> standardRacks() {
  RackDefinition funnels{"FUN12", false, 0, 0, 0, 0, 0, {}};
  // Twelve funnels in two staggered rows, each 50 ml and 60 mm high.
  for (std::uint16_t i = 0; i < 12; ++i)
    funnels.positions.push_back({static_cast<std::uint16_t>(100 + 200 * (i % 6) + 100 * (i / 6)),
                                 static_cast<std::uint16_t>(150 + 300 * (i / 6)), 500, 600});
  return {
      {"RK8", true, 6, 8, 150, 80, 1000, {}},
      {"RK21", true, 6, 6, 180, 210, 1000, {}},
      {"RK40", true, 4, 6, 250, 400, 1200, {}},
      funnels,
  };
}

std::vector<RackDefinition> userRacks() {
  RackDefinition vials{"VIAL5", false, 0, 0, 0, 0, 0, {}};
  for (std::uint16_t i = 0; i < 5; ++i)
    vials.positions.push_back({static_cast<std::uint16_t>(120 + 240 * i), 200, 20, 320});
  return {vials};
}

Bytes rackDefinitionPayload(const RackDefinition* rack) {
  if (!rack) return Bytes(kRackHeaderSize, 0);
  Bytes p(kRackHeaderSize + (rack->grid ? 16 : 8 * rack->positions.size()), 0);
  put16(p, 0, 0x0101);  // definition version, not read by hosts
  p[2] = rack->grid ? 0 : 1;
  p[3] = 1;
  ulvo::putText(p, 28, 11, rack->name);  // keeps the terminating zero
  if (rack->grid) {
    put16(p, 40, rack->pitch);  // pitch x and y, first tube's offset x and y
    put16(p, 42, rack->pitch);
    put16(p, 44, rack->pitch / 2);
    put16(p, 46, rack->pitch / 2);
    p[48] = rack->columns;
    p[49] = rack->rows;
    put16(p, 50, rack->volume);
    put16(p, 52, rack->height);
  } else {
    for (std::size_t i = 0; i < rack->positions.size(); ++i) {
      const auto& pos = rack->positions[i];
      put16(p, 40 + 8 * i, pos.x);
      put16(p, 42 + 8 * i, pos.y);
      put16(p, 44 + 8 * i, pos.volume);
      put16(p, 46 + 8 * i, pos.height);
    }
  }
  return p;
}

Bytes informationPayload(std::uint16_t code) {
  auto pair = [](auto a, auto b) {
    Bytes p(8, 0);
    if constexpr (std::is_same_v<decltype(a), float>) {
      putF32(p, 0, a);
      putF32(p, 4, b);
    } else {
      put32(p, 0, static_cast<std::uint32_t>(a));
      put32(p, 4, static_cast<std::uint32_t>(b));
    }
    return p;
  };
  switch (code) {
    case kReadMinPosition: return pair(std::int32_t{-120}, std::int32_t{-80});
    case kReadMaxPosition: return pair(std::int32_t{126000}, std::int32_t{84000});
    case kReadReference: return pair(12.5f, 8.25f);
    case kReadHome: return pair(0.0f, 0.0f);
    case kReadRackGap: {
      Bytes p(4, 0);
      putF32(p, 0, 150.0f);
      return p;
    }
    case kReadStepsPerMm: return pair(420.0f, 420.0f);
    case kReadMinSpeed: return pair(5.0f, 5.0f);
    case kReadMaxSpeed: return pair(250.0f, 180.0f);
    case kReadAcceleration: return pair(1200.0f, 900.0f);
    case kReadDeceleration: return pair(1500.0f, 1000.0f);
    default: throw std::invalid_argument("no Pemra information block has code " + std::to_string(code));
  }
}

}  // namespace kvo::sim::pemra
