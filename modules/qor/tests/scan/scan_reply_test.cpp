// Scan replies as the instrument sends them, decoded into points; every
// damaged reply is refused and leaves the scan cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "QorScanData.h"

namespace {

// A scan reply written apart from the module's decoder: echo, "X" first
// index, "Y" last index, "Z" item width, the items, ":" and the 24-bit sum
// of the item characters, ten characters of the instrument's own, LF.
std::string ScanLine(const std::string& echo, unsigned first, unsigned last, unsigned width,
                     const std::vector<std::string>& items) {
    const std::string body = std::accumulate(items.begin(), items.end(), std::string());
    // The sum is cut to 24 bits at each step and covers the item characters as text, not their
    // values: the item "0A" adds 30 and 41 hexadecimal and is sent as 000071.
    unsigned sum = 0;
    for (unsigned char c : body) sum = (sum + c) & 0xFFFFFF;
    char head[32], tail[32];
    // With a three-letter echo the head is 14 characters long: X at position 3, Y at 7, Z at 11,
    // the colon at 13 and the first item at 14. The damaged replies below rely on these positions.
    // The width has a single hex digit, so 15 is the largest that fits.
    std::snprintf(head, sizeof head, "X%03XY%03XZ%X:", first, last, width);
    std::snprintf(tail, sizeof tail, ":%06X", sum);
    return echo + head + body + tail + "0123456789\n";
}

CAsciiLine View(const std::string& line) { return CAsciiLine(std::string_view(line)); }

// What one item must decode to. The value is in the unit of the scan's kind: hundredths are
// already divided out for absorbance and intensity, while CCD values stay as counted.
struct Point {
    double nm, value;
    int status;
};

TEST(QorScanReply, ItemsDecodeByKind) {
    const QorCcdCalibration ccd;  // the defaults: offset 25 pixels, 0.3 pixels per nm
    // In 600064 bits 22-23 hold 1, bit 21 is set and the rest is 100, which gives status 1 and
    // -1.00. In 9FFFFF the status is 2, the sign bit is clear and 2097151 remains, read as
    // 20971.51. For intensity, 9F40 is 1F40, or 8000, with bit 15 set: again 80.00, but with
    // status 1. CCD pixel 26 is one pixel past the offset, so it lies at 253.7 + 1 / 0.3 nm.
    struct Case {
        const char* name;
        int kind;
        std::string line;
        std::vector<Point> points;
    } cases[] = {
        {"absorbance, sign in bit 21, status in bits 22-23", QOR_SCAN_ABSORBANCE,
         ScanLine("SAr", 0x0C8, 0x0CA, 6, {"000064", "600064", "9FFFFF"}),
         {{200, 1.00, 0}, {201, -1.00, 1}, {202, 20971.51, 2}}},
        {"intensity, status in bit 15", QOR_SCAN_INTENSITY, ScanLine("SIr", 0x190, 0x191, 4, {"1F40", "9F40"}),
         {{400, 80.00, 0}, {401, 80.00, 1}}},
        {"CCD pixels to nm", QOR_SCAN_CCD, ScanLine("SPr", 25, 28, 3, {"0FA", "000", "000", "FFF"}),
         {{253.7, 250, 0}, {257.0333, 0, 0}, {260.3667, 0, 0}, {263.7, 4095, 0}}},
        {"one point", QOR_SCAN_ABSORBANCE, ScanLine("SAr", 0x1F4, 0x1F4, 2, {"0A"}), {{500, 0.10, 0}}},
    };
    for (const Case& c : cases) {
        CQorScanData scan(L"Qor18DAD800", L"SN1", L"1.00", L"TCP", L"Qor");
        const char* echo = c.kind == QOR_SCAN_INTENSITY ? "SIr" : c.kind == QOR_SCAN_ABSORBANCE ? "SAr" : "SPr";
        ASSERT_TRUE(DecodeQorScanReply(View(c.line), echo, c.kind, ccd, scan)) << c.name;
        EXPECT_EQ(scan.m_nKind, c.kind) << c.name;
        // The sizes of all three vectors are asserted first, because the loop below indexes each
        // of them by the expected number of points.
        ASSERT_EQ(scan.GetCount(), static_cast<int>(c.points.size())) << c.name;
        ASSERT_EQ(scan.m_dSignal.size(), c.points.size()) << c.name;
        ASSERT_EQ(scan.m_nError.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i) {
            // The wavelengths get a wider tolerance because the CCD values in the table are
            // rounded to four decimals.
            EXPECT_NEAR(scan.m_dWavelength[i], c.points[i].nm, 1e-3) << c.name << " point " << i;
            EXPECT_NEAR(scan.m_dSignal[i], c.points[i].value, 1e-9) << c.name << " point " << i;
            EXPECT_EQ(scan.m_nError[i], c.points[i].status) << c.name << " point " << i;
        }
    }
}

TEST(QorScanReply, DamagedRepliesAreRefusedAndLeaveTheScanCleared) {
    // The sound reply that most of the damaged ones are cut from, each with one thing wrong.
    const std::string good = ScanLine("SAr", 0x0C8, 0x0C9, 6, {"000064", "600064"});
    std::string badSum = good;
    badSum[14] = '1';  // an item character changed, the sum not
    std::string noLineFeed = good;
    // The length stays the same, so only the check of the last character can refuse this one.
    noLineFeed.back() = ' ';
    // ScanLine puts a matching sum into the cases it builds, so these must fail for another
    // reason. In the one that announces too many items, 4096 items of 15 characters would need
    // 61440 where 12 were sent; the length has to be checked before any item is read. The shortest
    // reply has a right sum too, but lacks the ten characters before the line feed.
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"refusal", "SArERR\n"},
        {"unknown command", "???ERR\n"},
        {"other echo", ScanLine("SIr", 0x0C8, 0x0C9, 6, {"000064", "600064"})},
        {"shorter than any scan", "SArX0C8Y0C8Z1:0:000030\n"},
        {"X misplaced", "SAr-" + good.substr(4)},
        {"Y misplaced", good.substr(0, 7) + "-" + good.substr(8)},
        {"Z misplaced", good.substr(0, 11) + "-" + good.substr(12)},
        {"colon misplaced", good.substr(0, 13) + "-" + good.substr(14)},
        {"index range backwards", ScanLine("SAr", 0xFFF, 0x000, 6, {})},
        {"more items announced than sent", ScanLine("SAr", 0x000, 0xFFF, 15, {"000064", "600064"})},
        {"cut before its line feed", good.substr(0, good.size() - 2)},
        {"no line feed where it belongs", noLineFeed},
        {"bad checksum", badSum},
        {"hex field damaged", good.substr(0, 5) + "g" + good.substr(6)},
        // Items of no width would read as a flat zero scan.
        {"items of no width", ScanLine("SAr", 0x0C8, 0x0C9, 0, {})},
    };
    for (const Case& c : cases) {
        CQorScanData scan(L"", L"", L"", L"", L"");
        FillQorDemoScan(QOR_SCAN_CCD, scan);  // a previous scan must not survive
        EXPECT_FALSE(DecodeQorScanReply(View(c.line), "SAr", QOR_SCAN_ABSORBANCE, QorCcdCalibration(), scan))
            << c.name;
        EXPECT_EQ(scan.m_nKind, QOR_SCAN_EMPTY) << c.name;
        EXPECT_TRUE(scan.m_dWavelength.empty() && scan.m_dSignal.empty() && scan.m_nError.empty()) << c.name;
    }
}

TEST(QorScanReply, CcdCalibrationWordsBySeries) {
    // In the series 18 an offset counts eighths of a pixel: 200 gives 25.0, and -8 gives -1.0 even
    // with blanks in front. A word without digits, or with a letter among them, is refused. Zero
    // is refused as a dispersion, since it is used as a divisor.
    struct Case {
        const char* line;
        bool series18;
        bool offset;  // else dispersion
        bool ok;
        double value;
    } cases[] = {
        {"PPr200\n", true, true, true, 25.0},    {"PHr102\n", false, true, true, 25.0},
        {"QQr3000\n", true, false, true, 0.3},   {"QWr12000\n", false, false, true, 0.3},
        {"PPr  -8\n", true, true, true, -1.0},   {"PPr2x0\n", true, true, false, 0},
        {"PPr\n", true, true, false, 0},         {"QQr0\n", true, false, false, 0},
    };
    for (const Case& c : cases) {
        // A value that no line yields, to show that a refused word leaves the caller's variable as
        // it was.
        double value = 12345.0;
        const std::string line = c.line;
        const bool ok = c.offset ? ReadQorPixelOffset(View(line), c.series18, &value)
                                 : ReadQorDispersion(View(line), c.series18, &value);
        EXPECT_EQ(ok, c.ok) << c.line;
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : 12345.0) << c.line;
    }
}

TEST(QorScanReply, DemoScansCoverTwoHundredToFourHundredNm) {
    CQorScanData scan(L"", L"", L"", L"", L"");
    // The same scan is filled three times. A fill that appended rather than replaced would show
    // 402 points in the second round.
    for (int kind : {QOR_SCAN_INTENSITY, QOR_SCAN_ABSORBANCE, QOR_SCAN_CCD}) {
        FillQorDemoScan(kind, scan);
        EXPECT_EQ(scan.m_nKind, kind);
        ASSERT_EQ(scan.GetCount(), 201);
        EXPECT_EQ(scan.m_dWavelength.front(), 200.0);
        EXPECT_EQ(scan.m_dWavelength.back(), 400.0);
        for (int i = 0; i < scan.GetCount(); ++i) {
            const double v = scan.m_dSignal[i];
            // Each kind has its own range. The intensity limits are widened by 1e-9, so that
            // rounding at either end does not fail the test.
            const bool inRange = kind == QOR_SCAN_INTENSITY ? v >= 79.5 - 1e-9 && v <= 80.4 + 1e-9
                                 : kind == QOR_SCAN_CCD     ? v >= 5000 && v < 5100
                                                            : v > 0 && v <= 100;
            EXPECT_TRUE(inRange) << kind << ": " << v;
        }
    }
    FillQorDemoScan(QOR_SCAN_ABSORBANCE, scan);
    EXPECT_DOUBLE_EQ(scan.m_dSignal[100], 100.0) << "the Gauss curve peaks at 300 nm";
    // Index 0 is 200 nm, 100 nm away from the peak, where the curve has fallen to 100 * exp(-5),
    // about 0.67.
    EXPECT_NEAR(scan.m_dSignal[0], 100.0 * std::exp(-5.0), 1e-9);
    // A kind that does not exist must clear the scan, which still holds the absorbance points from
    // above.
    FillQorDemoScan(7, scan);
    EXPECT_EQ(scan.m_nKind, QOR_SCAN_EMPTY);
    EXPECT_EQ(scan.GetCount(), 0);
}

}  // namespace
