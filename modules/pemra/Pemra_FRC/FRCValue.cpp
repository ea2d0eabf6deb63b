/*
 * Smooths one detector signal sample by sample into a level and the step it last took.
 */
#include "FRCValue.h"

#include <algorithm>

void CFRCValue::SetLength(int length) {
    N = std::clamp(length, kMinLength, kMaxLength);
    count = 0;
    alpha = 2.0 / (N + 1);
}

void CFRCValue::Reset() {
    count = 0;
    raw = 0.0;
    alpha = 1.0;
    level = previous = slope = 0.0;
}

void CFRCValue::Step(double x) {
    raw = x;
    previous = count > 0 ? level : x;
    if (count < N) ++count;
    // With N 3, alpha is 0.5: from level 10, a sample of 14 gives 12, slope 2.
    level = (x - previous) * alpha + previous;
    slope = level - previous;
}
