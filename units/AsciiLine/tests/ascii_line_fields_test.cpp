// The field readers and checksums of the ASCII lines, alone and through the
// bounded line view that the command wrappers read replies with.
#include "AsciiLineFields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CAsciiLine lineOf(std::string_view text) { return CAsciiLine(text); }

TEST(AsciiLineFields, DecimalFields) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        int expected;
    } cases[] = {
        {"blank, sign and two digits", " -12", 4, -12},
        {"plus sign and four digits", "+0007", 5, 7},
        {"width 0 reads nothing", "123", 0, 0},
        {"width cuts the digits", "12345", 3, 123},
        {"stops at a stray character", "12x4", 4, 12},
        {"stops at the NUL", "9", 5, 9},
        {"blanks use up the width", "   5", 3, 0},
        {"a sign alone is 0", "-", 1, 0},
        {"second sign stops", "--5", 3, 0},
        {"null text", nullptr, 3, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecField(c.text, c.width), c.expected) << c.name;
}

TEST(AsciiLineFields, HexadecimalFields) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        unsigned expected;
    } cases[] = {
        {"digit and lower-case letter", "1f", 2, 31},
        {"upper-case letters", "AB", 2, 0xAB},
        {"letter beyond f", "g1", 2, 0},
        {"two blanks use up a width of 2", "  7", 2, 0},
        {"blank then digits", " 7F", 3, 0x7F},
        {"stops at a colon", "12:3", 4, 0x12},
        {"null text", nullptr, 4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexField(c.text, c.width), c.expected) << c.name;
    EXPECT_EQ(ParseHexFieldW(L" 1f", 3), 31u);
    EXPECT_EQ(ParseHexFieldW(L"G", 1), 0u);
}

TEST(AsciiLineFields, LetterTagsAndChecksums) {
    EXPECT_TRUE(MatchLetterSequence("A....B....C....D", 4, 5, 'A'));
    EXPECT_FALSE(MatchLetterSequence("A....B....D....C", 4, 5, 'A'));
    EXPECT_TRUE(MatchLetterSequence(nullptr, 4, 5, 'A'));
    EXPECT_TRUE(MatchLetterSequence("x", 0, 5, 'A'));

    struct Case {
        const char* name;
        const char* line;
        int n;
        bool sum16, sum24;
    } cases[] = {
        // The free forms stop at the text's end: four digits also hold the
        // 24-bit sum when it fits them (the line view insists on six).
        {"abc holds 0126", "abc:0126", 3, true, true},
        {"24-bit form of abc", "abc:000126", 3, false, true},
        {"wrong digits", "abc:0127", 3, false, false},
        {"no colon behind the payload", "abc;0126", 3, false, false},
        {"lower-case digits read too", "\xff\xff:01fe", 2, true, true},
        {"digit field cut by a colon", "abc:01:26", 3, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckSum16(c.line, c.n), c.sum16) << c.name;
        EXPECT_EQ(CheckSum24(c.line, c.n), c.sum24) << c.name;
    }
    // 300 bytes of 0xFF sum to 76500: 0x2AD4 in 16 bits, 0x012AD4 in 24.
    const std::string heavy(300, '\xff');
    EXPECT_TRUE(CheckSum16((heavy + ":2AD4").c_str(), 300));
    EXPECT_TRUE(CheckSum24((heavy + ":012AD4").c_str(), 300));
    EXPECT_FALSE(CheckSum16(nullptr, 3));
}

TEST(AsciiLineFields, LineViewNeverReadsPastTheLine) {
    // No NUL behind the bytes: the view must stop at its length on its own.
    const std::string reply = "WRrL190U8";
    const CAsciiLine line = lineOf(reply);
    EXPECT_EQ(line.Dec(4, 3), 190);
    EXPECT_EQ(line.Dec(8, 3), 8) << "a field past the end reads what is there";
    EXPECT_EQ(line.Dec(9, 3), 0);
    EXPECT_EQ(line.Hex(-1, 2), 0u);
    EXPECT_EQ(line.At(9), '\0');
    EXPECT_FALSE(line.Letters(3, 2, 4, 'L')) << "U is not M";
    EXPECT_FALSE(line.Letters(3, 3, 4, 'L')) << "third tag lies beyond the line";
    EXPECT_TRUE(lineOf("AGrA1B2C3D4\n").Letters(3, 4, 2, 'A'));
    EXPECT_TRUE(lineOf("xxabc:0126\n").HasCheckSum16(2, 3));
    EXPECT_FALSE(lineOf("xxabc:012").HasCheckSum16(2, 3)) << "digits cut off";
    EXPECT_FALSE(lineOf("abc").HasCheckSum24(0, 3));
    EXPECT_FALSE(lineOf("abc:0126\n").HasCheckSum24(0, 3)) << "the view wants all six digits";
    EXPECT_TRUE(line.HasAt(3, "L190"));
    EXPECT_FALSE(line.HasAt(8, "8x"));
    EXPECT_FALSE(line.HasAt(10, ""));
}

TEST(AsciiLineFields, TextBehindTheEchoLosesTrailingWhiteSpace) {
    struct Case {
        const char* reply;
        int pos;
        const wchar_t* expected;
    } cases[] = {
        {"DTrQor18DAD800\n", 3, L"Qor18DAD800"},
        {"SNr 12 34 \r\n", 3, L" 12 34"},
        {"SNr\n", 3, L""},
        {"SNr", 7, L""},
        {"EXr\xe8\n", 3, L"\u010d"},  // 0xE8 in the 1250 code page
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(lineOf(c.reply).TextFrom(c.pos).GetString()), c.expected) << c.reply;
}

}  // namespace

namespace {

TEST(AsciiLineFields, CheckedFieldsRefuseStrayCharacters) {
    // The strict reading wants digits to the field's end; the padded one also
    // takes a field that blanks or the line's end close early. -1: no value.
    struct Case {
        const char* line;
        int pos, width;
        int strict, padded;
    } cases[] = {
        {"SFr10\n", 3, 2, 10, 10},
        {"SFrSFr10\n", 3, 2, -1, -1},  // a cut answer glued to the next
        {"OTr-0012\n", 3, 5, -12, -12},
        {"OTr 0012\n", 3, 5, 12, 12},
        {"OTr  +\n", 3, 3, -1, -1},    // no digit
        {"OTr1-2\n", 3, 3, -1, -1},    // sign in the middle
        {"SFr1\n", 3, 2, -1, 1},       // the line feed ends the field early
        {"SFr1", 3, 2, -1, -1},         // the field runs past the line
        {"LLrL01H01234 \n", 7, 6, -1, 1234},  // right-padded
        {"OTr -12 \n", 3, 5, -1, -12},  // padded on both sides
        {"SFr1\r\n", 3, 3, -1, 1},
        {"SFr1 2\n", 3, 3, -1, -1},    // a digit behind the padding
        {"SFr1S\n", 3, 2, -1, -1},     // a cut answer glued to the next
        {"SFr  \n", 3, 2, -1, -1},     // blanks alone
    };
    for (const auto& c : cases) {
        const std::string text = c.line;
        int strict = -1, padded = -1;
        EXPECT_EQ(lineOf(text).ReadDec(c.pos, c.width, &strict), c.strict != -1) << c.line;
        EXPECT_EQ(strict, c.strict) << c.line;
        EXPECT_EQ(lineOf(text).ReadPaddedDec(c.pos, c.width, &padded), c.padded != -1) << c.line;
        EXPECT_EQ(padded, c.padded) << c.line;
    }
    unsigned hex = 7;
    EXPECT_TRUE(lineOf("BMr1f\n").ReadHex(3, 2, &hex));
    EXPECT_EQ(hex, 0x1Fu);
    EXPECT_FALSE(lineOf("BMr-1\n").ReadHex(3, 2, &hex)) << "no sign in hexadecimal fields";
    EXPECT_FALSE(lineOf("BMrBMr1F\n").ReadHex(3, 2, &hex)) << "B and M: M is no digit";
    EXPECT_FALSE(lineOf("BMrBMr1F\n").ReadPaddedHex(3, 2, &hex)) << "B and M: M is no digit";
    EXPECT_FALSE(lineOf("BMrA \n").ReadHex(3, 2, &hex));
    EXPECT_EQ(hex, 0x1Fu);
    EXPECT_TRUE(lineOf("BMrA \n").ReadPaddedHex(3, 2, &hex)) << "right-padded";
    EXPECT_EQ(hex, 0xAu);
    EXPECT_FALSE(lineOf("BMr \n").ReadPaddedHex(3, 2, &hex)) << "no digit before the line feed";
}

}  // namespace
