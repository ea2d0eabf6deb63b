/*
 * Turns the hexadecimal text of a status record into bytes and answers questions about the result.
 * DecodeStatusRecord converts the digits through HexToBytes, splits header from page and reorders
 * the page words that kPageLayouts lists for the page type; PageDWord relies on that order.
 * FindInputEdges and FormatErrorList work on values taken from decoded records and keep no state.
 */
#include "QorStatus.h"

#include <algorithm>

namespace {

template <class Char>
int UpperHexDigit(Char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class Char>
bool HexToBytesOf(const Char* text, BYTE* out, int n) {
    if (!text) return false;
    if (n <= 0) return true;
    if (!out) return false;
    for (int i = 0; i < n; ++i) {
        // The first bad character ends the conversion: a NUL stops it before
        // anything beyond the text is read.
        const int high = UpperHexDigit(text[2 * i]);
        if (high < 0) return false;
        const int low = UpperHexDigit(text[2 * i + 1]);
        if (low < 0) return false;
        // The digits "3F" give 3 << 4 | 15 = 0x3F.
        out[i] = static_cast<BYTE>(high << 4 | low);
    }
    return true;
}

// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
DWORD BigEndianDWord(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

void StoreDWord(BYTE* p, DWORD value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

void StoreWord(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
}

// Page bytes in host (little-endian) order: which offsets hold 32-bit and
// 16-bit big-endian words, by page type.
struct PageLayout {
    int dwords[6];
    int dwordCount;
    int words[3];
    int wordCount;
};
// The row index is the page type. Bytes that a row does not list stay as received, so a row with
// both counts 0 leaves its page unchanged.
const PageLayout kPageLayouts[QOR_STATUS_PAGE_TYPES] = {
    {{0, 4, 8, 12}, 4, {}, 0},
    {{0, 4, 8, 12, 16, 20}, 6, {}, 0},
    {{0}, 1, {8, 10, 12}, 3},
    {{}, 0, {}, 0},
    {{0, 4, 8, 12, 16, 20}, 6, {}, 0},
    {{0, 4, 8, 12, 16, 20}, 6, {}, 0},
    {{}, 0, {}, 0},
    {{}, 0, {}, 0},
};

}  // namespace

bool HexToBytes(const char* text, BYTE* out, int n) { return HexToBytesOf(text, out, n); }

bool HexToBytesW(const wchar_t* text, BYTE* out, int n) { return HexToBytesOf(text, out, n); }

void HtonsInPlace(WORD* value) {
    if (value) *value = static_cast<WORD>((*value >> 8) | (*value << 8));
}

void HtonlInPlace(DWORD* value) {
    if (!value) return;
    const DWORD v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

CBitMask64 QorStatusRecord::ErrorMask() const {
    CBitMask64 mask;
    mask.FromBytes(header.data() + QOR_STATUS_ERROR_MASK, 8);
    return mask;
}

DWORD QorStatusRecord::PageDWord(int offset) const {
    if (offset < 0 || offset + 4 > QOR_STATUS_PAGE_BYTES) return 0;
    const BYTE* p = page.data() + offset;
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

bool DecodeStatusRecord(const char* text, QorStatusRecord& record) {
    BYTE bytes[QOR_STATUS_BYTES];
    // Decoding goes to a local buffer first, so a failed conversion leaves the caller's record
    // untouched.
    if (!HexToBytes(text, bytes, QOR_STATUS_BYTES)) return false;
    std::copy(bytes, bytes + QOR_STATUS_HEADER_BYTES, record.header.begin());
    const int type = bytes[QOR_STATUS_PAGE_TYPE];
    // This test also guards the index into kPageLayouts. Without a page, a reused record still
    // holds its earlier page bytes.
    record.hasPage = type < QOR_STATUS_PAGE_TYPES;
    if (!record.hasPage) return true;
    BYTE* page = record.page.data();
    std::copy(bytes + QOR_STATUS_HEADER_BYTES, bytes + QOR_STATUS_BYTES, page);
    const PageLayout& layout = kPageLayouts[type];
    // The word is read completely before it is stored over itself: 00 00 01 02 becomes 02 01 00
    // 00.
    for (int i = 0; i < layout.dwordCount; ++i) StoreDWord(page + layout.dwords[i], BigEndianDWord(page + layout.dwords[i]));
    for (int i = 0; i < layout.wordCount; ++i) {
        const BYTE* p = page + layout.words[i];
        StoreWord(page + layout.words[i], static_cast<WORD>(p[0] << 8 | p[1]));
    }
    return true;
}

std::vector<QorInputEdge> FindInputEdges(BYTE previousIO, BYTE currentIO) {
    std::vector<QorInputEdge> edges;
    for (int input = 0; input < 2; ++input) {
        const BYTE bit = static_cast<BYTE>(1u << input);
        // Inputs are active low: going from 0x01 to 0x00 yields {0, true}.
        if ((previousIO & bit) != (currentIO & bit)) edges.push_back({input, (currentIO & bit) == 0});
    }
    return edges;
}

CString FormatErrorList(const CBitMask64& mask, bool zeroBased, int count) {
    CString out;
    int listed = 0;
    // The number of entries listed so far is also the rank of the next bit. Bits 5, 3 and 0 with
    // count 2 and zeroBased false give "6,4,...". A negative count never reaches 0, so it sets no
    // limit.
    for (int bit = mask.NthSetBitFromHigh(0); bit >= 0; bit = mask.NthSetBitFromHigh(listed)) {
        if (count == 0) {
            out += L",...";
            break;
        }
        --count;
        ++listed;
        if (!out.IsEmpty()) out += L",";
        CString number;
        number.Format(L"%d", zeroBased ? bit : bit + 1);
        out += number;
    }
    // A count of 0 also ends here, replacing the ",..." already added.
    if (listed == 0) out = L"---";
    return out;
}
