/*
 * Reads numbers, tags and additive checksums out of fixed positions in ASCII text, at two levels.
 * The free functions rely on the caller for a NUL or enough characters; the CAsciiLine methods
 * check the position against the line's length first and then hand the same parsers a span inside
 * it. Hex and Dec answer 0 when no digit is found, which looks like a real zero; the Read methods
 * tell the two apart and write their outputs only on success.
 */
#include "AsciiLineFields.h"

#include <cstring>
#include <string_view>

#include "kvo/win/codepage.h"

namespace {

template <class Char>
int HexDigit(Char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The width is tested before each character is touched, so a span without a NUL is read no further
// than its width. Digits beyond eight push the oldest ones out: "123456789" leaves 0x23456789.
template <class Char>
unsigned ParseHex(const Char* text, int width) {
    if (!text || width <= 0) return 0;
    int i = 0;
    while (i < width && text[i] == ' ') ++i;
    unsigned value = 0;
    for (; i < width && text[i] != 0; ++i) {
        const int digit = HexDigit(text[i]);
        // A stray character ends the field but keeps what was read: "12:3" gives 0x12.
        if (digit < 0) break;
        value = value * 16u + static_cast<unsigned>(digit);
    }
    return value;
}

// The caller must supply at least n + 1 readable characters, since payload[n] is read without
// looking for an earlier NUL.
bool CheckSum(const char* payload, int n, int digits, unsigned modulus) {
    if (!payload || n < 0 || payload[n] != ':') return false;
    return ParseHex(payload + n + 1, digits) == AsciiLineSum(payload, n, modulus);
}

}  // namespace

unsigned ParseHexField(const char* text, int width) { return ParseHex(text, width); }

unsigned ParseHexFieldW(const wchar_t* text, int width) { return ParseHex(text, width); }

int ParseDecField(const char* text, int width) {
    if (!text || width <= 0) return 0;
    int i = 0;
    while (i < width && text[i] == ' ') ++i;
    bool negative = false;
    // Either sign is stepped over, but only once: in "--5" the second one stops the digit loop and
    // the result is 0.
    if (i < width && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Unsigned arithmetic: a field wider than an int wraps instead of
    // overflowing; no instrument field comes near it.
    unsigned value = 0;
    for (; i < width && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + unsigned(text[i] - '0');
    // Clearing the top bit keeps the value within int, so the negation below cannot overflow.
    // "2147483648" therefore reads as 0.
    const int magnitude = static_cast<int>(value & 0x7FFFFFFFu);
    return negative ? -magnitude : magnitude;
}

// Count 4 and stride 5 look at offsets 0, 5, 10 and 15. No NUL is looked for on the way, so the
// text must reach the last offset; Letters checks that before calling.
bool MatchLetterSequence(const char* text, int count, int stride, char first) {
    if (!text || count <= 0) return true;
    for (int k = 0; k < count; ++k)
        if (text[k * stride] != static_cast<char>(first + k)) return false;
    return true;
}

unsigned AsciiLineSum(const char* payload, int n, unsigned modulus) {
    unsigned sum = 0;
    // Without the cast, bytes from 0x80 up would count as negative where char is signed. Two 0xFF
    // bytes must add 510, which is 0x1FE.
    for (int i = 0; payload && i < n; ++i) sum += static_cast<unsigned char>(payload[i]);
    return modulus ? sum % modulus : sum;
}

bool CheckSum16(const char* payload, int n) { return CheckSum(payload, n, 4, 1u << 16); }

bool CheckSum24(const char* payload, int n) { return CheckSum(payload, n, 6, 1u << 24); }

// ---- CAsciiLine --------------------------------------------------------------------------------

int CAsciiLine::Fit(int pos, int width) const {
    // Comparing the width with what remains avoids adding pos + width, which could overflow. In a
    // line of 9, position 8 and width 3 give 1.
    if (pos < 0 || pos >= m_nLength || width <= 0) return 0;
    return width < m_nLength - pos ? width : m_nLength - pos;
}

bool CAsciiLine::StartsWith(const char* text) const { return HasAt(0, text); }

bool CAsciiLine::HasAt(int pos, const char* text) const {
    // A position equal to the length is allowed, so an empty text matches at the very end but not
    // beyond it.
    if (!text || pos < 0 || pos > m_nLength) return false;
    const size_t n = std::strlen(text);
    return static_cast<size_t>(m_nLength - pos) >= n && std::memcmp(m_pData + pos, text, n) == 0;
}

unsigned CAsciiLine::Hex(int pos, int width) const {
    const int n = Fit(pos, width);
    return n ? ParseHex(m_pData + pos, n) : 0;
}

int CAsciiLine::Dec(int pos, int width) const {
    const int n = Fit(pos, width);
    return n ? ParseDecField(m_pData + pos, n) : 0;
}

namespace {

// Whether text[0..width) is leading blanks, (decimal) one sign and one digit
// or more; `padded`: the digits may stop before the width where only blanks
// or the line's end (CR, LF) follow up to it, as in "01234 " or "5\n". Any
// other character inside the width is no value (a cut reply glued to the
// next one, "SFrSFr10", or noise in the field).
bool IsWholeField(const char* text, int width, bool isHex, bool padded) {
    auto isDigit = [isHex](char c) { return isHex ? HexDigit(c) >= 0 : c >= '0' && c <= '9'; };
    int i = 0;
    while (i < width && text[i] == ' ') ++i;
    if (!isHex && i < width && (text[i] == '+' || text[i] == '-')) ++i;
    // The end test comes first because blanks and a sign may have used up the width, leaving no
    // character to look at.
    if (i == width || !isDigit(text[i])) return false;
    while (i < width && isDigit(text[i])) ++i;
    // In a strict field one leftover character is enough to fail, whatever it is.
    for (; i < width; ++i)
        if (!padded || (text[i] != ' ' && text[i] != '\r' && text[i] != '\n')) return false;
    return true;
}

}  // namespace

// A field that Fit would shorten is refused here, so a cut number never passes for a smaller one.
bool CAsciiLine::IsField(int pos, int width, bool isHex, bool padded) const {
    return width > 0 && Fit(pos, width) == width && IsWholeField(m_pData + pos, width, isHex, padded);
}

bool CAsciiLine::ReadDec(int pos, int width, int* value) const {
    if (!value || !IsField(pos, width, false, false)) return false;
    *value = ParseDecField(m_pData + pos, width);
    return true;
}

bool CAsciiLine::ReadHex(int pos, int width, unsigned* value) const {
    if (!value || !IsField(pos, width, true, false)) return false;
    *value = ParseHex(m_pData + pos, width);
    return true;
}

// The parser stops at the first blank or line end, so the padding needs no trimming: "01234 "
// gives 1234.
bool CAsciiLine::ReadPaddedDec(int pos, int width, int* value) const {
    if (!value || !IsField(pos, width, false, true)) return false;
    *value = ParseDecField(m_pData + pos, width);
    return true;
}

bool CAsciiLine::ReadPaddedHex(int pos, int width, unsigned* value) const {
    if (!value || !IsField(pos, width, true, true)) return false;
    *value = ParseHex(m_pData + pos, width);
    return true;
}

// Offsets from pos are 0 for the letter, 1 to 7 for the number, 8 for the colon and 9 for the
// status. "A  +0123:2" gives 123 and 2. At answers NUL outside the line, so a short line fails the
// colon or digit test.
bool CAsciiLine::ReadChannelItem(int pos, char letter, int* hundredths, int* status) const {
    if (!hundredths || !status || At(pos) != letter || At(pos + 8) != ':') return false;
    const char digit = At(pos + 9);
    int value = 0;
    if (digit < '0' || digit > '9' || !ReadDec(pos + 1, 7, &value)) return false;
    *hundredths = value;
    *status = digit - '0';
    return true;
}

bool CAsciiLine::Letters(int pos, int count, int stride, char first) const {
    if (count <= 0) return true;
    // Testing the last tag covers those before it, but only while the stride is not negative; a
    // negative one would walk back past the start.
    if (pos < 0 || stride < 0 || pos + (count - 1) * stride >= m_nLength) return false;
    return MatchLetterSequence(m_pData + pos, count, stride, first);
}

bool CAsciiLine::HasCheckSum(int pos, int n, int digits, unsigned modulus) const {
    // All digits must be present, unlike in the free forms: "abc:0126\n" has 9 characters, and the
    // six-digit form needs 10.
    if (pos < 0 || n < 0 || pos + n + 1 + digits > m_nLength) return false;
    const char* payload = m_pData + pos;
    if (payload[n] != ':') return false;
    return ParseHex(payload + n + 1, digits) == AsciiLineSum(payload, n, modulus);
}

bool CAsciiLine::HasCheckSum16(int pos, int n) const { return HasCheckSum(pos, n, 4, 1u << 16); }

bool CAsciiLine::HasCheckSum24(int pos, int n) const { return HasCheckSum(pos, n, 6, 1u << 24); }

CString CAsciiLine::TextFrom(int pos) const {
    if (pos < 0 || pos >= m_nLength) return CString();
    int end = m_nLength;
    // Stopping at pos keeps the length below from going negative when only white space follows;
    // leading blanks stay.
    while (end > pos && (m_pData[end - 1] == ' ' || m_pData[end - 1] == '\t' || m_pData[end - 1] == '\r' ||
                         m_pData[end - 1] == '\n'))
        --end;
    // Instrument texts are 8-bit characters in the ANSI code page.
    return CString(kvo::win::fromAnsi(std::string_view(m_pData + pos, static_cast<size_t>(end - pos))).c_str());
}
