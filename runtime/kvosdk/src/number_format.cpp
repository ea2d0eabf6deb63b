#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

#include "SDKFunctions.h"
#include "Units.h"

namespace {

// The decimal point of the process locale (LC_NUMERIC), which the module
// sets for its user.
wchar_t localeDecimalPoint() {
    const char* point = std::localeconv()->decimal_point;
    if (!point || !*point) return L'.';
    wchar_t wide = L'.';
    std::mbstate_t state{};
    const std::size_t n = std::mbrtowc(&wide, point, std::strlen(point), &state);
    return n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) ? L'.' : wide;
}

std::wstring formatDecimal(double value, int decimals, bool trimZeros, wchar_t point) {
    if (!std::isfinite(value)) return L"---";
    if (decimals < 0) {
        decimals = -decimals;
        trimZeros = true;
    }
    if (decimals > 15) decimals = 15;
    value = KvoRoundValue(value, decimals);
    // Fixed notation of the largest double has 309 digits before the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (trimZeros && text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A value that shows as zero carries no sign.
    if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text[0] == '-') text.erase(0, 1);
    std::wstring wide(text.begin(), text.end());
    for (wchar_t& c : wide)
        if (c == L'.') c = point;
    return wide;
}

}  // namespace

CString KvoFormatValue(double value, int decimals, int width, BOOL trimZeros, DWORD flags) {
    const wchar_t point = (flags & KVO_FORMAT_INVARIANT) ? L'.' : localeDecimalPoint();
    std::wstring text = formatDecimal(value, decimals, trimZeros != FALSE, point);
    // Padding is for aligning columns; no column is wider than this.
    constexpr long kMaxWidth = 256;
    long absWidth = width < 0 ? -static_cast<long>(width) : width;
    if (absWidth > kMaxWidth) absWidth = kMaxWidth;
    const auto minimum = static_cast<std::size_t>(absWidth);
    if (text.size() < minimum) {
        if (width < 0)
            text.append(minimum - text.size(), L' ');
        else
            text.insert(0, minimum - text.size(), L' ');
    }
    return CString(text.c_str());
}

CString KvoFormatDouble(double value, int decimals, int width, BOOL trimZeros, DWORD flags) {
    return KvoFormatValue(value, decimals, width, trimZeros, flags);
}
