/*
 * Converts GUIDs to text and back. Formatting goes through the narrow version, and the wide one
 * only widens its result. Both parsing overloads share one template, which takes the 36-character
 * form with or without braces and returns nullopt for anything else.
 */
#include "kvo/win/guid.h"

#include <cstdio>

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace kvo::win {

std::string guidToNarrowString(REFGUID g) {
    // 38 characters with braces and dashes, plus the terminating NUL.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::wstring guidToString(REFGUID g) {
    std::string n = guidToNarrowString(g);
    // Copying char by char is enough because the text is pure ASCII.
    return std::wstring(n.begin(), n.end());
}

namespace {

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

template <class Char>
std::optional<GUID> parse(std::basic_string_view<Char> s) {
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}') return std::nullopt;
        s = s.substr(1, 36);
    }
    if (s.size() != 36) return std::nullopt;
    // Positions of the hex digit pairs of the 16 bytes in "8-4-4-4-12".
    static const int kPos[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    // kPos steps over these four positions, so a wrong separator would go unnoticed without this
    // check.
    for (int dash : {8, 13, 18, 23})
        if (s[dash] != '-') return std::nullopt;
    BYTE b[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(static_cast<wchar_t>(s[kPos[i]]));
        int lo = hexValue(static_cast<wchar_t>(s[kPos[i] + 1]));
        if (hi < 0 || lo < 0) return std::nullopt;
        b[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    GUID g;
    // Shifts put the first digit pair highest whatever the host's byte order: "00000102" gives
    // 0x102.
    g.Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
    g.Data2 = WORD(b[4] << 8 | b[5]);
    g.Data3 = WORD(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

}  // namespace

std::optional<GUID> guidFromString(std::wstring_view text) { return parse(text); }
std::optional<GUID> guidFromString(std::string_view text) { return parse(text); }

}  // namespace kvo::win
