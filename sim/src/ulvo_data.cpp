// The Ulvo instrument's measuring side: the absorbance points it takes at the
// method's rate and hands out in data blocks, and its wavelength scan.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kvo/sim/ulvo_model.h"

namespace kvo::sim {

using namespace ulvo;

// Points per second: the rate byte of the detector item times the points per period, so rate 10
// with 2 points per period gives 20.
double UlvoModel::pace() const { return static_cast<double>(rate()) * options_.pointsPerPeriod; }

// Catches the signal up to now; refresh() calls it, so points come into being when a call brings
// the time. At 10 points a second, 0.25 s after rateSince_ with rateBase_ 0, due is floor(2.5) + 1
// = 3: points 0, 1 and 2, the first falling on rateSince_ itself.
void UlvoModel::acquire(Clock::time_point now) {
  const double r = pace();
  if (now < rateSince_ || r <= 0) return;
  const auto due = rateBase_ + static_cast<std::uint64_t>(std::floor(seconds(now - rateSince_) * r)) + 1;
  if (due <= pointsTaken_) return;
  // Points the buffer cannot keep are lost at once; their numbers stay used.
  if (due - pointsTaken_ > options_.bufferPoints) {
    // With room for 100 points, none taken and 250 due, 150 count as lost and the loop makes
    // numbers 150 to 249.
    pointsLost_ += due - pointsTaken_ - options_.bufferPoints;
    pointsTaken_ = due - options_.bufferPoints;
  }
  for (; pointsTaken_ < due; ++pointsTaken_) {
    const std::uint64_t k = pointsTaken_;
    // The signal's time runs on from rateSinceSeconds_, so a change of rate does not make it jump.
    float v = pointValue(wavelength_, rateSinceSeconds_ + static_cast<double>(k - rateBase_) / r);
    if (options_.specialEvery > 0 && (k + 1) % options_.specialEvery == 0) {
      static constexpr float kSpecials[] = {std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity()};
      // With specialEvery 5 the fifth point is NaN, the tenth +infinity, the fifteenth -infinity
      // and the twentieth NaN again.
      v = kSpecials[((k + 1) / options_.specialEvery - 1) % 3];
    }
    // The digital output and the status payload calculate with lastValue_, so it has to stay
    // finite.
    if (std::isfinite(v)) lastValue_ = v;
    buffer_.push_back({static_cast<std::uint16_t>(k), v});
  }
  while (buffer_.size() > options_.bufferPoints) {
    buffer_.pop_front();
    ++pointsLost_;
  }
}

UlvoModel::Answer UlvoModel::readData(ByteView p, Clock::time_point) {
  const std::size_t n = std::min({static_cast<std::size_t>(get16(p, 0)), kMaxDataPoints, buffer_.size()});
  Bytes out(8 + 4 * n, 0);
  // An empty block carries the number of the next point to be taken.
  put16(out, 0,
        static_cast<std::uint16_t>((n ? buffer_.front().sequence : static_cast<std::uint16_t>(pointsTaken_)) +
                                   sequenceOffset_));
  // The jump shows from the following block on: with a jump of 3, successive blocks that hold
  // points are off by 0, 3 and 6.
  if (n) sequenceOffset_ = static_cast<std::uint16_t>(sequenceOffset_ + options_.sequenceJump);
  out[2] = 6;
  out[3] = 4;
  put16(out, 4, static_cast<std::uint16_t>(n));
  put16(out, 6, 1);  // divisor
  for (std::size_t i = 0; i < n; ++i) {
    putF32(out, 8 + 4 * i, buffer_.front().value);
    buffer_.pop_front();
  }
  return ok(std::move(out));
}

UlvoModel::Answer UlvoModel::startScan(ByteView p, Clock::time_point now) {
  if (get16(p, 0) == 0) return refused(Refusal::OutOfRange);  // a block of kind 0 would read as no scan
  if (state_ != kReady) return refused(Refusal::NotReady);
  scanKind_ = get16(p, 0);
  scanStarted_ = true;
  scanUntil_ = now + options_.scan;
  // computeState() reads the three scan fields, so they must be set before this.
  state_ = computeState(now);
  logEvent(7, scanKind_ == kEnergyScan ? "Energy scan" : "Intensity scan", now);
  return ok();
}

UlvoModel::Answer UlvoModel::readScanStatus(ByteView, Clock::time_point now) {
  const bool done = scanStarted_ && now >= scanUntil_;
  const std::uint16_t points = static_cast<std::uint16_t>(options_.maxWavelength - options_.minWavelength + 1);
  Bytes p(12, 0);
  put16(p, 0, done ? 1 : 0);
  put16(p, 2, options_.minWavelength);
  put16(p, 4, options_.maxWavelength);
  put16(p, 6, 1);
  put16(p, 10, static_cast<std::uint16_t>(done ? points * kScanChannels : 0));
  return ok(std::move(p));
}

UlvoModel::Answer UlvoModel::readScanData(ByteView p, Clock::time_point now) {
  if (!scanStarted_ || now < scanUntil_) return refused(Refusal::NotReady);
  const std::size_t points = options_.maxWavelength - options_.minWavelength + 1;
  const std::size_t total = points * kScanChannels;
  const std::size_t start = get16(p, 0);
  // A start equal to the total passes and gives an empty block, which also keeps total - start
  // below from wrapping.
  if (start > total || start % kScanChannels != 0) return refused(Refusal::OutOfRange);
  // Whole points only: every block carries the same count of each channel.
  std::size_t v = std::min({static_cast<std::size_t>(get16(p, 2)), kMaxScanValues, total - start});
  v -= v % kScanChannels;
  const std::size_t perChannel = v / kScanChannels, first = start / kScanChannels;
  Bytes out(16 + 4 * v, 0);
  put16(out, 0, scanKind_);
  put16(out, 2, options_.minWavelength);
  put16(out, 4, options_.maxWavelength);
  put16(out, 6, 1);  // points per nm
  out[8] = 6;
  out[9] = 4;
  put16(out, 10, kScanChannels);
  put16(out, 12, static_cast<std::uint16_t>(start));
  put16(out, 14, static_cast<std::uint16_t>(v));
  // Values lie channel by channel, not point by point: with 3 points in the block, channel 1
  // begins at value 3, byte 16 + 12 = 28.
  for (int c = 0; c < kScanChannels; ++c)
    for (std::size_t i = 0; i < perChannel; ++i)
      putF32(out, 16 + 4 * (c * perChannel + i),
             scanValue(scanKind_, c, static_cast<double>(options_.minWavelength + first + i)));
  return ok(std::move(out));
}

}  // namespace kvo::sim
