// The scan reply of the diode-array detectors: layout, length, checksum and
// the sample bits, against replies written out by hand.
#include "DADScan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The checksum field of `samples`: the sum of their characters mod 2^24.
std::string sumOf(const std::string& samples) {
    // For "00640001" the character codes add up to 395, which is written as "00018B".
    unsigned sum = 0;
    // The cast keeps a character above 0x7F from being added as a negative number.
    for (char c : samples) sum += static_cast<unsigned char>(c);
    char text[8];
    std::snprintf(text, sizeof text, "%06X", sum & 0xFFFFFFu);
    return text;
}

// The length passed is the string's size, so a line feed counts only where the caller has put one.
bool parse(const std::string& reply, int kind, CScanData* scan) {
    return ParseDADScanReply(reinterpret_cast<const BYTE*>(reply.data()), static_cast<int>(reply.size()), kind, scan);
}

// 200 and 201 nm, four digits each.
const std::string kTwoSamples = "00640001";

// The 29 characters are 14 up to the first sample, 8 sample digits, a colon and 6 checksum digits.
// "0064" is 100 hundredths, hence 1.00, and "0001" is 0.01.
TEST(DADScanReply, TwoSamplesNeedExactlyTheirDigitsAndTwentyOneMore) {
    const std::string body = "SArX0C8Y0C9Z4:" + kTwoSamples + ":" + sumOf(kTwoSamples);
    ASSERT_EQ(body.size(), 29u);  // 8 digits + 21
    CScanData scan;
    ASSERT_TRUE(parse(body + "\n", DAD_SCAN_ABSORBANCE, &scan));
    ASSERT_EQ(scan.m_Value.size(), 2u);
    EXPECT_DOUBLE_EQ(scan.m_Wavelength[0], 200.0);
    EXPECT_DOUBLE_EQ(scan.m_Wavelength[1], 201.0);
    EXPECT_DOUBLE_EQ(scan.m_Value[0], 1.00);
    EXPECT_DOUBLE_EQ(scan.m_Value[1], 0.01);
    // Without its line feed the reply is still whole; bytes after the
    // checksum (a detector's state and error bytes) are not read.
    EXPECT_TRUE(parse(body, DAD_SCAN_ABSORBANCE, &scan));
    EXPECT_TRUE(parse(body + "0200000000\n", DAD_SCAN_ABSORBANCE, &scan));
}

// Every row becomes a reply with a single sample, first and last wavelength both 0FA, which is 250
// nm. "04D2" is 1234 and so 12.34; "84D2" adds bit 15, which sets the flag and leaves the value
// alone. "E00064" has bits 21, 22 and 23 set: negative, with flag 3.
TEST(DADScanReply, SampleBitsGiveSignValueAndFlag) {
    struct Case {
        const char* name;
        int kind;
        const char* sample;  // six digits for absorbance, four for intensity
        double value;
        int flag;
    } cases[] = {
        {"absorbance 100", DAD_SCAN_ABSORBANCE, "000064", 1.00, DAD_SCAN_FLAG_NONE},
        {"bit 21 negates", DAD_SCAN_ABSORBANCE, "200064", -1.00, DAD_SCAN_FLAG_NONE},
        {"bit 22 is over", DAD_SCAN_ABSORBANCE, "400064", 1.00, DAD_SCAN_FLAG_OVER},
        {"bit 23 is under", DAD_SCAN_ABSORBANCE, "800064", 1.00, DAD_SCAN_FLAG_UNDER},
        {"bits 22 and 23 background, negative", DAD_SCAN_ABSORBANCE, "E00064", -1.00, DAD_SCAN_FLAG_BACKGROUND},
        {"largest absorbance", DAD_SCAN_ABSORBANCE, "1FFFFF", 20971.51, DAD_SCAN_FLAG_NONE},
        {"intensity 12.34 %", DAD_SCAN_INTENSITY, "04D2", 12.34, DAD_SCAN_FLAG_NONE},
        {"intensity bit 15 flags", DAD_SCAN_INTENSITY, "84D2", 12.34, DAD_SCAN_FLAG_OVER},
        {"lower-case digits", DAD_SCAN_INTENSITY, "84d2", 12.34, DAD_SCAN_FLAG_OVER},
    };
    for (const Case& c : cases) {
        const std::string sample = c.sample;
        // The Z field takes its digit from the sample's own length, 6 or 4, and the checksum is
        // computed to fit, so only the sample bits differ between rows of one kind.
        const std::string reply = std::string(c.kind == DAD_SCAN_ABSORBANCE ? "SAr" : "SIr") + "X0FAY0FAZ" +
                                  std::to_string(sample.size()) + ":" + sample + ":" + sumOf(sample) + "\n";
        CScanData scan;
        ASSERT_TRUE(parse(reply, c.kind, &scan)) << c.name;
        ASSERT_EQ(scan.m_Value.size(), 1u) << c.name;
        EXPECT_EQ(scan.m_nKind, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(scan.m_Wavelength[0], 250.0) << c.name;
        // Multiplying by 0.01 need not give exactly the double nearest to the decimal literal,
        // hence the tolerance.
        EXPECT_NEAR(scan.m_Value[0], c.value, 1e-9) << c.name;
        EXPECT_EQ(scan.m_Flag[0], c.flag) << c.name;
    }
}

// Every reply here must fail as a whole. The rows with one digit too few or too many carry a
// checksum that fits their digits and are long enough for the 29 characters; they fail because
// offset 22, where Z4 and two samples put the colon, holds another character.
TEST(DADScanReply, DamagedRepliesAreRefusedAndLeaveTheScan) {
    const std::string good = "SArX0C8Y0C9Z4:" + kTwoSamples + ":" + sumOf(kTwoSamples) + "\n";
    std::string wrongSum = good;
    // Offset 26 lies within the checksum, which fills 23 to 28. The choice between '0' and '1'
    // makes sure that the digit really changes.
    wrongSum[26] = wrongSum[26] == '0' ? '1' : '0';
    std::string badDigit = good;
    // Offset 15 is the second digit of the first sample.
    badDigit[15] = 'G';
    struct Case {
        const char* name;
        std::string reply;
        int kind;
    } cases[] = {
        {"one byte short of the checksum", good.substr(0, 28), DAD_SCAN_ABSORBANCE},
        {"wrong checksum", wrongSum, DAD_SCAN_ABSORBANCE},
        {"a sample digit that is no digit", badDigit, DAD_SCAN_ABSORBANCE},
        {"intensity echo for an absorbance scan", "SI" + good.substr(2), DAD_SCAN_ABSORBANCE},
        {"absorbance echo for an intensity scan", good, DAD_SCAN_INTENSITY},
        {"refusal", "SArERR\n", DAD_SCAN_ABSORBANCE},
        {"first above last", "SArX0C9Y0C8Z4:" + kTwoSamples + ":" + sumOf(kTwoSamples) + "\n", DAD_SCAN_ABSORBANCE},
        {"one sample digit too few", "SArX0C8Y0C9Z4:0064000:" + sumOf("0064000") + "\n", DAD_SCAN_ABSORBANCE},
        {"one sample digit too many", "SArX0C8Y0C9Z4:006400011:" + sumOf("006400011") + "\n",
         DAD_SCAN_ABSORBANCE},
        {"missing Y tag", "SArX0C8_0C9Z4:" + kTwoSamples + ":" + sumOf(kTwoSamples) + "\n", DAD_SCAN_ABSORBANCE},
        {"empty", "", DAD_SCAN_ABSORBANCE},
    };
    for (const Case& c : cases) {
        CScanData scan;
        // Neither this kind nor the value 42 comes from any of the replies, so finding both
        // afterwards shows that the record was not written.
        scan.m_nKind = 7;
        scan.m_Value = {42.0};
        EXPECT_FALSE(parse(c.reply, c.kind, &scan)) << c.name;
        EXPECT_EQ(scan.m_nKind, 7) << c.name;
        ASSERT_EQ(scan.m_Value.size(), 1u) << c.name;
    }
    // Null pointers are refused by the first check, before the stated length of 10 leads to any
    // read.
    EXPECT_FALSE(ParseDADScanReply(nullptr, 10, DAD_SCAN_ABSORBANCE, nullptr));
}

}  // namespace
