#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "Units.h"

double KvoRoundValue(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    decimals = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
    // Round the decimal number the value stands for: the shortest text that
    // reads back as the same double is what was written or computed
    // ("0.15", not 0.1499999999999999944...), so its halves round as a
    // person expects.
    char text[512];  // fixed notation of the smallest subnormal has 324 places
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed);
    if (written.ec != std::errc()) return value;
    std::string digits(text, written.ptr);
    const std::size_t point = digits.find('.');
    if (point == std::string::npos || digits.size() - point - 1 <= static_cast<std::size_t>(decimals)) return value;

    const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    digits.resize(decimals == 0 ? point : point + 1 + static_cast<std::size_t>(decimals));
    if (up) {
        // Add one in the last kept place, carrying to the left.
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '.') continue;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        if (i == 0 && digits[0] == '0') digits.insert(digits.begin(), '1');
    }
    double result = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // No "-0" from rounding a small negative value.
    return result == 0.0 ? 0.0 : std::copysign(result, value);
}

double KvoScaledFloat(float value, double scale) {
    const double product = static_cast<double>(value) * scale;
    if (scale == 1.0 || !(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(value)) return product;
    const long shift = std::lround(std::log10(scale));
    if (std::fabs(std::pow(10.0, static_cast<double>(shift)) - scale) > scale * 1e-12) return product;
    // The shortest scientific text of the float, its exponent moved.
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + 32, value, std::chars_format::scientific);
    char* const e = ec == std::errc() ? std::find(text, end, 'e') : end;
    long exponent = 0;
    if (e == end || std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent).ec != std::errc()) return product;
    const auto [shifted, written] = std::to_chars(e + 1, text + sizeof(text), exponent + shift);
    double scaled = 0.0;
    if (written != std::errc() || std::from_chars(text, shifted, scaled).ec != std::errc()) return product;
    // Out of the double's range, or a text that reads back to another float:
    // the plain product.
    if (!std::isfinite(scaled) || static_cast<float>(scaled / scale) != value) return product;
    return scaled;
}

double KvoAdjustValue(double value, int mode) {
    if (std::isnan(value)) return 0.0;
    if (std::isinf(value)) return value > 0 ? DBL_MAX : -DBL_MAX;
    if (value == 0.0 || std::fpclassify(value) == FP_SUBNORMAL) return 0.0;
    return mode > 0 ? KvoRoundValue(value, mode) : value;
}
