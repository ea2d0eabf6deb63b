// The Pemra collector's fixed calibration and motion blocks: a pure builder
// that the model answers with and tests compare against.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "kvo/sim/pemra_model.h"

namespace kvo::sim::pemra {

using ulvo::put32;
using ulvo::putF32;

// Builds the block for one read code: two 4-byte values, or a single one for the rack gap. An
// unknown code throws instead of giving an empty block.
Bytes informationPayload(std::uint16_t code) {
  auto pair = [](auto a, auto b) {
    Bytes p(8, 0);
    // The argument's type picks the encoding, so the f suffix below matters: a plain 12.5 is a
    // double and would lose its fraction in the integer branch.
    if constexpr (std::is_same_v<decltype(a), float>) {
      putF32(p, 0, a);
      putF32(p, 4, b);
    } else {
      // The cast keeps the two's complement bits of a negative position: -120 goes out as
      // 0xFFFFFF88.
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
