// The OrvexDAD stream-line and scan-reply decoders: a table of lines as the
// detector sends them and as they arrive damaged, the interpolation between
// samples, the channel value read from a scan, and the scan replies.
#include <gtest/gtest.h>

#include <string>

#include "OrvexDADStreamLines.h"
#include "orvexdad_line_writer.h"

namespace {

using orvexdad_lines::sample;
using orvexdad_lines::StreamLine;

// Returns what the decoder returns: the number of points written, or -1 for a refused line. An
// accepted line without samples gives 0, so the two cases stay distinct.
int ParseText(const std::string& text, CStreamScan& scan) {
    return ParseStreamPacket(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), &scan);
}

// A scan that a refused line must leave exactly as it was.
CStreamScan MarkedScan() {
    // The values differ from those the test lines carry, so a decoder that writes a field before
    // it has checked the whole line is caught.
    CStreamScan scan;
    scan.m_nStart = 321;
    scan.m_nCount = 2;
    scan.m_nStep = 7;
    scan.m_nState = 3;
    scan.m_dwErrors = 0xABCD;
    scan.m_dRaw[0] = 11.0;
    scan.m_dRaw[1] = 12.0;
    scan.m_nFlag[1] = 2;
    return scan;
}

void ExpectUnchanged(const CStreamScan& scan, const char* name) {
    const CStreamScan marked = MarkedScan();
    EXPECT_EQ(scan.m_nStart, marked.m_nStart) << name;
    EXPECT_EQ(scan.m_nCount, marked.m_nCount) << name;
    EXPECT_EQ(scan.m_nStep, marked.m_nStep) << name;
    EXPECT_EQ(scan.m_nState, marked.m_nState) << name;
    EXPECT_EQ(scan.m_dwErrors, marked.m_dwErrors) << name;
    // Walks the whole arrays, since a line refused halfway could have left points anywhere. ASSERT
    // stops at the first difference instead of reporting hundreds.
    for (int i = 0; i < ORVEXDAD_SCAN_POINTS; ++i) {
        ASSERT_EQ(scan.m_dRaw[i], marked.m_dRaw[i]) << name << " index " << i;
        ASSERT_EQ(scan.m_nFlag[i], marked.m_nFlag[i]) << name << " index " << i;
    }
}

// The detector's own example: three samples at 200-202 nm.
std::string ExampleLine() {
    // 0x0064 is 100. 0x2064 adds the sign bit 13 and gives -100; 0x4064 adds bit 14 and gives 100
    // with range flag 1.
    StreamLine line;
    line.first = 0xC8;
    line.samples = {"0064", "2064", "4064"};
    return line.text();
}

// Overwrites as many characters as the field has, so later offsets stay valid. In a stream line
// the first wavelength is at 4, the step tag at 7 and the count at 10. The checksum covers just
// the sample digits, so a changed header leaves it correct.
std::string WithField(std::string text, size_t pos, const std::string& field) {
    return text.replace(pos, field.size(), field);
}

// A line of `n` one-digit samples `step` nm apart.
std::string WideLine(int n, int step) {
    // One digit per sample keeps even the widest lines short. The points span (n - 1) * step + 1
    // indexes.
    StreamLine line;
    line.step = step;
    line.digits = 1;
    line.samples.assign(static_cast<size_t>(n), "5");
    return line.text();
}

TEST(OrvexDADStreamLine, AcceptedLinesDecodeEveryField) {
    StreamLine fourBytes;
    // The second sample is written as A008: 8 in the value bits, bit 13 for the sign and bit 15
    // for flag 2.
    fourBytes.samples = {sample(7), sample(-8, 2)};
    fourBytes.errorBytes = 4;
    // Sent lowest byte first, as the digits 01020304.
    fourBytes.errors = 0x04030201;
    fourBytes.state = 0x1A;
    StreamLine threeBytes = fourBytes;
    threeBytes.errorBytes = 3;
    threeBytes.errors = 0x0C0B0A;
    StreamLine sixDigits;
    sixDigits.digits = 6;
    // Both samples have all 13 value bits set, 8191; the second also has bit 13, which must turn
    // the sign and not add 8192.
    sixDigits.samples = {"001FFF", "003FFF"};
    StreamLine empty;
    StreamLine noStep;
    // Two samples are sent, yet a step of 0 gives them no distinct wavelengths, so the line is
    // accepted with a count of 0.
    noStep.step = 0;
    noStep.samples = {sample(5), sample(6)};
    struct Case {
        const char* name;
        std::string line;
        int count, start, state;
        DWORD errors;
        std::vector<double> values;
        std::vector<int> flags;
    } cases[] = {
        {"the detector's example", ExampleLine(), 3, 200, 9, 0, {100, -100, 100}, {0, 0, 1}},
        {"blanks lead the header fields", WithField(WithField(ExampleLine(), 4, " C8"), 10, "  3"), 3, 200, 9, 0,
         {100, -100, 100}, {0, 0, 1}},
        {"lower-case digits", WithField(ExampleLine(), 4, "0c8"), 3, 200, 9, 0, {100, -100, 100}, {0, 0, 1}},
        {"four error bytes, lowest first", fourBytes.text(), 2, 200, 0x1A, 0x04030201, {7, -8}, {0, 2}},
        {"three error bytes", threeBytes.text(), 2, 200, 0x1A, 0x0C0B0A, {7, -8}, {0, 2}},
        {"value bits 0-12 only, sign bit 13", sixDigits.text(), 2, 200, 9, 0, {8191, -8191}, {0, 0}},
        {"no samples", empty.text(), 0, 200, 9, 0, {}, {}},
        {"step 0 writes nothing", noStep.text(), 0, 200, 9, 0, {}, {}},
        {"the widest spectrum fits", WideLine(608, 1), 608, 200, 9, 0, {5, 5}, {0, 0}},
    };
    for (const auto& c : cases) {
        // A new scan for each line, so no value from the line before can satisfy a check.
        CStreamScan scan;
        EXPECT_EQ(ParseText(c.line, scan), c.count) << c.name;
        EXPECT_EQ(scan.m_nCount, c.count) << c.name;
        EXPECT_EQ(scan.m_nStart, c.start) << c.name;
        EXPECT_EQ(scan.m_nState, c.state) << c.name;
        EXPECT_EQ(scan.m_dwErrors, c.errors) << c.name;
        // Compares as many points as the case lists; the widest spectrum lists just its first two.
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(scan.m_dRaw[i], c.values[i]) << c.name << " index " << i;
            EXPECT_EQ(scan.m_nFlag[i], c.flags[i]) << c.name << " index " << i;
        }
    }
}

TEST(OrvexDADStreamLine, DamagedLinesAreRefusedAndLeaveTheScanAlone) {
    const std::string example = ExampleLine();
    StreamLine badSum;
    badSum.samples = {"0064", "2064", "4064"};
    badSum.checksumDelta = 1;
    // The header announces two samples of zero digits. The empty data matches its checksum, so the
    // digit count itself must be refused.
    StreamLine noDigits;  // samples announced without a digit each
    noDigits.digits = 0;
    noDigits.samples = {"", ""};
    StreamLine strayInSample;
    // The writer sums the characters as they stand, G included, so the checksum is right and only
    // the digit check can refuse the line.
    strayInSample.samples = {"0064", "00G4", "4064"};
    std::string noColon = example;
    // The header takes 16 characters and the three samples 12, which puts the closing colon at
    // index 28.
    noColon[16 + 12] = ';';
    std::string longTrailer = example;
    longTrailer.insert(longTrailer.size() - 1, "00000");
    // Each line breaks one rule. The shortest valid line, without samples and with three error
    // bytes, has 32 characters, so 31 is one too few. The arrays end at index 607: 609 samples at
    // 1 nm reach 608, and so do 305 at 2 nm, as 304 * 2 = 608.
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"checksum off by one", badSum.text()},
        {"31 characters", example.substr(0, 31)},
        {"cut inside the samples and glued to the next line", example.substr(0, 20) + example},
        {"line feed missing", example.substr(0, example.size() - 1) + "0"},
        {"trailer of five error bytes", longTrailer},
        {"no colon after the samples", noColon},
        {"not a stream line", "SArX0C8S1N003Z4:006420644064:000000090000000\n"},
        {"a tag out of place", WithField(example, 7, "T")},
        {"a stray character in the first wavelength", WithField(example, 4, "0G8")},
        {"a blank behind the count", WithField(example, 10, "03 ")},
        {"a stray character in a sample under a good checksum", strayInSample.text()},
        {"a stray character in the state", WithField(example, example.size() - 9, "0Z")},
        {"samples without digits", noDigits.text()},
        {"609 values at 1 nm", WideLine(609, 1)},
        {"305 samples 2 nm apart reach index 608", WideLine(305, 2)},
        {"the widest the format describes", WideLine(0xFFF, 0xF)},
    };
    for (const auto& c : cases) {
        CStreamScan scan = MarkedScan();
        EXPECT_EQ(ParseText(c.line, scan), -1) << c.name;
        ExpectUnchanged(scan, c.name);
    }
    CStreamScan scan = MarkedScan();
    // The length of 40 would do for a real line, so it is the null pointer that has to be refused.
    EXPECT_EQ(ParseStreamPacket(nullptr, 40, &scan), -1);
    EXPECT_EQ(ParseStreamPacket(reinterpret_cast<const BYTE*>(example.data()), int(example.size()), nullptr), -1);
}

TEST(OrvexDADStreamLine, PointsBetweenSamplesLieOnTheLineAndKeepTheirFlags) {
    StreamLine line;
    line.step = 4;
    line.samples = {sample(0), sample(40, 1), sample(-40)};
    CStreamScan scan;
    // Sets a flag on every point beforehand to show which ones the decoder writes: the samples at
    // 0, 4 and 8 get their own flags, the points between keep 2.
    for (int i = 0; i < 9; ++i) scan.m_nFlag[i] = 2;
    ASSERT_EQ(ParseText(line.text(), scan), 9);
    EXPECT_EQ(scan.m_nStep, 4);
    // Three samples 4 nm apart give 2 * 4 + 1 = 9 points. Index 1 is 0 + 40 / 4 = 10, and index 5
    // is 40 - 80 / 4 = 20.
    const double values[] = {0, 10, 20, 30, 40, 20, 0, -20, -40};
    const int flags[] = {0, 2, 2, 2, 1, 2, 2, 2, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(scan.m_dRaw[i], values[i]) << "index " << i;
        EXPECT_EQ(scan.m_nFlag[i], flags[i]) << "index " << i;
    }
}

TEST(OrvexDADStreamLine, ChannelValueReadsTheNearestPointAndItsRange) {
    CStreamScan scan;
    // A scan without points yields 0 instead of reading an entry.
    EXPECT_EQ(GetChannelValue(scan, 200), 0.0);
    scan.m_nStart = 250;
    scan.m_nCount = 3;
    scan.m_dValue[0] = 1.5;
    scan.m_dValue[1] = 2.5;
    scan.m_dValue[2] = 3.5;
    // The scan covers 250-252 nm, and wavelengths outside it take the nearest end. The smallest
    // int is included because subtracting 250 from it would overflow. Flags 1 and 2 replace the
    // value by 5000 and -5000; flag 3 leaves it as it is.
    struct Case {
        int wavelength, flag;
        double expected;
    } cases[] = {{251, 0, 2.5}, {100, 0, 1.5}, {253, 0, 3.5}, {999999, 0, 3.5},
                 {-2147483647 - 1, 0, 1.5}, {251, 1, 5000.0}, {251, 2, -5000.0}, {251, 3, 2.5}};
    for (const auto& c : cases) {
        scan.m_nFlag[1] = c.flag;
        EXPECT_EQ(GetChannelValue(scan, c.wavelength), c.expected) << c.wavelength << " flag " << c.flag;
    }
    // A count beyond the arrays never reads past them.
    scan.m_nCount = 100000;
    // 100000 nm would be index 99750, which the claimed count allows, so the index must also be
    // held to the last array entry.
    scan.m_dValue[ORVEXDAD_SCAN_POINTS - 1] = 9.0;
    scan.m_nFlag[ORVEXDAD_SCAN_POINTS - 1] = 0;
    EXPECT_EQ(GetChannelValue(scan, 100000), 9.0);
}

TEST(OrvexDADScanReply, AbsorbanceAndIntensityPointsDecode) {
    using orvexdad_lines::scanReply;
    // With six digits the value is in bits 0-20 in hundredths, the sign in bit 21 and the flag in
    // bits 22-23. So 12345 is 123.45, and the last word is -0.01 with flag 3.
    const std::string absorbance =
        scanReply("SAr", 0xC8, 0xCB, 6, {12345, 0x200000 | 250, 0x400000 | 0x1FFFFF, 0xC00000 | 0x200000 | 1});
    CScanData scan;
    ASSERT_TRUE(ParseScanReply(reinterpret_cast<const BYTE*>(absorbance.data()), int(absorbance.size()),
                               ORVEXDAD_SCAN_ABSORBANCE, &scan));
    EXPECT_EQ(scan.m_nKind, ORVEXDAD_SCAN_ABSORBANCE);
    ASSERT_EQ(scan.m_Value.size(), 4u);
    const double values[] = {123.45, -2.5, 20971.51, -0.01};
    const int flags[] = {0, 0, 1, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scan.m_Wavelength[i], 200.0 + i);
        EXPECT_NEAR(scan.m_Value[i], values[i], 1e-9) << i;
        EXPECT_EQ(scan.m_Flag[i], flags[i]) << i;
    }

    // Four-digit intensity points have 15 value bits and the flag in bit 15, without a sign:
    // 0x7FFF is 327.67 and 0x1234, or 4660, is 46.60.
    const std::string intensity = scanReply("SIr", 0x190, 0x191, 4, {0x8000 | 0x7FFF, 0x1234});
    // Decodes into the scan that still holds four absorbance points; the size of 2 below shows
    // that they are replaced, not added to.
    ASSERT_TRUE(ParseScanReply(reinterpret_cast<const BYTE*>(intensity.data()), int(intensity.size()), 1, &scan));
    EXPECT_EQ(scan.m_nKind, 1);
    ASSERT_EQ(scan.m_Value.size(), 2u);
    EXPECT_EQ(scan.m_Wavelength[0], 400.0);
    EXPECT_NEAR(scan.m_Value[0], 327.67, 1e-9);
    EXPECT_EQ(scan.m_Flag[0], 1);
    EXPECT_NEAR(scan.m_Value[1], 46.60, 1e-9);
    EXPECT_EQ(scan.m_Flag[1], 0);
}

TEST(OrvexDADScanReply, DamagedRepliesAreRefused) {
    using orvexdad_lines::scanReply;
    const std::string good = scanReply("SAr", 200, 203, 4, {1, 2, 3, 4});
    // The reply announcing 200-210 nm needs 11 points, or 44 digits, but carries 16. Index 11 in a
    // reply is the tag before the digit count.
    struct Case {
        const char* name;
        std::string reply;
        int kind;
    } cases[] = {
        {"first above last", scanReply("SAr", 204, 203, 4, {1, 2, 3, 4}), 0},
        {"checksum off by one", scanReply("SAr", 200, 203, 4, {1, 2, 3, 4}, 1), 0},
        {"34 characters", good.substr(0, 34), 0},
        {"shorter than its points", scanReply("SAr", 200, 210, 4, {1, 2, 3, 4}), 0},
        {"intensity asked, absorbance sent", good, 1},
        {"a stray character in a point under a good checksum",
         orvexdad_lines::scanReplyOf("SAr", 200, 203, 4, "00010x0100030004"), 0},
        {"a tag out of place", WithField(good, 11, "W"), 0},
    };
    for (const auto& c : cases) {
        CScanData scan;
        // A marker value, so that a refused reply is seen to leave the points from before
        // untouched.
        scan.m_Value = {42.0};
        EXPECT_FALSE(ParseScanReply(reinterpret_cast<const BYTE*>(c.reply.data()), int(c.reply.size()), c.kind, &scan))
            << c.name;
        EXPECT_EQ(scan.m_Value, std::vector<double>{42.0}) << c.name;
    }
}

}  // namespace
