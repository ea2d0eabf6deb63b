#include "GraphScale.h"

#include <cmath>
#include <cstdlib>

namespace {
// More ticks than any window can show apart: a guard, not a design limit.
constexpr int kMaxTicks = 1000;
}  // namespace

double NiceStep(double rawStep) {
    // The normalisation below never ends for zero, negative, infinite or
    // NaN steps (a degenerate or reversed range).
    if (!(rawStep > 0.0) || !std::isfinite(rawStep)) return 0.0;
    double s = rawStep;
    double factor = 1.0;
    while (s > 10.0) {
        s /= 10.0;
        factor *= 10.0;
    }
    while (s < 1.0) {
        s *= 10.0;
        factor /= 10.0;
    }
    for (double nice : {1.0, 2.0, 2.5, 5.0}) {
        if (nice >= s) return factor * nice;
    }
    return factor * 10.0;
}

int DecimalsNeeded(double step) {
    double whole = 0.0;
    double f = std::modf(std::fabs(step), &whole);
    if (std::fabs(step) >= 1.0 && f < 0.1) return 0;
    int n = 0;
    // Each pass moves one decimal left; a fraction that stops shrinking is
    // rounding noise of the binary value, not another decimal. 17 passes
    // are all a double has.
    while (f > 0.0 && n < 17) {
        ++n;
        double g = std::modf(10.0 * f, &whole);
        if (g <= f) break;
        f = g;
    }
    return n;
}

std::vector<GraphTickValue> ComputeTicks(double minimum, double maximum, double intervals) {
    std::vector<GraphTickValue> ticks;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) return ticks;
    const double step = NiceStep((maximum - minimum) / intervals);
    if (step <= 0.0) return ticks;
    const int decimals = DecimalsNeeded(step);
    double first = std::ceil(minimum / step) * step;
    if (first == 0.0) first = 0.0;  // a negative zero would be labelled "-0.00"
    const double span = (maximum - first) / step;
    if (!(span >= 0.0)) return ticks;
    const int count = span + 1.0 > kMaxTicks ? kMaxTicks : static_cast<int>(span) + 1;
    double value = first;
    for (int i = 0; i < count; ++i, value += step) {
        CString text;
        text.Format(L"%.*lf", decimals, value);
        // The tick stands exactly where its label says; the label was written
        // with the process's decimal point, so it is read back the same way.
        const double shown = std::wcstod(text, nullptr);
        ticks.push_back({shown, text});
    }
    return ticks;
}

RotatedExtent RotateExtent(int w, int h, int escapement) {
    int a = escapement % 3600;
    if (a < 0) a += 3600;
    const double rad = a * M_PI / 1800.0;
    const double c = std::cos(rad), s = std::sin(rad);
    auto t = [](double v) { return static_cast<int>(v); };
    if (a == 0) return {w, h, 0, 0};
    if (a <= 900) return {t(c * w + s * h), t(c * h + s * w), 0, t(s * w)};
    if (a <= 1800) return {t(s * h - c * w), t(s * w - c * h), t(-c * w), t(s * w - c * h)};
    if (a <= 2700) return {t(-s * h - c * w), t(-s * w - c * h), t(-s * h - c * w), t(-c * h)};
    return {t(c * w - s * h), t(c * h - s * w), t(-s * h), 0};
}
