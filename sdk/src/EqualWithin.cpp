#include "EqualWithin.h"

#include <cmath>

#include "kvobase.h"

bool IsEqualWithin(double a, double b, double delta) {
    if (!(delta > 0.0)) {
        KvoAssertFailed(L"CommonMethods", __LINE__, L"dDeltaEqual > 0");
        return false;
    }
    const bool finiteA = std::isfinite(a), finiteB = std::isfinite(b);
    if (!finiteA || !finiteB) return !finiteA && !finiteB;
    // Numbers of opposite sign need no rule of their own: their difference is
    // at least the magnitude of either, so within delta both lie near zero.
    return std::fabs(a - b) < delta;
}
