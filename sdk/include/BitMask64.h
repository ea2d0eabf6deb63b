// CBitMask64: a set of the codes 0 to 63, as the instruments report their
// active errors and warnings (64 bits, little-endian on the wire). Code n is
// bit n % 32 of word n / 32; word 0 holds the codes 0-31.
#pragma once

#include <cstring>

#include "kvo/win/types.h"

class CBitMask64 {
public:
    CBitMask64() { Clear(); }
    CBitMask64(DWORD low, DWORD high) {
        m_dwWords[0] = low;
        m_dwWords[1] = high;
    }

    void Clear() { m_dwWords[0] = m_dwWords[1] = 0; }
    void Assign(const CBitMask64& other) { *this = other; }
    bool IsEqual(const CBitMask64& other) const {
        return m_dwWords[0] == other.m_dwWords[0] && m_dwWords[1] == other.m_dwWords[1];
    }
    bool operator==(const CBitMask64& other) const { return IsEqual(other); }
    bool operator!=(const CBitMask64& other) const { return !IsEqual(other); }

    // Codes outside 0-63 are never set: the instrument cannot report them.
    bool IsSet(int code) const {
        return code >= 0 && code < 64 && (m_dwWords[code / 32] >> (code % 32)) & 1u;
    }
    void Set(int code, bool on = true) {
        if (code < 0 || code >= 64) return;
        const DWORD bit = DWORD{1} << (code % 32);
        if (on)
            m_dwWords[code / 32] |= bit;
        else
            m_dwWords[code / 32] &= ~bit;
    }
    bool IsEmpty() const { return m_dwWords[0] == 0 && m_dwWords[1] == 0; }

    // Eight little-endian bytes as the status frames carry them; a shorter
    // (or missing) field leaves the codes it does not reach clear.
    void FromBytes(const BYTE* bytes, int length) {
        BYTE raw[8] = {};
        if (bytes && length > 0) std::memcpy(raw, bytes, length < 8 ? static_cast<size_t>(length) : 8u);
        for (int w = 0; w < 2; ++w)
            m_dwWords[w] = DWORD(raw[4 * w]) | DWORD(raw[4 * w + 1]) << 8 | DWORD(raw[4 * w + 2]) << 16 |
                           DWORD(raw[4 * w + 3]) << 24;
    }
    void FromWord(DWORD value) {
        m_dwWords[0] = value;
        m_dwWords[1] = 0;
    }

    int CountBits() const {
        int n = 0;
        for (int code = 0; code < 64; ++code) n += IsSet(code) ? 1 : 0;
        return n;
    }
    // The code of the (n+1)-th set bit counted up from 0 / down from 63; -1
    // when fewer are set.
    int NthSetBitFromLow(int n) const {
        if (n < 0) return -1;
        for (int code = 0; code < 64; ++code)
            if (IsSet(code) && n-- == 0) return code;
        return -1;
    }
    int NthSetBitFromHigh(int n) const {
        if (n < 0) return -1;
        for (int code = 63; code >= 0; --code)
            if (IsSet(code) && n-- == 0) return code;
        return -1;
    }
    // The highest active code (the one shown as "the" error), -1 for none.
    int HighestSetBit() const { return NthSetBitFromHigh(0); }

    DWORD GetWord(int index) const { return index == 0 || index == 1 ? m_dwWords[index] : 0; }

    DWORD m_dwWords[2];
};
