// The field readers of the instruments' ASCII lines: fixed-position decimal
// and hexadecimal fields, the letter tags of multi-channel replies and the
// two additive line checksums. Pure functions, no state; any thread.
//
// The spelled-out forms read a NUL-terminated text and stop at its NUL or at
// `width`, as the command wrappers have always called them. CAsciiLine is the
// bounded view over a received line (not NUL-terminated): every read is cut
// at the line's end, so a field that runs past it reads only what is there.
#pragma once

#include <cstddef>
#include <string_view>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Value of a hexadecimal field of `width` characters: leading blanks use up
// the width, then digits 0-9, A-F, a-f until the width, a NUL or any other
// character; 0 when no digit was read.
unsigned ParseHexField(const char* text, int width);
unsigned ParseHexFieldW(const wchar_t* text, int width);
// Value of a signed decimal field: leading blanks, one optional sign, digits.
int ParseDecField(const char* text, int width);
// text[k * stride] == first + k for k = 0 .. count-1 (true for a null text or
// count <= 0).
bool MatchLetterSequence(const char* text, int count, int stride, char first);
// `n` payload characters, ":", then 4 (6) hexadecimal digits holding the sum
// of the payload's character codes modulo 2^16 (2^24).
bool CheckSum16(const char* payload, int n);
bool CheckSum24(const char* payload, int n);
// The sum those checksums carry, for whoever writes such lines.
unsigned AsciiLineSum(const char* payload, int n, unsigned modulus);

class CAsciiLine {
public:
    CAsciiLine() = default;
    CAsciiLine(const BYTE* data, int length)
        : m_pData(reinterpret_cast<const char*>(data)), m_nLength(data && length > 0 ? length : 0) {}
    // A view of text that outlives it (a reply kept as a string).
    explicit CAsciiLine(std::string_view text)
        : m_pData(text.data()), m_nLength(static_cast<int>(text.size() < 0x7FFFFFFF ? text.size() : 0x7FFFFFFF)) {}

    int Length() const { return m_nLength; }
    const char* Data() const { return m_pData; }
    bool IsEmpty() const { return m_nLength == 0; }
    // The character at `pos`, NUL outside the line.
    char At(int pos) const { return pos >= 0 && pos < m_nLength ? m_pData[pos] : '\0'; }
    bool StartsWith(const char* text) const;
    // Whether `text` stands at `pos`.
    bool HasAt(int pos, const char* text) const;

    unsigned Hex(int pos, int width) const;
    int Dec(int pos, int width) const;
    // The same fields read strictly, for replies: the whole width lies in the
    // line and holds leading blanks, (decimal) one sign, then only digits, at
    // least one. Anything else means the line is not what the instrument
    // sends (a cut line glued to the next one, noise): false, `value` alone.
    bool ReadDec(int pos, int width, int* value) const;
    bool ReadHex(int pos, int width, unsigned* value) const;
    // The same, for instruments whose fields may stop before their width:
    // behind the digits only blanks or the line's end (CR, LF) up to it
    // ("01234 ", "5\n"); a stray character is still no value.
    bool ReadPaddedDec(int pos, int width, int* value) const;
    bool ReadPaddedHex(int pos, int width, unsigned* value) const;
    bool Letters(int pos, int count, int stride, char first) const;
    // A channel reading of ten characters at `pos`: the channel's letter, a
    // signed number of hundredths in seven characters, ":" and a status
    // digit. False, the outputs alone, unless all of it lies whole in the
    // line: a status that is no digit is another line's byte (a cut line
    // glued to a reply), and its reading is as doubtful as a cut number.
    bool ReadChannelItem(int pos, char letter, int* hundredths, int* status) const;
    // The checksum forms with their payload at `pos`; false when the line is
    // too short to hold payload, colon and digits.
    bool HasCheckSum16(int pos, int n) const;
    bool HasCheckSum24(int pos, int n) const;
    // The characters from `pos` to the end, trailing white space (the line
    // feed too) removed; empty when `pos` lies outside the line.
    CString TextFrom(int pos) const;

private:
    // Width cut so that a read from `pos` ends inside the line (0 outside).
    int Fit(int pos, int width) const;
    bool IsField(int pos, int width, bool isHex, bool padded) const;
    bool HasCheckSum(int pos, int n, int digits, unsigned modulus) const;

    const char* m_pData = nullptr;
    int m_nLength = 0;
};
