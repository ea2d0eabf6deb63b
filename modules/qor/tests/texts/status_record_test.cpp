// The status record: hexadecimal digits into bytes, the header, the page
// conversions by page type, the error mask and the digital input edges.
#include <gtest/gtest.h>

#include <string>

#include "QorStatus.h"

namespace {

// 96 digits: the header bytes given, the rest 0, and the page bytes given.
std::string recordText(std::initializer_list<std::pair<int, int>> bytes) {
    // Digits start as '0', so a byte that a test does not list decodes as 0. The 96 digits make 48
    // bytes: 24 of header, then 24 of page.
    std::string digits(QOR_STATUS_HEX_DIGITS, '0');
    static const char kHex[] = "0123456789ABCDEF";
    for (const auto& [index, value] : bytes) {
        // The high nibble goes first: {5, 0xC2} puts 'C' at digit 10 and '2' at digit 11. Indexes
        // must stay below 48, as nothing here checks them.
        digits[2 * index] = kHex[(value >> 4) & 15];
        digits[2 * index + 1] = kHex[value & 15];
    }
    return digits;
}

TEST(QorStatusRecord, HexDigitsIntoBytes) {
    struct Case {
        const char* name;
        const char* text;
        int n;
        bool ok;
        std::vector<BYTE> bytes;  // what must be written
    } cases[] = {
        {"upper-case digits", "0A1BFF", 3, true, {0x0A, 0x1B, 0xFF}},
        {"lower case is refused after the bytes before it", "0A1b", 2, false, {0x0A}},
        {"stray character", "G0", 1, false, {}},
        {"the text ends early", "AB", 2, false, {0xAB}},
        {"nothing asked", "", 0, true, {}},
    };
    for (const auto& c : cases) {
        BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // The 0xEE fill shows how far the decoder wrote. No case writes more than three bytes, so
        // the guard byte checked at the end of the loop is still inside out[4].
        EXPECT_EQ(HexToBytes(c.text, out, c.n), c.ok) << c.name;
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(out[i], c.bytes[i]) << c.name << " byte " << i;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.name << ": nothing written past the last good byte";
    }
    BYTE out[2];
    EXPECT_FALSE(HexToBytes(nullptr, out, 1));
    EXPECT_FALSE(HexToBytes("00", nullptr, 1));
    EXPECT_TRUE(HexToBytesW(L"C2", out, 1));
    EXPECT_EQ(out[0], 0xC2);
    WORD w = 0x1234;
    // The helpers swap in place, so a second call on the same word would put the network order
    // back.
    HtonsInPlace(&w);
    EXPECT_EQ(w, 0x3412);
    DWORD d = 0x01020304;
    HtonlInPlace(&d);
    EXPECT_EQ(d, 0x04030201u);
}

TEST(QorStatusRecord, HeaderMaskAndIO) {
    QorStatusRecord record;
    // Byte 5 holds the digital lines: 0xC2 has bits 6 and 7 set, which gives outputs 3, and its
    // low bits 10 read as input 1 on because a clear bit means on. The error mask starts at byte
    // 12 with eight bits a byte, lowest first: 0x01 in byte 17 is bit (17 - 12) * 8 = 40, and 0x02
    // in byte 19 is bit 7 * 8 + 1 = 57.
    ASSERT_TRUE(DecodeStatusRecord(
        recordText({{0, 3}, {1, 9}, {5, 0xC2}, {12, 0x08}, {17, 0x01}, {19, 0x02}, {22, 0x7C}}).c_str(), record));
    EXPECT_EQ(record.PageType(), 3);
    EXPECT_EQ(record.State(), 9);
    EXPECT_EQ(record.InputBits(), 1) << "input 1 on (bit 0 clear), input 2 off";
    EXPECT_EQ(record.OutputBits(), 3);
    const CBitMask64 mask = record.ErrorMask();
    EXPECT_TRUE(mask.IsSet(3));
    EXPECT_TRUE(mask.IsSet(40));
    EXPECT_TRUE(mask.IsSet(57));
    EXPECT_EQ(mask.CountBits(), 3);
    EXPECT_EQ(mask.HighestSetBit(), 57);
    EXPECT_EQ(record.header[QOR_STATUS_OPTIONS], 0x7C);
}

// Which words are swapped depends on the page type. A 32-bit word that is swapped reads 0x0102;
// one left as received reads 0x02010000 on the little-endian host. For 16-bit words the pair is
// 0x0102 and 0x0201.
TEST(QorStatusRecord, PagesTurnToHostOrderByType) {
    struct Case {
        int type;
        int offset;       // within the page
        bool dword;       // read back as 32 or 16 bits
        unsigned value;   // in host order
    } cases[] = {
        {1, 0, true, 0x0102},       {1, 20, true, 0x0102},     {0, 12, true, 0x0102},
        {0, 16, true, 0x02010000},  // as received
        {2, 0, true, 0x0102},       {2, 4, true, 0x02010000},  {2, 8, false, 0x0102},
        {2, 12, false, 0x0102},     {2, 14, false, 0x0201},    {3, 0, true, 0x02010000},
        {4, 8, true, 0x0102},       {5, 16, true, 0x0102},     {6, 0, true, 0x02010000},
        {7, 20, true, 0x02010000},
    };
    for (const auto& c : cases) {
        // The wire carries 00 00 01 02 at the page offset (big-endian 0x0102
        // for a 32-bit word; 01 02 for a 16-bit word two bytes on).
        const int at = 24 + c.offset;
        QorStatusRecord record;
        const std::string text = c.dword ? recordText({{0, c.type}, {at + 2, 1}, {at + 3, 2}})
                                         : recordText({{0, c.type}, {at, 1}, {at + 1, 2}});
        ASSERT_TRUE(DecodeStatusRecord(text.c_str(), record));
        ASSERT_TRUE(record.hasPage);
        // The 16-bit word is put together low byte first, so the result shows whether the decoder
        // swapped the two bytes.
        const unsigned got = c.dword ? record.PageDWord(c.offset)
                                     : unsigned(record.page[c.offset] | record.page[c.offset + 1] << 8);
        EXPECT_EQ(got, c.value) << "type " << c.type << " offset " << c.offset;
    }
    QorStatusRecord record;
    ASSERT_TRUE(DecodeStatusRecord(recordText({{0, 8}, {1, 2}}).c_str(), record)) << "a type above 7 keeps the header";
    EXPECT_FALSE(record.hasPage);
    EXPECT_EQ(record.State(), 2);
    std::string bad = recordText({});
    // Digit 95 is the last one, so the whole record must be checked before it is accepted. The
    // 94-digit text below no longer contains this 'f' and fails for its length alone.
    bad[95] = 'f';
    EXPECT_FALSE(DecodeStatusRecord(bad.c_str(), record));
    EXPECT_FALSE(DecodeStatusRecord(bad.substr(0, 94).c_str(), record)) << "short record";
}

// A clear bit means on, so 0x02 to 0x01 reports input 0 going off and input 1 going on, in that
// order.
TEST(QorStatusRecord, InputEdgesInputOneFirst) {
    struct Case {
        BYTE before, after;
        std::vector<std::pair<int, bool>> edges;
    } cases[] = {
        {0x03, 0x01, {{1, true}}},
        {0x00, 0x03, {{0, false}, {1, false}}},
        {0x02, 0x01, {{0, false}, {1, true}}},
        {0x43, 0x83, {}},  // outputs alone are no input edge
    };
    for (const auto& c : cases) {
        const auto edges = FindInputEdges(c.before, c.after);
        // The sizes must match before the loop below indexes both lists.
        ASSERT_EQ(edges.size(), c.edges.size()) << int(c.before) << "->" << int(c.after);
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(edges[i].input, c.edges[i].first);
            EXPECT_EQ(edges[i].on, c.edges[i].second);
        }
    }
}

}  // namespace
