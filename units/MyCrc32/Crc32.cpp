#include "Crc32.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kvobase.h"

namespace {
constexpr DWORD kPolynomial = 0x04C11DB7;
constexpr DWORD kAllOnes = 0xFFFFFFFF;

using SliceTables = CCrc32::Tables;

std::atomic<bool> g_carrylessAllowed{true};
std::atomic<bool> g_wideAllowed{true};

// x^n mod P, bit i the coefficient of x^i.
DWORD powerMod(DWORD polynomial, int n) {
    DWORD r = 1;
    for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
    return r;
}

void setFoldConstants(SliceTables& t, DWORD polynomial, bool reflectInput) {
    // Reflected registers hold x^(n-1) mod P bit-reversed: the product of two
    // reversed operands comes out one bit short of the reversed product.
    auto pair = [&](unsigned long long (&k)[2], int distance) {
        if (reflectInput) {
            // The low half of a reflected block holds the high coefficients.
            k[0] = std::uint64_t{CCrc32::Reflect32(powerMod(polynomial, distance + 63))} << 32;
            k[1] = std::uint64_t{CCrc32::Reflect32(powerMod(polynomial, distance - 1))} << 32;
        } else {
            k[0] = powerMod(polynomial, distance);
            k[1] = powerMod(polynomial, distance + 64);
        }
    };
    pair(t.fold1, 128);
    pair(t.fold4, 512);
    pair(t.fold16, 2048);
}

void buildTables(SliceTables& t, DWORD polynomial, bool reflectInput) {
    auto& first = t.rows[0];
    if (reflectInput) {
        const DWORD p = CCrc32::Reflect32(polynomial);
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ p : c >> 1;
            first[i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (DWORD i = 0; i < 256; ++i) {
                const DWORD prev = t.rows[k - 1][i];
                t.rows[k][i] = (prev >> 8) ^ first[prev & 0xFF];
            }
    } else {
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i << 24;
            for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ polynomial : c << 1;
            first[i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (DWORD i = 0; i < 256; ++i) {
                const DWORD prev = t.rows[k - 1][i];
                t.rows[k][i] = (prev << 8) ^ first[prev >> 24];
            }
    }
    setFoldConstants(t, polynomial, reflectInput);
}

DWORD loadLittle(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

DWORD loadBig(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}
#if defined(__x86_64__)
bool cpuCanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return can;
}

// One 16-byte block as a 128-bit register in the CRC's bit order: not
// reflected, bit i is the coefficient of x^i, so the block's first byte goes
// on top; reflected, the first byte stays at the bottom. Word-wise, each
// 4-byte group is taken backwards first.
__attribute__((target("ssse3"))) __m128i blockOrder(bool reflectInput, bool wordWise) {
    if (!reflectInput)
        return wordWise ? _mm_setr_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3)
                        : _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return wordWise ? _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)
                    : _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

bool cpuCanFoldWide() {
    static const bool can = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("vpclmulqdq");
    return can;
}

#define KVO_CRC_WIDE __attribute__((target("avx512f,avx512bw,vpclmulqdq")))

KVO_CRC_WIDE __m512i broadcastLane(__m128i lane) { return _mm512_maskz_broadcast_i32x4(0xFFFF, lane); }

KVO_CRC_WIDE __m512i loadWide(const BYTE* data, __m512i order) {
    return _mm512_shuffle_epi8(_mm512_loadu_si512(data), order);
}

KVO_CRC_WIDE __m512i foldWide(__m512i value, __m512i constants, __m512i next) {
    const __m512i low = _mm512_clmulepi64_epi128(value, constants, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, constants, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

// The four-lane fold below, four blocks to a 512-bit register and four such
// registers 256 bytes apart. Leaves in `lane` what the four lanes would hold
// after the same bytes and returns the blocks taken (at least 16 needed).
KVO_CRC_WIDE UINT foldSixteens(const SliceTables& t, __m128i order128, const BYTE* data, UINT blocks, __m128i start,
                               __m128i (&lane)[4]) {
    const __m512i order = broadcastLane(order128);
    const __m512i by16 = broadcastLane(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.fold16)));
    const __m512i by4 = broadcastLane(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.fold4)));
    __m512i acc[4] = {_mm512_xor_si512(loadWide(data, order), _mm512_inserti32x4(_mm512_setzero_si512(), start, 0)),
                      loadWide(data + 64, order), loadWide(data + 128, order), loadWide(data + 192, order)};
    UINT block = 16;
    for (; blocks - block >= 16; block += 16)
        for (UINT k = 0; k < 4; ++k) acc[k] = foldWide(acc[k], by16, loadWide(data + 16 * (block + 4 * k), order));
    __m512i value = foldWide(acc[0], by4, acc[1]);
    value = foldWide(value, by4, acc[2]);
    value = foldWide(value, by4, acc[3]);
    // The zero-masking forms: the plain ones start from an undefined register,
    // which the compiler warns about.
    lane[0] = _mm512_maskz_extracti32x4_epi32(0xF, value, 0);
    lane[1] = _mm512_maskz_extracti32x4_epi32(0xF, value, 1);
    lane[2] = _mm512_maskz_extracti32x4_epi32(0xF, value, 2);
    lane[3] = _mm512_maskz_extracti32x4_epi32(0xF, value, 3);
    return block;
}
#undef KVO_CRC_WIDE

__attribute__((target("ssse3"))) __m128i loadBlock(const BYTE* data, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), order);
}

__attribute__((target("pclmul,ssse3"))) __m128i foldBlock(__m128i value, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the blocks into a 128-bit remainder congruent to the message; the
// register goes into its first four bytes. Returns the remainder's four
// 32-bit parts, lowest first.
__attribute__((target("pclmul,ssse3"))) void foldBlocks(const SliceTables& t, bool reflectInput, bool wordWise,
                                                        const BYTE* data, UINT blocks, DWORD reg, DWORD (&out)[4]) {
    const __m128i order = blockOrder(reflectInput, wordWise);
    const __m128i start = reflectInput ? _mm_cvtsi32_si128(static_cast<int>(reg))
                                       : _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(reg)), 12);
    const __m128i by1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.fold1));
    const __m128i by4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.fold4));
    // Four lanes a block apart hide the multiply's latency.
    __m128i lane[4];
    UINT block = 4;
    if (blocks >= 16 && g_wideAllowed.load(std::memory_order_relaxed) && cpuCanFoldWide()) {
        block = foldSixteens(t, order, data, blocks, start, lane);
    } else {
        lane[0] = _mm_xor_si128(loadBlock(data, order), start);
        for (UINT k = 1; k < 4; ++k) lane[k] = loadBlock(data + 16 * k, order);
    }
    for (; blocks - block >= 4; block += 4)
        for (UINT k = 0; k < 4; ++k) lane[k] = foldBlock(lane[k], by4, loadBlock(data + 16 * (block + k), order));
    __m128i value = foldBlock(lane[0], by1, lane[1]);
    value = foldBlock(value, by1, lane[2]);
    value = foldBlock(value, by1, lane[3]);
    for (; block < blocks; ++block) value = foldBlock(value, by1, loadBlock(data + 16 * block, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value);
}
#endif
}  // namespace

void CCrc32::UseCarrylessMultiply(bool allowed, bool wideRegisters) {
    g_carrylessAllowed = allowed;
    g_wideAllowed = wideRegisters;
}

bool CCrc32::CarrylessMultiplyAvailable() {
#if defined(__x86_64__)
    return cpuCanFold();
#else
    return false;
#endif
}

UINT CCrc32::Fold(const BYTE* data, UINT size, bool wordWise) {
#if defined(__x86_64__)
    if (size < 64 || !g_carrylessAllowed.load(std::memory_order_relaxed) || !cpuCanFold()) return 0;
    const UINT blocks = size / 16;
    DWORD rest[4];
    foldBlocks(m_Tables, m_bReflectInput, wordWise, data, blocks, m_nRegister, rest);
    // The remainder stands for everything folded: run it through the tables
    // as the last 16 bytes of a message that starts from an empty register.
    m_nRegister = 0;
    if (m_bReflectInput) {
        UpdateEight(rest[0], rest[1]);
        UpdateEight(rest[2], rest[3]);
    } else {
        UpdateEight(rest[3], rest[2]);
        UpdateEight(rest[1], rest[0]);
    }
    return blocks * 16;
#else
    (void)data;
    (void)size;
    (void)wordWise;
    return 0;
#endif
}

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
    buildTables(m_Tables, polynomial, m_bReflectInput);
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
    UINT i = Fold(data, size, false);
    // Each value holds its four bytes in the order the register takes them.
    if (m_bReflectInput)
        for (; size - i >= 8; i += 8) UpdateEight(loadLittle(data + i), loadLittle(data + i + 4));
    else
        for (; size - i >= 8; i += 8) UpdateEight(loadBig(data + i), loadBig(data + i + 4));
    for (; i < size; ++i) UpdateByte(data[i]);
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
        // Byte 3 of each group goes first: the group read backwards, which
        // is the other byte order from the one Update reads in.
        UINT i = Fold(bytes, whole, true);
        if (m_bReflectInput)
            for (; whole - i >= 8; i += 8) UpdateEight(loadBig(bytes + i), loadBig(bytes + i + 4));
        else
            for (; whole - i >= 8; i += 8) UpdateEight(loadLittle(bytes + i), loadLittle(bytes + i + 4));
        for (; i < whole; i += 4) {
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
