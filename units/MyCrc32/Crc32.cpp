#include "Crc32.h"

#include <cstring>

#include "kvobase.h"

namespace {
constexpr DWORD kPolynomial = 0x04C11DB7;
constexpr DWORD kAllOnes = 0xFFFFFFFF;
}  // namespace

CCrc32::CCrc32() { SetMode(0); }

CCrc32::CCrc32(int mode) { SetMode(mode); }

CCrc32::CCrc32(DWORD polynomial, DWORD initialValue, DWORD finalXor, BOOL reflectInput, BOOL reflectOutput) {
    Setup(polynomial, initialValue, finalXor, reflectInput, reflectOutput);
}

void CCrc32::Setup(DWORD polynomial, DWORD initialValue, DWORD finalXor, BOOL reflectInput, BOOL reflectOutput) {
    m_nPolynomial = polynomial;
    m_nInitialValue = initialValue;
    m_nFinalXor = finalXor;
    m_bReflectInput = reflectInput != 0;
    m_bReflectOutput = reflectOutput != 0;
    if (m_bReflectInput) {
        const DWORD p = Reflect32(polynomial);
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ p : c >> 1;
            m_Table[i] = c;
        }
    } else {
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i << 24;
            for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ polynomial : c << 1;
            m_Table[i] = c;
        }
    }
    Reset();
}

void CCrc32::SetMode(int mode) {
    if (mode == 1)
        Setup(kPolynomial, kAllOnes, 0x00000000, FALSE, FALSE);
    else
        Setup(kPolynomial, kAllOnes, kAllOnes, TRUE, TRUE);
}

void CCrc32::Update(const BYTE* data, UINT size) {
    if (size == 0xFFFFFFFFu && data) size = static_cast<UINT>(std::strlen(reinterpret_cast<const char*>(data)));
    if (size != 0 && !data) {
        // A caller's bug; nothing can be read, so the register stays as it is.
        KvoAssertFailed(L"MyCrc32\\ccrc32", 119, L"size == 0 || data");
        return;
    }
    for (UINT i = 0; i < size; ++i) UpdateByte(data[i]);
}

DWORD CCrc32::Final() {
    if (m_bReflectOutput != m_bReflectInput) m_nRegister = Reflect32(m_nRegister);
    m_nRegister ^= m_nFinalXor;
    return m_nRegister;
}

DWORD CCrc32::Calc(const BYTE* data, UINT size) {
    Reset();
    Update(data, size);
    return Final();
}

DWORD CCrc32::CalcWordCrc(const DWORD* words, UINT byteCount) {
    // Read as bytes: the words are little-endian on the wire and in memory,
    // and a byte view needs no alignment.
    return CalcWordCrc(reinterpret_cast<const BYTE*>(words), byteCount);
}

DWORD CCrc32::CalcWordCrc(const BYTE* bytes, UINT byteCount) {
    Reset();
    if (bytes && byteCount >= 4) {
        const UINT whole = byteCount & ~3u;
        for (UINT i = 0; i < whole; i += 4) {
            UpdateByte(bytes[i + 3]);
            UpdateByte(bytes[i + 2]);
            UpdateByte(bytes[i + 1]);
            UpdateByte(bytes[i]);
        }
    }
    return Final();
}

BYTE CCrc32::Reflect8(BYTE value) {
    BYTE out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit)) out |= static_cast<BYTE>(1u << (7 - bit));
    return out;
}

DWORD CCrc32::Reflect32(DWORD value) {
    DWORD out = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (value & (1u << bit)) out |= 1u << (31 - bit);
    return out;
}
