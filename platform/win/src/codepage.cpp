#include "kvo/win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kvo/win/format_characters.h"
#include "kvo/win/settings.h"

namespace {

// Upper halves (0x80..0xFF) of the single-byte code pages, from the
// published mappings. Bytes a code page leaves undefined map to the C1
// control of the same value, as the Windows conversion does.
const char16_t kCp1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9,
    0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD,
    0x00FE, 0x00FF};

const char16_t kCp1250[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164,
    0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0161, 0x203A,
    0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9,
    0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139,
    0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1,
    0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD,
    0x0163, 0x02D9};

const char16_t kLatin1[128] = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

const char16_t* singleByteTable(UINT cp) {
    switch (cp) {
        case 1250: return kCp1250;
        case 1252: return kCp1252;
        case 28591: return kLatin1;
        default: return nullptr;
    }
}

UINT resolve(UINT cp) {
    if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_MACCP) return kvo::win::ansiCodePage();
    return cp;
}

int singleByteFromWide(const char16_t* table, wchar_t c) {
    if (c >= 0 && c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (table[i] == static_cast<char32_t>(c)) return 0x80 + i;
    return -1;
}

bool validScalar(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

// Decodes one UTF-8 sequence at s[i..n); answers the code point or
// U+FFFD (and invalid = true) for a malformed or overlong sequence.
// A malformed sequence yields one U+FFFD for its lead byte and decoding
// resumes at the byte after it, so every bad byte shows as one U+FFFD.
char32_t decodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i, bool& invalid) {
    const std::size_t lead = i;
    unsigned char b = s[i++];
    if (b < 0x80) return b;
    int more;
    char32_t c;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        more = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3, c = b & 0x07, min = 0x10000;
    } else {
        invalid = true;
        return 0xFFFD;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= n || (s[i] & 0xC0) != 0x80) {
            invalid = true;
            i = lead + 1;
            return 0xFFFD;
        }
        c = (c << 6) | (s[i++] & 0x3F);
    }
    if (c < min || !validScalar(c)) {
        invalid = true;
        i = lead + 1;
        return 0xFFFD;
    }
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (!validScalar(c)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Both directions first convert into a string, then copy out with the
// Windows size rules.
template <class Out>
int copyOut(const Out& converted, typename Out::value_type* dest, int destSize) {
    if (converted.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(converted.size());
    if (destSize == 0) return needed;
    if (needed > destSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, converted.data(), converted.size() * sizeof(typename Out::value_type));
    return needed;
}

}  // namespace

namespace kvo::win {

UINT ansiCodePage() {
    if (auto v = setting("KVO_ANSI_CODEPAGE")) {
        char* end = nullptr;
        unsigned long cp = std::strtoul(v->c_str(), &end, 10);
        if (end != v->c_str() && *end == 0 && singleByteTable(static_cast<UINT>(cp))) return static_cast<UINT>(cp);
    }
    return 1250;
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring fromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    bool invalid = false;
    while (i < bytes.size()) out += static_cast<wchar_t>(decodeUtf8(s, bytes.size(), i, invalid));
    return out;
}

bool isInvisibleFormatCharacter(char32_t code) {
    // Unicode's general category Cf, and the line and paragraph separators.
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const Range& range : kRanges)
        if (code >= range.first && code <= range.last) return true;
    return false;
}

std::string wideToCodePage(std::wstring_view text, UINT codePage) {
    UINT cp = resolve(codePage);
    if (cp == CP_UTF8) return toUtf8(text);
    const char16_t* table = singleByteTable(cp);
    if (!table) table = kCp1250;
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        int b = singleByteFromWide(table, c);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::wstring codePageToWide(std::string_view bytes, UINT codePage) {
    UINT cp = resolve(codePage);
    if (cp == CP_UTF8) return fromUtf8(bytes);
    const char16_t* table = singleByteTable(cp);
    if (!table) table = kCp1250;
    std::wstring out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        out += b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(table[b - 0x80]);
    }
    return out;
}

}  // namespace kvo::win

extern "C" {

UINT GetACP() { return kvo::win::ansiCodePage(); }
UINT GetOEMCP() { return kvo::win::ansiCodePage(); }

BOOL IsValidCodePage(UINT codePage) { return codePage == CP_UTF8 || singleByteTable(codePage) != nullptr; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar) {
    UINT cp = resolve(codePage);
    if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !wideChar) ||
        (cp != CP_UTF8 && !singleByteTable(cp))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(cbMultiByte);
    std::wstring out;
    if (cp == CP_UTF8) {
        auto* s = reinterpret_cast<const unsigned char*>(multiByte);
        std::size_t i = 0;
        bool invalid = false;
        out.reserve(n);
        while (i < n) out += static_cast<wchar_t>(decodeUtf8(s, n, i, invalid));
        if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        out = kvo::win::codePageToWide(std::string_view(multiByte, n), cp);
    }
    return copyOut(out, wideChar, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    UINT cp = resolve(codePage);
    if (!wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte) ||
        (cp != CP_UTF8 && !singleByteTable(cp)) || (cp == CP_UTF8 && (defaultChar || usedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = cchWideChar == -1 ? std::wcslen(wideChar) + 1 : static_cast<std::size_t>(cchWideChar);
    std::wstring_view text(wideChar, n);
    std::string out;
    if (cp == CP_UTF8) {
        if (flags & WC_ERR_INVALID_CHARS) {
            for (wchar_t c : text)
                if (!validScalar(static_cast<char32_t>(c))) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
        }
        out = kvo::win::toUtf8(text);
    } else {
        const char16_t* table = singleByteTable(cp);
        char fallback = defaultChar ? *defaultChar : '?';
        bool used = false;
        out.reserve(n);
        for (wchar_t c : text) {
            int b = singleByteFromWide(table, c);
            if (b < 0) {
                used = true;
                out += fallback;
            } else {
                out += static_cast<char>(b);
            }
        }
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    return copyOut(out, multiByte, cbMultiByte);
}

}  // extern "C"
