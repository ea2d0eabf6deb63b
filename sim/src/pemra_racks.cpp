// The Pemra collector's racks: the rack types it knows (pure builders that
// the model answers with and tests compare against), the installed racks,
// tube numbering and the needle's position over a tube.
#include <cstdlib>

#include "kvo/sim/pemra_model.h"

namespace kvo::sim {

using namespace pemra;
using ulvo::put16;
using ulvo::Refusal;

namespace pemra {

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

}  // namespace pemra

const RackDefinition* PemraModel::installed(int position) const {
  const std::uint8_t wire = racks_[position & 1];
  if (wire == kNoRack) return nullptr;
  if (wire < standard_.size()) return &standard_[wire];
  return nullptr;
}

std::size_t PemraModel::tubesIn(int position) const {
  const RackDefinition* rack = installed(position);
  return rack ? rack->tubes() : 0;
}

std::array<std::int32_t, 2> PemraModel::tubeXY(std::uint16_t tube) const {
  if (tube == 0 || tube > totalTubes()) return {0, 0};
  const int position = tube <= tubesIn(0) ? 0 : 1;
  const std::size_t index = tube - 1 - (position == 0 ? 0 : tubesIn(0));
  const RackDefinition& rack = *installed(position);
  // Rack B stands 150 mm to the right of rack A, whose corner is at 20 mm, 30 mm.
  const std::int32_t x0 = 200 + 1500 * position, y0 = 300;
  if (!rack.grid) return {x0 + rack.positions[index].x, y0 + rack.positions[index].y};
  const std::size_t column = index % rack.columns, row = index / rack.columns;
  return {x0 + static_cast<std::int32_t>(rack.pitch / 2 + column * rack.pitch),
          y0 + static_cast<std::int32_t>(rack.pitch / 2 + row * rack.pitch)};
}

PemraModel::Answer PemraModel::readRackCount(ByteView, Clock::time_point) {
  return ok(Bytes{static_cast<std::uint8_t>(options_.standardRacks), static_cast<std::uint8_t>(options_.userRacks)});
}

PemraModel::Answer PemraModel::readRackType(ByteView p, Clock::time_point) {
  const std::size_t index = p[0];
  const RackDefinition* rack = nullptr;
  if (index < static_cast<std::size_t>(options_.standardRacks)) rack = &standard_[index];
  else if (index >= kUserRackBase && index - kUserRackBase < static_cast<std::size_t>(options_.userRacks))
    rack = &user_[index - kUserRackBase];
  return ok(rackDefinitionPayload(rack));
}

PemraModel::Answer PemraModel::getRacks(ByteView, Clock::time_point) { return ok(Bytes{racks_[0], racks_[1], 0}); }

PemraModel::Answer PemraModel::setRacks(ByteView p, Clock::time_point now) {
  for (int i = 0; i < 2; ++i)
    if (p[i] != kNoRack && p[i] >= options_.standardRacks) return refused(Refusal::OutOfRange);
  if (busy(now)) return refused(Refusal::NotReady);
  // A rack change sends the needle home: the old tube numbers no longer hold.
  racks_ = {p[0], p[1]};
  if (tube_ != 0) {
    const auto xy = tubeXY(tube_);
    travelX_ += static_cast<std::uint64_t>(std::abs(xy[0]));
    travelY_ += static_cast<std::uint64_t>(std::abs(xy[1]));
  }
  tube_ = 0;
  occupy(options_.rackTime, now);
  logEvent(6, "Racks changed", now);
  return ok();
}

}  // namespace kvo::sim
