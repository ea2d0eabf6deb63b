// The pressure a simulated pump builds against what it pumps into (a column,
// a purge by-pass): a first-order lag that approaches the target from where
// it stood when the target last changed. Pure functions of the segment's
// start, shared by the pump models, which keep the segment themselves.
#pragma once

#include <cmath>
#include <optional>

namespace kvo::sim::pump {

// The pressure `elapsed` seconds into a segment that started at `start` and
// approaches `target` with the time constant `tau` (seconds; 0: at once).
inline double lagPressure(double start, double target, double tau, double elapsed) {
  if (tau <= 0) return target;
  if (elapsed <= 0) return start;
  return target + (start - target) * std::exp(-elapsed / tau);
}

// Seconds into such a segment until the pressure reaches `limit` (0 when it
// is there already); nullopt when it never does, the target being at or
// below the limit. Computed, not sampled, so a stop comes at its instant.
inline std::optional<double> secondsToReach(double start, double target, double tau, double limit) {
  if (target <= limit) return std::nullopt;
  if (tau <= 0 || start >= limit) return 0.0;
  return tau * std::log((target - start) / (target - limit));
}

}  // namespace kvo::sim::pump
