#include "kvo/station/text.h"

#include <cstdint>

#include "kvo/win/codepage.h"

namespace kvo::station {

std::wstring widen(std::string_view utf8) { return kvo::win::fromUtf8(utf8); }

std::string narrow(std::wstring_view wide) { return kvo::win::toUtf8(wide); }

std::string printable(std::wstring_view wide) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::wstring safe;
    safe.reserve(wide.size());
    for (const wchar_t c : wide) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code < 0x20 || code == 0x7F) {
            safe += {L'\\', L'x', wchar_t(kHex[code >> 4]), wchar_t(kHex[code & 0xF])};
        } else if (code >= 0x80 && code <= 0x9F) {
            safe += {L'\\', L'u', L'0', L'0', wchar_t(kHex[code >> 4]), wchar_t(kHex[code & 0xF])};
        } else {
            safe += c;
        }
    }
    return narrow(safe);
}

std::string printable(std::string_view utf8) { return printable(widen(utf8)); }

}  // namespace kvo::station
