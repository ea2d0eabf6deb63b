#include "Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvo/base/assert.h"

namespace {

const BYTE* bytesOf(const char* text) { return reinterpret_cast<const BYTE*>(text); }

struct CheckCase {
    const char* name;
    DWORD polynomial, initialValue, finalXor;
    BOOL reflectInput, reflectOutput;
    DWORD check;  // CRC of "123456789"
};

// Published check values of the catalogue, plus the two mixed reflections
// whose only difference is the bit reversal before the final XOR.
const CheckCase kChecks[] = {
    {"MPEG-2", 0x04C11DB7, 0xFFFFFFFF, 0x00000000, FALSE, FALSE, 0x0376E6E7},
    {"ISO-HDLC", 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, TRUE, TRUE, 0xCBF43926},
    {"BZIP2", 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, FALSE, FALSE, 0xFC891918},
    {"POSIX-like", 0x04C11DB7, 0x00000000, 0xFFFFFFFF, FALSE, FALSE, 0x765E7680},
    {"ISCSI", 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, 2, 7, 0xE3069283},  // any non-zero flag is true
    {"reflect in only", 0x04C11DB7, 0xFFFFFFFF, 0x00000000, TRUE, FALSE, 0x9B63D02C},
    {"reflect out only", 0x04C11DB7, 0xFFFFFFFF, 0x00000000, FALSE, TRUE, 0xE7676EC0},
};

TEST(Crc32, CheckValuesOfParameterSets) {
    for (const auto& c : kChecks) {
        CCrc32 crc(c.polynomial, c.initialValue, c.finalXor, c.reflectInput, c.reflectOutput);
        EXPECT_EQ(crc.Calc(bytesOf("123456789"), 9), c.check) << c.name;
        // Set up again on a used object: the table and register follow.
        CCrc32 reused(1);
        reused.Calc(bytesOf("xyz"), 3);
        reused.Setup(c.polynomial, c.initialValue, c.finalXor, c.reflectInput, c.reflectOutput);
        EXPECT_EQ(reused.Calc(bytesOf("123456789"), 9), c.check) << c.name;
    }
}

TEST(Crc32, ModesSelectThePresets) {
    struct { int mode; DWORD check; DWORD empty; } cases[] = {
        {1, 0x0376E6E7, 0xFFFFFFFF}, {0, 0xCBF43926, 0x00000000},
        {2, 0xCBF43926, 0x00000000}, {-1, 0xCBF43926, 0x00000000},
    };
    for (const auto& c : cases) {
        CCrc32 crc(c.mode);
        EXPECT_EQ(crc.Calc(bytesOf("123456789"), 9), c.check) << c.mode;
        EXPECT_EQ(crc.Calc(bytesOf(""), 0), c.empty) << c.mode;
        EXPECT_EQ(crc.Calc(nullptr, 0), c.empty) << c.mode;
    }
    CCrc32 byDefault;
    EXPECT_EQ(byDefault.Calc(bytesOf("123456789"), 9), 0xCBF43926u);
}

TEST(Crc32, UpdateInPiecesAndUpToTheTerminator) {
    CCrc32 crc(1);
    crc.Reset();
    crc.Update(bytesOf("1234"), 4);
    crc.Update(bytesOf("56789"), 5);
    EXPECT_EQ(crc.Final(), 0x0376E6E7u);
    EXPECT_EQ(crc.GetRegister(), 0x0376E6E7u);  // the register keeps the result

    crc.Reset();
    crc.Update(bytesOf("123456789"), 0xFFFFFFFF);
    EXPECT_EQ(crc.Final(), 0x0376E6E7u);
}

TEST(Crc32, UpdateWithoutDataReportsAndReadsNothing) {
    kvo::base::AssertCapture capture;
    CCrc32 crc(1);
    crc.Reset();
    crc.Update(bytesOf("1234"), 4);
    const DWORD before = crc.GetRegister();
    crc.Update(nullptr, 5);
    crc.Update(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(crc.GetRegister(), before);
    crc.Update(nullptr, 0);  // nothing to read: no report
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].source, L"MyCrc32\\ccrc32");
    EXPECT_EQ(reports[0].line, 119);
    EXPECT_EQ(reports[0].expression, L"size == 0 || data");
}

TEST(Crc32, WordWiseFeedsEachGroupReversed) {
    struct { std::vector<BYTE> bytes; DWORD crc; } frames[] = {
        {{0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}, 0xDFA838F9},  // discovery request
        {{0xCD, 0xF1, 0x00, 0x00, 0x04, 0x00, 0x4A, 0x01, 0x01, 0x00, 0x00, 0x00}, 0x2462A394},
        {{0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xFA2F3A44},
    };
    CCrc32 crc(1);
    for (const auto& f : frames) {
        EXPECT_EQ(crc.CalcWordCrc(f.bytes.data(), static_cast<UINT>(f.bytes.size())), f.crc);
        // The same through the word pointer of the original interface.
        std::vector<DWORD> words(f.bytes.size() / 4);
        std::memcpy(words.data(), f.bytes.data(), f.bytes.size());
        EXPECT_EQ(crc.CalcWordCrc(words.data(), static_cast<UINT>(f.bytes.size())), f.crc);
    }
    CCrc32 reversed(1);
    EXPECT_EQ(crc.CalcWordCrc(bytesOf("abcd"), 4), reversed.Calc(bytesOf("dcba"), 4));
    EXPECT_EQ(crc.CalcWordCrc(bytesOf("abcdefgh"), 8), reversed.Calc(bytesOf("dcbahgfe"), 8));
}

TEST(Crc32, WordWiseIgnoresTrailingBytes) {
    CCrc32 crc(1);
    // Exactly sized buffers: the address sanitizer sees any read past them.
    const std::vector<BYTE> three{'a', 'b', 'c'};
    auto heap3 = std::make_unique<BYTE[]>(3);
    std::memcpy(heap3.get(), three.data(), 3);
    EXPECT_EQ(crc.CalcWordCrc(heap3.get(), 3), 0xFFFFFFFFu);
    EXPECT_EQ(crc.CalcWordCrc(static_cast<const BYTE*>(nullptr), 8), 0xFFFFFFFFu);

    auto heap10 = std::make_unique<BYTE[]>(10);
    std::memcpy(heap10.get(), "abcdefghij", 10);
    EXPECT_EQ(crc.CalcWordCrc(heap10.get(), 10), crc.CalcWordCrc(bytesOf("abcdefgh"), 8));

    CCrc32 common;  // mode 0: Final of the initial value is 0
    EXPECT_EQ(common.CalcWordCrc(heap3.get(), 3), 0x00000000u);
}

// The definition, one bit at a time and most significant bit first, written
// apart from the unit: what its eight-byte tables must reproduce.
DWORD bitwiseCrc(const CheckCase& c, const std::vector<BYTE>& feed) {
    auto reflect = [](DWORD v, int bits) {
        DWORD out = 0;
        for (int bit = 0; bit < bits; ++bit)
            if (v & (1u << bit)) out |= 1u << (bits - 1 - bit);
        return out;
    };
    DWORD reg = c.initialValue;
    for (BYTE b : feed) {
        reg ^= (c.reflectInput ? reflect(b, 8) : b) << 24;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ c.polynomial : reg << 1;
    }
    return (c.reflectOutput ? reflect(reg, 32) : reg) ^ c.finalXor;
}

// Lengths 0 to 200 at every alignment reach every path: the byte and word
// steps alone, one 64-byte run folded, four lanes over several rounds, and the
// tails after them; longer runs go through the 512-bit registers where there
// are any, with every kind of rest after them.
std::vector<std::size_t> referenceLengths() {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {255, 256, 511, 1000, 1024 + 64 + 16 + 3, 4109}) lengths.push_back(n);
    return lengths;
}

TEST(Crc32, MatchesTheBitwiseDefinitionAtEveryLengthAlignmentAndPath) {
    std::mt19937 random(20261214);
    // Tables alone, folded 128 bits a step, and with 512-bit registers where the processor has them.
    struct Path {
        bool carryless, wide;
        const char* name;
    };
    std::vector<Path> paths{{false, false, " tables"}};
    if (CCrc32::CarrylessMultiplyAvailable()) paths.insert(paths.end(), {{true, false, " folded"}, {true, true, " wide"}});
    for (const Path& path : paths) {
        CCrc32::UseCarrylessMultiply(path.carryless, path.wide);
        for (const auto& c : kChecks) {
            CCrc32 crc(c.polynomial, c.initialValue, c.finalXor, c.reflectInput, c.reflectOutput);
            for (std::size_t length : referenceLengths()) {
                for (std::size_t offset = 0; offset < 8; ++offset) {
                    // Exactly sized, so the address sanitizer sees a read past the end.
                    auto block = std::make_unique<BYTE[]>(offset + length);
                    BYTE* data = block.get() + offset;
                    std::vector<BYTE> bytes(length);
                    for (auto& b : bytes) b = static_cast<BYTE>(random());
                    std::copy(bytes.begin(), bytes.end(), data);
                    const UINT size = static_cast<UINT>(length);
                    const std::string where = std::string(c.name) + path.name + " length " +
                                              std::to_string(length) + " offset " + std::to_string(offset);
                    const DWORD expected = bitwiseCrc(c, bytes);

                    EXPECT_EQ(crc.Calc(data, size), expected) << where;

                    const UINT split = length ? static_cast<UINT>(random() % (length + 1)) : 0;
                    crc.Reset();
                    crc.Update(data, split);
                    crc.Update(data + split, size - split);
                    EXPECT_EQ(crc.Final(), expected) << where << " split " << split;

                    std::vector<BYTE> grouped;  // each whole 4-byte group reversed, the rest left out
                    for (std::size_t g = 0; g + 4 <= length; g += 4)
                        grouped.insert(grouped.end(), {bytes[g + 3], bytes[g + 2], bytes[g + 1], bytes[g]});
                    EXPECT_EQ(crc.CalcWordCrc(data, size), bitwiseCrc(c, grouped)) << where << " word-wise";
                }
            }
        }
        for (int mode : {0, 1}) {  // the presets take the same tables as the parameter sets
            CCrc32 preset(mode);
            const CheckCase& same = kChecks[mode == 1 ? 0 : 1];
            std::vector<BYTE> bytes(300);
            for (auto& b : bytes) b = static_cast<BYTE>(random());
            EXPECT_EQ(preset.Calc(bytes.data(), 300), bitwiseCrc(same, bytes)) << mode;
        }
    }
    CCrc32::UseCarrylessMultiply(true);
}

TEST(Crc32, Reflections) {
    struct { BYTE in, out; } bytes[] = {{0x01, 0x80}, {0x80, 0x01}, {0xF0, 0x0F}, {0xA5, 0xA5}, {0x12, 0x48}};
    for (const auto& b : bytes) EXPECT_EQ(CCrc32::Reflect8(b.in), b.out);
    EXPECT_EQ(CCrc32::Reflect32(0x04C11DB7), 0xEDB88320u);
    EXPECT_EQ(CCrc32::Reflect32(0x00000001), 0x80000000u);
    EXPECT_EQ(CCrc32::Reflect32(CCrc32::Reflect32(0x12345678)), 0x12345678u);
}

}  // namespace
