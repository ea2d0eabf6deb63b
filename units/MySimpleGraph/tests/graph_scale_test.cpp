// The axes' arithmetic: rounded steps, decimals, ticks and turned text boxes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "GraphScale.h"

namespace {

TEST(GraphScale, NiceStepRoundsUpToOneTwoTwoAndAHalfOrFive) {
    // A step already on the series stays as it is; others go up to the next member of the same
    // decade or to the next decade: 100 / 7 = 14.3 gives 20, 7 gives 10.
    struct Case {
        double raw, step;
    } cases[] = {{10.0, 10.0}, {100.0 / 7.0, 20.0}, {0.04, 0.05}, {1.0, 1.0},   {1.1, 2.0},
                 {2.2, 2.5},   {3.0, 5.0},          {7.0, 10.0},  {0.3, 0.5},   {1234.0, 2000.0},
                 {2.5e-7, 2.5e-7}};
    // The tolerance scales with the step, as a fixed one would be meaningless for 2.5e-7.
    for (const Case& c : cases) EXPECT_NEAR(NiceStep(c.raw), c.step, c.step * 1e-12) << c.raw;
}

TEST(GraphScale, NiceStepOfADegenerateStepIsNone) {
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is the answer for "no step", so a caller must test for it before dividing.
    for (double raw : {0.0, -1.0, -inf, inf, std::nan("")}) EXPECT_EQ(NiceStep(raw), 0.0) << raw;
}

TEST(GraphScale, DecimalsNeededTable) {
    // Counts the places needed to write the step exactly, not its size: 0.025 needs 3, 2.5 needs 1
    // and 20 needs none.
    struct Case {
        double step;
        int decimals;
    } cases[] = {{0.5, 1}, {0.25, 2}, {0.025, 3}, {2.5, 1}, {20.0, 0}, {10.0, 0},
                 {1.0, 0}, {0.05, 2}, {0.1, 1},   {0.2, 1}, {1e-3, 3}};
    for (const Case& c : cases) EXPECT_EQ(DecimalsNeeded(c.step), c.decimals) << c.step;
}

// Each label is followed by a space, the last one too, hence the trailing space in the expected
// strings.
std::wstring labels(const std::vector<GraphTickValue>& ticks) {
    std::wstring out;
    for (const auto& t : ticks) out += std::wstring(t.text.GetString()) + L" ";
    return out;
}

TEST(GraphScale, TicksOfTheUsualRanges) {
    EXPECT_EQ(labels(ComputeTicks(0.0, 100.0, 10.0)), L"0 10 20 30 40 50 60 70 80 90 100 ");
    // The third argument is the wanted number of steps, not a promise: 100 / 7 rounds up to 20,
    // which gives five steps and six ticks.
    EXPECT_EQ(labels(ComputeTicks(0.0, 100.0, 7.0)), L"0 20 40 60 80 100 ");
    // ceil(-0.8) is a negative zero: the first label must not carry a sign.
    const auto small = ComputeTicks(-0.04, 0.36, 10.0);
    // 0.4 / 10 = 0.04 rounds up to 0.05. Ticks are multiples of the step inside the range, so they
    // start at 0 rather than -0.04 and stop at 0.35, since 0.40 is past 0.36.
    EXPECT_EQ(labels(small), L"0.00 0.05 0.10 0.15 0.20 0.25 0.30 0.35 ");
    ASSERT_EQ(small.size(), 8u);
    EXPECT_FALSE(std::signbit(small[0].value));
    EXPECT_DOUBLE_EQ(small[3].value, 0.15) << "a tick stands where its label says";
    EXPECT_EQ(labels(ComputeTicks(-25.0, 25.0, 10.0)), L"-25 -20 -15 -10 -5 0 5 10 15 20 25 ");
}

TEST(GraphScale, DegenerateRangesHaveNoTicksAndReturn) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double lo, hi;
    } cases[] = {{5.0, 5.0}, {10.0, 0.0}, {0.0, inf}, {-inf, 0.0}, {std::nan(""), 1.0}, {0.0, std::nan("")}};
    for (const Case& c : cases) EXPECT_TRUE(ComputeTicks(c.lo, c.hi, 10.0).empty()) << c.lo << " " << c.hi;
    // A range whose width overflows still ends, with a bounded count.
    EXPECT_LE(ComputeTicks(-1e308, 1e308, 10.0).size(), 1000u);
}

TEST(GraphScale, LabelsFollowTheProcessDecimalPointAndReadBack) {
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    const auto ticks = ComputeTicks(0.0, 1.0, 10.0);
    // Restored before the first assertion, so a failure cannot leave the comma locale to later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks[3].text, CString(L"0,3"));
    EXPECT_DOUBLE_EQ(ticks[3].value, 0.3);
}

TEST(GraphScale, TurnedTextBoxes) {
    struct Case {
        // Angles are in tenths of a degree, counter-clockwise. At 900 a 40 x 10 text fills a 10 x
        // 40 box and starts at its bottom, so dy is 40; -900 equals 2700.
        int escapement;
        RotatedExtent expected;
    } cases[] = {
        {0, {40, 10, 0, 0}},       {900, {10, 40, 0, 40}},   {1800, {40, 10, 40, 10}},
        {2700, {10, 40, 10, 0}},   {3600, {40, 10, 0, 0}},   {-900, {10, 40, 10, 0}},
    };
    for (const Case& c : cases) {
        const RotatedExtent e = RotateExtent(40, 10, c.escapement);
        // cos(90 deg) is not exactly 0 in doubles; truncation may lose one pixel.
        EXPECT_NEAR(e.cx, c.expected.cx, 1) << c.escapement;
        EXPECT_NEAR(e.cy, c.expected.cy, 1) << c.escapement;
        EXPECT_NEAR(e.dx, c.expected.dx, 1) << c.escapement;
        EXPECT_NEAR(e.dy, c.expected.dy, 1) << c.escapement;
    }
    const RotatedExtent diagonal = RotateExtent(40, 10, 450);
    // Both sides add to the turned width: 50 x 0.7071 = 35.4, cut to 35. The start offset comes
    // from the text width alone: 28.3, cut to 28.
    EXPECT_EQ(diagonal.cx, static_cast<int>((40 + 10) * std::sqrt(0.5)));
    EXPECT_EQ(diagonal.dy, static_cast<int>(40 * std::sqrt(0.5)));
}

TEST(GraphScale, MappingPutsTheRangeEndsOnTheAreaEdges) {
    // The right and bottom edges are exclusive: columns run from 10 to 110 and rows from 20 to 70.
    // Rows count downwards, so the largest y lands on the top row.
    const GraphMapping map{{10, 20, 111, 71}, 0.0, 100.0, -1.0, 1.0};
    EXPECT_EQ(map.Column(0.0), 10);
    EXPECT_EQ(map.Column(100.0), 110);
    EXPECT_EQ(map.Column(50.0), 60);
    EXPECT_EQ(map.Row(-1.0), 70);
    EXPECT_EQ(map.Row(1.0), 20);
    EXPECT_EQ(map.MarkerRow(1.0), 21);
    // Undefined data never turn into wild pixel coordinates.
    EXPECT_EQ(map.Column(std::nan("")), 10);
    // Far values are limited before they become integers, as converting an out-of-range double to
    // int is undefined.
    EXPECT_LE(map.Column(1e300), 10 + 1000000);
}

}  // namespace
