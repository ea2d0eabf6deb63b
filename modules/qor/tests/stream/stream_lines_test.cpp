// The decoders of the Qor detector's streamed lines: every field at its
// place, the item encodings, the step between items, and each way a line can
// be refused or damaged. Lines come from the test's own writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorStreamLines.h"
#include "qor_line_writer.h"

namespace {

using namespace qor_lines;

// Feeds lines built by qor_line_writer.h to the module's decoders and compares every decoded field
// with what was written. Damaged lines are made by changing one character of a good line at a
// fixed offset, or are spelled out where the writer cannot form them. The results separate a
// refusal by the instrument, an unreadable header and a bad body. Several tests reuse one output
// record over successive calls, which also shows that a failed decode leaves no earlier data in
// the fields checked.
const BYTE* bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
int len(const std::string& s) { return static_cast<int>(s.size()); }

QorLineResult decodeSA(const std::string& line, QorSALine& out) { return DecodeSALine(bytes(line), len(line), out); }

// The three-letter prefix decides and the content is not examined: "SAsX\n" counts as a spectrum
// line though nothing in it could be decoded. The bare "SAs" without a line feed is unknown.
TEST(QorStreamLinesTest, LineKindsByPrefix) {
    const struct {
        std::string line;
        QorLineKind kind;
    } cases[] = {{"SAsX\n", QOR_LINE_SA}, {"SZs\n", QOR_LINE_SZ}, {"SYs0\n", QOR_LINE_SY}, {"ABs\n", QOR_LINE_AB},
                 {"AXs\n", QOR_LINE_AX},  {"SAr\n", QOR_LINE_UNKNOWN}, {"SAs", QOR_LINE_UNKNOWN},
                 {"XYs1\n", QOR_LINE_UNKNOWN}};
    for (const auto& c : cases) EXPECT_EQ(GetQorLineKind(bytes(c.line), len(c.line)), c.kind) << c.line;
    // The length of 10 is a false claim on purpose: the null pointer must be noticed before any
    // character is read.
    EXPECT_EQ(GetQorLineKind(nullptr, 10), QOR_LINE_UNKNOWN);
}

TEST(QorStreamLinesTest, CompactSpectrumWithTrailer) {
    QorSALine out;
    // In counts of 0.02 mAU the items are 75, 100 with the sign bit, and 5013; the status sits
    // above the sign in each item. The start 0x0C8 is 200 nm.
    const std::string line = saLine(0x0C8, 1, {{1.5, 0}, {-2.0, 1}, {100.26, 3}}, 3, 0x09, 0x04030201);
    ASSERT_EQ(decodeSA(line, out), QOR_LINE_OK);
    ASSERT_EQ(out.Spectrum.Count, 3);
    const double values[] = {1.5, -2.0, 100.26};
    const DWORD status[] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.Spectrum.Value[k], values[k], 1e-9) << k;
        EXPECT_EQ(out.Spectrum.Wavelength[k], 200 + k);
        EXPECT_EQ(out.Spectrum.Status[k], status[k]);
    }
    EXPECT_EQ(out.Trailer.State, 9);
    // The error word is sent lowest byte first, so 0x04030201 arrives as 01, 02, 03, 04.
    EXPECT_EQ(out.Trailer.ErrorBytes[0], 0x01);
    EXPECT_EQ(out.Trailer.ErrorBytes[3], 0x04);
}

TEST(QorStreamLinesTest, ItemsStepsApartAreJoinedByStraightLines) {
    QorSALine out;
    // Three items 3 nm apart cover (3 - 1) x 3 + 1 = 7 points. From 3 to 9 each nanometre adds 2,
    // from 9 to 0 each takes 3 away.
    ASSERT_EQ(decodeSA(saLine(250, 3, {{3.0, 0}, {9.0, 2}, {0.0, 1}}), out), QOR_LINE_OK);
    ASSERT_EQ(out.Spectrum.Count, 7);  // (n - 1) x s + 1
    const double values[] = {3, 5, 7, 9, 6, 3, 0};
    // A point between two items carries the status of the item it leads to: 251 and 252 nm already
    // have the 2 of the item at 253 nm.
    const DWORD status[] = {0, 2, 2, 2, 1, 1, 1};
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(out.Spectrum.Value[k], values[k], 1e-9) << k;
        EXPECT_EQ(out.Spectrum.Wavelength[k], 250 + k);
        EXPECT_EQ(out.Spectrum.Status[k], status[k]) << k;
    }
}

TEST(QorStreamLinesTest, HexadecimalItemsCarrySignAndStatus) {
    QorSALine out;
    // With four digits the magnitude has 13 bits, the sign is bit 13 and the status starts at bit
    // 14. So -17 with status 2 is sent as A011, and 8191 with status 1 as 5FFF, the largest
    // magnitude there is room for.
    ASSERT_EQ(decodeSA(saLine(300, 1, {{1234, 0}, {-17, 2}, {8191, 1}}, 4), out), QOR_LINE_OK);
    ASSERT_EQ(out.Spectrum.Count, 3);
    EXPECT_EQ(out.Spectrum.Value[0], 1234);
    EXPECT_EQ(out.Spectrum.Value[1], -17);
    EXPECT_EQ(out.Spectrum.Status[1], 2u);
    EXPECT_EQ(out.Spectrum.Value[2], 8191);
    EXPECT_EQ(out.Spectrum.Status[2], 1u);
}

TEST(QorStreamLinesTest, EmptyAndOverlongSpectra) {
    QorSALine out;
    // No items, or a step of 0: an empty spectrum, the trailer still read.
    ASSERT_EQ(decodeSA(saLine(200, 1, {}, 3, 2), out), QOR_LINE_OK);
    EXPECT_EQ(out.Spectrum.Count, 0);
    EXPECT_EQ(out.Trailer.State, 2);
    // The state differs from the 2 of the line before, so a trailer left over in the same record
    // would be noticed.
    ASSERT_EQ(decodeSA(saLine(200, 0, {{1, 0}, {2, 0}}, 3, 3), out), QOR_LINE_OK);
    EXPECT_EQ(out.Spectrum.Count, 0);
    EXPECT_EQ(out.Trailer.State, 3);
    // 300 items 3 nm apart would be 898 points: cut at what a spectrum holds.
    std::vector<Point> many(300, Point{1.0, 0});
    // This item would be point 897, far behind the cut. The last point kept must still read 1.0,
    // so the tail is dropped and not squeezed in.
    many.back().value = 50.0;
    ASSERT_EQ(decodeSA(saLine(190, 3, many), out), QOR_LINE_OK);
    EXPECT_EQ(out.Spectrum.Count, QOR_SPECTRUM_POINTS);
    EXPECT_EQ(out.Spectrum.Wavelength[QOR_SPECTRUM_POINTS - 1], 190 + QOR_SPECTRUM_POINTS - 1);
    EXPECT_NEAR(out.Spectrum.Value[QOR_SPECTRUM_POINTS - 1], 1.0, 1e-9);
}

TEST(QorStreamLinesTest, RefusedAndDamagedSpectrumLines) {
    const std::string good = saLine(200, 1, {{1.0, 0}, {2.0, 0}});
    // Offsets are written as 3 + n, with n counted behind the "SAs" prefix: 3 + 4 is the "S" tag
    // of the step, 3 + 13 the first data character.
    auto with = [&](size_t pos, char c) {
        std::string s = good;
        s[pos] = c;
        return s;
    };
    // Behind the data come the colon, 6 checksum digits, 2 state digits, 8 error digits and the
    // line feed, 18 characters in all. So trailer + 6 is the last checksum digit and trailer + 7
    // the first of the state.
    const size_t trailer = good.size() - 18;  // the ":" after the data
    const struct {
        const char* name;
        std::string line;
        QorLineResult result;
    } cases[] = {
        {"refused", "SAsERR\n", QOR_LINE_REFUSED},
        {"header too short", "SAsX0C8S1N002Z3:\n", QOR_LINE_BAD_HEADER},
        {"tag out of place", with(3 + 4, 'T'), QOR_LINE_BAD_HEADER},
        {"header digit damaged", with(3 + 2, 'g'), QOR_LINE_BAD_HEADER},
        {"checksum wrong", with(trailer + 6, good[trailer + 6] == '0' ? '1' : '0'), QOR_LINE_BAD_BODY},
        {"data damaged", with(3 + 13, 'Q'), QOR_LINE_BAD_BODY},
        {"no colon behind the data", with(trailer, ';'), QOR_LINE_BAD_BODY},
        {"no line feed at its place", good.substr(0, good.size() - 1) + "0\n", QOR_LINE_BAD_BODY},
        {"state damaged", with(trailer + 7, 'x'), QOR_LINE_BAD_BODY},
        {"cut short", good.substr(0, good.size() - 5), QOR_LINE_BAD_BODY},
        // 4095 items claimed: the count never sends a read past the line.
        {"count beyond the line", "SAsX0C8S1NFFFZ3:" + std::string(40, '@') + "\n", QOR_LINE_BAD_BODY},
        // Items announced with no characters each: not a spectrum of zeros.
        {"items of no width", "SAsX0C8S1N002Z0::0000000900000000\n", QOR_LINE_BAD_BODY},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so that the count of 0 below belongs to this line alone.
        QorSALine out;
        EXPECT_EQ(decodeSA(c.line, out), c.result) << c.name;
        EXPECT_EQ(out.Spectrum.Count, 0) << c.name;
    }
}

TEST(QorStreamLinesTest, SyncSpectrumValuesStatusAndNumber) {
    QorSZLine out;
    const std::string line = szLine(190, 0x1234, {0.005, -12.5, 5190.0, -5190.0, 5189.995});
    ASSERT_EQ(DecodeSZLine(bytes(line), len(line), out), QOR_LINE_OK);
    EXPECT_TRUE(out.HasSync);
    EXPECT_EQ(out.Sync, 0x1234u);
    ASSERT_EQ(out.Spectrum.Count, 5);
    const double values[] = {0.005, -12.5, 5190.0, -5190.0, 5189.995};
    // These items have no status bits; the decoder derives the status from the value. 5190 gives 1
    // and -5190 gives 2, while 5189.995, one count of 0.005 less, is still 0.
    const DWORD status[] = {0, 0, 1, 2, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(out.Spectrum.Value[k], values[k], 1e-9) << k;
        EXPECT_EQ(out.Spectrum.Status[k], status[k]) << k;
        EXPECT_EQ(out.Spectrum.Wavelength[k], 190 + k);
    }
}

TEST(QorStreamLinesTest, RefusedAndDamagedSyncLines) {
    QorSZLine out;
    const std::string refused = "SZsERR\n";
    EXPECT_EQ(DecodeSZLine(bytes(refused), len(refused), out), QOR_LINE_REFUSED);
    EXPECT_FALSE(out.HasSync);
    // A damaged body keeps the number: the line's place is known.
    std::string damaged = szLine(200, 77, {1.0, 2.0});
    // The header with its colon takes 16 characters behind the prefix, so this is the first data
    // character; the checksum no longer fits.
    damaged[3 + 16] = 'Z';
    EXPECT_EQ(DecodeSZLine(bytes(damaged), len(damaged), out), QOR_LINE_BAD_BODY);
    EXPECT_TRUE(out.HasSync);
    EXPECT_EQ(out.Sync, 77u);
    EXPECT_EQ(out.Spectrum.Count, 0);
    // Items of one character cannot hold the three of the encoding.
    const std::string narrow = "SZsX0C8N002Z1I0001:AB:" + hex(sum("AB", 1u << 24), 6) + "\n";
    EXPECT_EQ(DecodeSZLine(bytes(narrow), len(narrow), out), QOR_LINE_BAD_BODY);
    // The sum is right here too, six times 0x40 being 0x180; only the "M" where "N" belongs is
    // wrong.
    const std::string badTag = "SZsX0C8M002Z3I0001:" + std::string(6, '@') + ":000180\n";
    EXPECT_EQ(DecodeSZLine(bytes(badTag), len(badTag), out), QOR_LINE_BAD_HEADER);
    // With an unreadable header no number is reported, although this record held 77 from the
    // damaged line before.
    EXPECT_FALSE(out.HasSync);
}

TEST(QorStreamLinesTest, StatusRecordLines) {
    std::vector<unsigned char> record(48, 0);
    record[0] = 2;  // page type
    record[1] = 9;  // state
    // Byte 12 is the first byte of the error mask: 0x05 sets bits 0 and 2.
    record[12] = 0x05;
    QorStatusRecord out;
    const std::string line = syLine(record);
    // 3 for the prefix, 96 digits, the colon, 4 checksum digits and the line feed.
    ASSERT_EQ(len(line), 105);
    ASSERT_EQ(DecodeSYLine(bytes(line), len(line), out), QOR_LINE_OK);
    EXPECT_EQ(out.State(), 9);
    EXPECT_TRUE(out.ErrorMask().IsSet(0));
    EXPECT_TRUE(out.ErrorMask().IsSet(2));

    std::string wrongSum = line;
    // The first digit was '0', as the page type 2 is written "02"; the sum is now off by one.
    wrongSum[3] = '1';
    // A lower-case digit with a right checksum: not how the instrument writes.
    std::string digits = line.substr(3, 96);
    digits[4] = 'a';
    const std::string lower = "SYs" + digits + ":" + hex(sum(digits, 1u << 16), 4) + "\n";
    // All the digits are there and only the line feed is missing.
    const std::string shortLine = line.substr(0, 104);
    for (const std::string& bad : {wrongSum, lower, shortLine})
        EXPECT_EQ(DecodeSYLine(bytes(bad), len(bad), out), QOR_LINE_BAD_BODY) << bad;
}

// A reading is the decimal the line sends: 1840 hundredths are 18.4, the
// double nearest it, not 18.400000000000002.
TEST(QorStreamLinesTest, ChannelReadingsAreTheDecimalsSent) {
    const double sent[] = {18.4, 158.7, 0.07, -12.34, 0.29, 9999.99};
    for (double value : sent) {
        QorChannelReadings out;
        const std::string line = readingsLine("ABs", {{value, 0}}, false);
        ASSERT_EQ(DecodeChannelLine(bytes(line), len(line), false, out), QOR_LINE_OK) << line;
        // Compared exactly: the tolerance of 1e-9 used in other tests would hide an error in the
        // last bits.
        EXPECT_EQ(out.Value[0], value) << line;
    }
}

// A spectrum item is the decimal it encodes: 920 counts of 0.02 mAU are
// 18.4, 3680 of 0.005 mAU too, the double nearest it in both encodings.
TEST(QorStreamLinesTest, SpectrumItemsAreTheDecimalsSent) {
    const std::vector<double> compact = {18.4, 10.7, 37.98, 29.58, 16.24, 13.62, -18.4, 0.02};
    std::vector<Point> points;
    for (double v : compact) points.push_back({v, 0});
    QorSALine sa;
    ASSERT_EQ(decodeSA(saLine(200, 1, points), sa), QOR_LINE_OK);
    ASSERT_EQ(sa.Spectrum.Count, static_cast<int>(compact.size()));
    for (size_t k = 0; k < compact.size(); ++k) EXPECT_EQ(sa.Spectrum.Value[k], compact[k]) << "SAs item " << k;

    // The finer step needs values of its own: 37.985 is 7597 counts of 0.005 mAU but falls between
    // two counts of 0.02.
    const std::vector<double> sync = {18.4, 37.985, 10.705, -0.015, 10.7};
    QorSZLine sz;
    const std::string line = szLine(200, 1, sync);
    ASSERT_EQ(DecodeSZLine(bytes(line), len(line), sz), QOR_LINE_OK);
    ASSERT_EQ(sz.Spectrum.Count, static_cast<int>(sync.size()));
    for (size_t k = 0; k < sync.size(); ++k) EXPECT_EQ(sz.Spectrum.Value[k], sync[k]) << "SZs item " << k;
}

TEST(QorStreamLinesTest, ChannelReadings) {
    QorChannelReadings out;
    const std::string three = readingsLine("ABs", {{12.34, 0}, {-0.5, 1}, {999.99, 2}}, false);
    ASSERT_EQ(DecodeChannelLine(bytes(three), len(three), false, out), QOR_LINE_OK);
    EXPECT_TRUE(out.Present[0] && out.Present[1] && out.Present[2]);
    EXPECT_FALSE(out.Present[3]);
    EXPECT_NEAR(out.Value[0], 12.34, 1e-9);
    EXPECT_NEAR(out.Value[1], -0.5, 1e-9);
    EXPECT_EQ(out.Status[2], 2u);

    // An item whose letter is not its position's is skipped.
    std::string swapped = readingsLine("ABs", {{1, 0}, {2, 0}}, false);
    // An item has 10 characters, such as "A+000100:0", so this is the letter of the second one,
    // 'B' before.
    swapped[3 + 10] = 'C';
    ASSERT_EQ(DecodeChannelLine(bytes(swapped), len(swapped), false, out), QOR_LINE_OK);
    EXPECT_TRUE(out.Present[0]);
    EXPECT_FALSE(out.Present[1]);

    const std::string checked = readingsLine("AXs", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, true);
    ASSERT_EQ(DecodeChannelLine(bytes(checked), len(checked), true, out), QOR_LINE_OK);
    EXPECT_TRUE(out.Present[3]);
    EXPECT_NEAR(out.Value[3], 4.0, 1e-9);
    std::string wrongSum = checked;
    // A digit of the first value. In a line with a checksum one wrong character costs all the
    // channels, not just its own.
    wrongSum[3 + 3] = '9';
    EXPECT_EQ(DecodeChannelLine(bytes(wrongSum), len(wrongSum), true, out), QOR_LINE_BAD_BODY);
    // The intact line had just filled this record, so the decoder must have cleared it.
    EXPECT_FALSE(out.Present[0]);
    const std::string refused = "AXsERR\n";
    EXPECT_EQ(DecodeChannelLine(bytes(refused), len(refused), true, out), QOR_LINE_REFUSED);
    // A value with a stray character is damaged, not read up to it.
    std::string stray = readingsLine("ABs", {{12.34, 0}}, false);
    // The value was "+001234" and its '1' becomes 'x'; reading up to there would have given a
    // believable 0. Without a checksum the line itself still passes and the channel becomes a gap.
    stray[3 + 4] = 'x';
    ASSERT_EQ(DecodeChannelLine(bytes(stray), len(stray), false, out), QOR_LINE_OK);
    EXPECT_FALSE(out.Present[0]);
    // A status that is no digit: that channel is a gap, the others stay.
    for (char status : {'x', '/', ':', '\xff'}) {
        std::string odd = readingsLine("ABs", {{1, 0}, {2, 3}}, false);
        odd[3 + 9] = status;
        ASSERT_EQ(DecodeChannelLine(bytes(odd), len(odd), false, out), QOR_LINE_OK);
        EXPECT_FALSE(out.Present[0]) << status;
        EXPECT_TRUE(out.Present[1]);
        EXPECT_EQ(out.Status[1], 3u);
    }
}

}  // namespace
