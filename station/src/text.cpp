/*
 * Converts between UTF-8 and wide text and makes text fit to show by writing control and invisible
 * characters as escapes. The wide printable does that work and the other forms end in it:
 * printableLine first turns breaks and tabs into spaces, printableMessage splits at line feeds
 * first so that they survive.
 */
#include "kvo/station/text.h"

#include <algorithm>
#include <cstdint>

#include "kvo/win/codepage.h"
#include "kvo/win/format_characters.h"

namespace kvo::station {

std::wstring widen(std::string_view utf8) { return kvo::win::fromUtf8(utf8); }

std::string narrow(std::wstring_view wide) { return kvo::win::toUtf8(wide); }

std::string printable(std::wstring_view wide) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The cut counts characters before escaping, so the result can be longer than kShownLength.
    const std::size_t shown = std::min(wide.size(), kShownLength);
    std::wstring safe;
    safe.reserve(shown);
    for (const wchar_t c : wide.substr(0, shown)) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code < 0x20 || code == 0x7F) {
            // Two digits are enough below 0x80: a tab becomes \x09.
            safe += {L'\\', L'x', wchar_t(kHex[code >> 4]), wchar_t(kHex[code & 0xF])};
        } else if ((code >= 0x80 && code <= 0x9F) || kvo::win::isInvisibleFormatCharacter(code)) {
            const int digits = code > 0xFFFF ? 8 : 4;
            safe += {L'\\', digits == 8 ? L'U' : L'u'};
            for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) safe += wchar_t(kHex[(code >> shift) & 0xF]);
        } else {
            safe += c;
        }
    }
    std::string text = narrow(safe);
    if (shown < wide.size()) text += "... (cut, " + std::to_string(wide.size()) + " characters in all)";
    return text;
}

std::string printable(std::string_view utf8) { return printable(widen(utf8)); }

std::string printableLine(std::string_view utf8) {
    std::wstring wide = widen(utf8);
    for (wchar_t& c : wide)
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    return printable(wide);
}

// The length limit applies to each line separately, not to the whole message.
std::string printableMessage(std::string_view utf8) {
    std::string shown;
    for (std::size_t begin = 0;;) {
        const std::size_t end = utf8.find('\n', begin);
        shown += printable(utf8.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return shown;
        shown += '\n';
        begin = end + 1;
    }
}

}  // namespace kvo::station
