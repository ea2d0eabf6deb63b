// The Qor status record and the conversions it needs. Series-18
// instruments send 48 bytes as 96 upper-case hexadecimal digits: a 24-byte
// header (page type, state, digital I/O bits, the 64-bit error mask, option
// flags) and a 24-byte page whose big-endian words are turned to host order
// by the page type. Pure functions; any thread.
#pragma once

#include <array>
#include <vector>

#include "BitMask64.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : int {
    QOR_STATUS_BYTES = 48,
    QOR_STATUS_HEADER_BYTES = 24,
    QOR_STATUS_PAGE_BYTES = 24,
    QOR_STATUS_PAGE_TYPES = 8,
    QOR_STATUS_HEX_DIGITS = 2 * QOR_STATUS_BYTES,
};

// Positions in the status record.
enum : int {
    QOR_STATUS_PAGE_TYPE = 0,
    QOR_STATUS_STATE = 1,
    QOR_STATUS_DIGITAL_IO = 5,   // bit 0 input 1, bit 1 input 2 (0 = on); bit 6 output 1, bit 7 output 2 (1 = on)
    QOR_STATUS_ERROR_MASK = 12,  // 8 bytes, lowest bits first
    QOR_STATUS_OPTIONS = 22,     // bits 2..6: ROF_HTD, ROF_ETH, ROF_AOM, ROF_LSEN, ROF_DISP
};

// 2n characters "0"-"9", "A"-"F" into n bytes; false at the first other
// character (lower case too), with the bytes before it written.
bool HexToBytes(const char* text, BYTE* out, int n);
bool HexToBytesW(const wchar_t* text, BYTE* out, int n);
// Between host order and big-endian order, in place.
void HtonsInPlace(WORD* value);
void HtonlInPlace(DWORD* value);

struct QorStatusRecord {
    std::array<BYTE, QOR_STATUS_HEADER_BYTES> header{};
    // The page in host order; meaningful only when hasPage.
    std::array<BYTE, QOR_STATUS_PAGE_BYTES> page{};
    bool hasPage = false;

    int PageType() const { return header[QOR_STATUS_PAGE_TYPE]; }
    int State() const { return header[QOR_STATUS_STATE]; }
    BYTE DigitalIO() const { return header[QOR_STATUS_DIGITAL_IO]; }
    CBitMask64 ErrorMask() const;
    // The digital input state byte: bit set while the input is on.
    BYTE InputBits() const { return static_cast<BYTE>(~DigitalIO() & 3); }
    // The digital output state byte: output 1 in bit 0, output 2 in bit 1.
    BYTE OutputBits() const { return static_cast<BYTE>(DigitalIO() >> 6); }
    // A 32-bit word of the page in host order (offset within the page).
    DWORD PageDWord(int offset) const;
};

// Decodes the 96 digits of a record; false for a null text or any character
// that is not an upper-case hexadecimal digit. A page type above 7 keeps
// the header and drops the page.
bool DecodeStatusRecord(const char* text, QorStatusRecord& record);

// A change of a digital input between two records: its index (0, 1) and
// whether it is on now.
struct QorInputEdge {
    int input;
    bool on;
};
// Input 1 first, then input 2, from the digital I/O bytes of two records.
std::vector<QorInputEdge> FindInputEdges(BYTE previousIO, BYTE currentIO);

// The active error numbers, highest first, joined by ",": the bit numbers
// when zeroBased, else the bit numbers plus 1; after `count` numbers ",..."
// marks the rest; "---" when nothing was listed.
CString FormatErrorList(const CBitMask64& mask, bool zeroBased, int count);
