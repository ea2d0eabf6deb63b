/*
 * Computes the smoothing weight for each time-constant index once and hands it out by lookup, with
 * 1.0, no smoothing, for an index outside the table.
 */
#include "QorTimeConstants.h"

#include <array>
#include <cmath>

#include "QorCommonDetectorMethod.h"

namespace {
// The filter runs once per 0.2 s spectrum.
constexpr double kSpectrumPeriod = 0.2;
constexpr double kTimeConstants[] = {0.5, 0.75, 1.0, 2.0, 4.0, 8.0, 16.0};

std::array<double, kQorTimeConstWeightCount> makeWeights() {
    std::array<double, kQorTimeConstWeightCount> weights{};
    weights.fill(1.0);
    // Only the first seven entries are replaced; the last three keep 1.0. For 0.5 s the weight is
    // 1 - exp(-0.4), about 0.33.
    for (std::size_t i = 0; i < std::size(kTimeConstants); ++i)
        weights[i] = 1.0 - std::exp(-(kSpectrumPeriod / kTimeConstants[i]));
    return weights;
}

const std::array<double, kQorTimeConstWeightCount> s_dQorTimeConstWeights = makeWeights();
}  // namespace

double GetQorTimeConstWeight(LONG index) {
    if (index < 0 || index >= kQorTimeConstWeightCount) return 1.0;
    return s_dQorTimeConstWeights[static_cast<std::size_t>(index)];
}

double GetQorInitialTimeConstWeight() {
    return GetQorTimeConstWeight(CQorCommonDetectorMethod::kDefaultTimeConstIdx);
}
