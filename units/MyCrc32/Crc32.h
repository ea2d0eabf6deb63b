// Table-driven CRC-32 with free Rocksoft-model parameters.
//
// Two presets cover every frame format of the family: mode 1 is
// CRC-32/MPEG-2 (not reflected, no final XOR) and every other mode the common
// CRC-32. The word-wise calculation feeds each 4-byte group of a buffer most
// significant byte first, as the instruments' binary frames and the LAN
// discovery datagrams are checked.
#pragma once

#include "kvo/win/types.h"

class CCrc32 {
public:
    CCrc32();                 // mode 0: the common CRC-32
    explicit CCrc32(int mode);
    CCrc32(DWORD polynomial, DWORD initialValue, DWORD finalXor, BOOL reflectInput, BOOL reflectOutput);
    ~CCrc32() = default;

    // Any non-zero flag counts as true. Builds the table and resets.
    void Setup(DWORD polynomial, DWORD initialValue, DWORD finalXor, BOOL reflectInput, BOOL reflectOutput);
    void SetMode(int mode);
    void Reset() { m_nRegister = m_nInitialValue; }
    // A size of 0xFFFFFFFF means "up to the terminating NUL".
    void Update(const BYTE* data, UINT size);
    DWORD Final();
    DWORD Calc(const BYTE* data, UINT size);
    // Whole 4-byte groups only, each fed as bytes 3, 2, 1, 0; fewer than four
    // bytes (or no data) give Final of the initial value.
    DWORD CalcWordCrc(const DWORD* words, UINT byteCount);
    // The same over a byte buffer of any alignment (frames in receive buffers).
    DWORD CalcWordCrc(const BYTE* bytes, UINT byteCount);

    static BYTE Reflect8(BYTE value);
    static DWORD Reflect32(DWORD value);

    DWORD GetRegister() const { return m_nRegister; }

private:
    void UpdateByte(BYTE b) {
        if (m_bReflectInput)
            m_nRegister = (m_nRegister >> 8) ^ m_Table[(b ^ m_nRegister) & 0xFF];
        else
            m_nRegister = (m_nRegister << 8) ^ m_Table[((m_nRegister >> 24) ^ b) & 0xFF];
    }

    DWORD m_nPolynomial = 0;
    DWORD m_nInitialValue = 0;
    DWORD m_nFinalXor = 0;
    bool m_bReflectInput = false;
    bool m_bReflectOutput = false;
    DWORD m_Table[256] = {};
    DWORD m_nRegister = 0;
};
