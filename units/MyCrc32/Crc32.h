// Table-driven CRC-32 with free Rocksoft-model parameters.
//
// The instruments' data streams are checked frame by frame on the receive
// thread, so the CRC must cost a small fraction of copying the same bytes.
// Runs of 64 bytes or more are folded 16 bytes a step with the processor's
// carry-less multiply where it has one; the rest goes eight bytes a step
// through tables (slicing by eight). Each object holds its own tables (8 KiB,
// built by Setup in a few microseconds): modules are unloaded, so nothing may
// outlive them in a cache of the process.
// An object is used by one thread at a time; the shared tables are read-only.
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

    // Whether runs are folded by carry-less multiply when the processor can
    // (the default), and with its 512-bit registers where it has them; off,
    // every byte goes through the tables. Process-wide, for tests and
    // benchmarks that compare the paths.
    static void UseCarrylessMultiply(bool allowed, bool wideRegisters = true);
    static bool CarrylessMultiplyAvailable();

    static BYTE Reflect8(BYTE value);
    static DWORD Reflect32(DWORD value);

    DWORD GetRegister() const { return m_nRegister; }

private:
    void UpdateByte(BYTE b) {
        if (m_bReflectInput)
            m_nRegister = (m_nRegister >> 8) ^ m_Tables.rows[0][(b ^ m_nRegister) & 0xFF];
        else
            m_nRegister = (m_nRegister << 8) ^ m_Tables.rows[0][((m_nRegister >> 24) ^ b) & 0xFF];
    }
    // Eight bytes as two 32-bit values, each holding its four bytes in the
    // order the register takes them (first byte in the top bits unless the
    // input is reflected, then in the low bits).
    void UpdateEight(DWORD first, DWORD second) {
        const auto& t = m_Tables.rows;
        const DWORD r = m_nRegister ^ first;
        if (m_bReflectInput)
            m_nRegister = t[7][r & 0xFF] ^ t[6][(r >> 8) & 0xFF] ^ t[5][(r >> 16) & 0xFF] ^ t[4][r >> 24] ^
                          t[3][second & 0xFF] ^ t[2][(second >> 8) & 0xFF] ^ t[1][(second >> 16) & 0xFF] ^
                          t[0][second >> 24];
        else
            m_nRegister = t[7][r >> 24] ^ t[6][(r >> 16) & 0xFF] ^ t[5][(r >> 8) & 0xFF] ^ t[4][r & 0xFF] ^
                          t[3][second >> 24] ^ t[2][(second >> 16) & 0xFF] ^ t[1][(second >> 8) & 0xFF] ^
                          t[0][second & 0xFF];
    }
    // Folds whole 16-byte blocks of a run of at least 64 bytes into the
    // register and returns how many bytes it took (0 when it cannot fold).
    // Word-wise, each 4-byte group is taken backwards.
    UINT Fold(const BYTE* data, UINT size, bool wordWise);

    DWORD m_nPolynomial = 0;
    DWORD m_nInitialValue = 0;
    DWORD m_nFinalXor = 0;
    bool m_bReflectInput = false;
    bool m_bReflectOutput = false;
public:
    // Row k: the register's change for a byte followed by k zero bytes. Fold
    // constants: x^n mod P for the two 64-bit halves of a 128-bit block moved
    // n bits on, by one block (128), by four (512) and by sixteen (2048).
    struct Tables {
        DWORD rows[8][256];
        unsigned long long fold1[2];
        unsigned long long fold4[2];
        unsigned long long fold16[2];
    };

private:
    Tables m_Tables{};
    DWORD m_nRegister = 0;
};
