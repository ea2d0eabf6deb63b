// The graph's records without a window: range rules, plot data setters,
// lines, bands and what marks the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SimpleGraph.h"

namespace {

struct Range {
    double x0, x1, y0, y1;
};

// GetRange fills its four references; the value-initialised record gives them a defined start.
Range rangeOf(const CSimpleGraph& g) {
    Range r{};
    g.GetRange(r.x0, r.x1, r.y0, r.y1);
    return r;
}

// Compares all four bounds with EXPECT, so one failure still shows the others. DOUBLE_EQ allows a
// few units in the last place, which bounds such as 5 - 0.1 need.
void expectRange(const CSimpleGraph& g, Range want) {
    const Range r = rangeOf(g);
    EXPECT_DOUBLE_EQ(r.x0, want.x0);
    EXPECT_DOUBLE_EQ(r.x1, want.x1);
    EXPECT_DOUBLE_EQ(r.y0, want.y0);
    EXPECT_DOUBLE_EQ(r.y1, want.y1);
}

// Clears the layout mark as a drawing would.
void settle(CSimpleGraph& g) {
    // A memory device context is enough to measure text, so no window is needed. ASSERT returns
    // from this helper only; the calling test would run on after a failure here.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    g.RecalcLayout(&dc);
    ASSERT_FALSE(g.IsLayoutDirty());
}

TEST(GraphRange, DefaultsAndReset) {
    CSimpleGraph g;
    // An empty range of 0 to 0 on both axes is widened by 0.1 each way, so even an untouched graph
    // has a range with width.
    expectRange(g, {-0.1, 0.1, -0.1, 0.1});
    g.SetRange(1, 2, 3, 4);
    g.ResetRange();
    expectRange(g, {-0.1, 0.1, -0.1, 0.1});
}

TEST(GraphRange, OnlyAChangedBoundMarksTheLayout) {
    CSimpleGraph g;
    g.SetRange(0, 100, -5, 5);
    settle(g);
    g.SetRange(0, 100, -5, 5);
    EXPECT_FALSE(g.IsLayoutDirty()) << "the same four values";
    g.SetRange(0, 100, -5, 6);
    EXPECT_TRUE(g.IsLayoutDirty());
    settle(g);
    // NaN compares unequal even to itself, so a comparison of old and new bounds sees a change
    // here.
    g.SetRange(0, 100, -5, std::nan(""));
    EXPECT_TRUE(g.IsLayoutDirty()) << "a NaN differs from everything";
}

TEST(GraphRange, CollapsedRangeWidensByATenth) {
    CSimpleGraph g;
    // The widening is an absolute 0.1 on each side, not a tenth of the value: 5 becomes 4.9 to 5.1
    // and 7 becomes 6.9 to 7.1. The axis that has a width is left as given.
    g.SetRange(5, 5, 1, 2);
    expectRange(g, {4.9, 5.1, 1, 2});
    g.SetRange(0, 10, 7, 7);
    expectRange(g, {0, 10, 6.9, 7.1});
}

TEST(GraphRange, ZoomWidensOrNarrowsByTheWidth) {
    CSimpleGraph g;
    g.SetRange(0, 10, 0, 100);
    // The x width is 10, so a factor of 0.5 adds 5 on both sides: -5 to 15. A factor of 0 keeps y
    // as it is.
    g.ZoomRange(0.5, 0.0);
    expectRange(g, {-5, 15, 0, 100});
    // A NaN factor leaves its axis alone while the other is still applied: -0.25 x 100 takes 25
    // off each end of y, leaving 25 to 75.
    g.ZoomRange(std::nan(""), -0.25);
    expectRange(g, {-5, 15, 25, 75});
}

TEST(GraphRange, FitTakesTheUnionOfThePlots) {
    CSimpleGraph g;
    g.FitRangeToPlots();
    expectRange(g, {-0.1, 0.1, -0.1, 0.1});  // no plot: nothing changes
    // The two plots each supply some of the outer bounds: x takes -4 from b and 3 from a, y takes
    // -1 and 5 from a. The points are unsorted on purpose in y, so the ends of the array would not
    // do.
    const double x1[] = {1, 2, 3}, y1[] = {5, -1, 2};
    const double x2[] = {-4, 0}, y2[] = {0, 3};
    g.AddPlot(L"a", 3, x1, y1, 0);
    g.AddPlot(L"b", 2, x2, y2, 0);
    g.FitRange();
    expectRange(g, {-4, 3, -1, 5});
}

TEST(GraphRange, ExtendTakesTheFirstBoundsThenOnlyGrows) {
    CSimpleGraph g;
    // The range was never set, so these bounds replace the default; a union with it would have
    // started x at -0.1 instead of 190.
    g.ExtendRange(190, 800, -0.1, 0.1);
    expectRange(g, {190, 800, -0.1, 0.1});
    // The x bounds lie inside 190 to 800 and change nothing; y grows at both ends.
    g.ExtendRange(200, 700, -5, 50);
    expectRange(g, {190, 800, -5, 50});
    // Bounds are judged one by one: the NaN is passed over and 190 stays, yet 900 in the same call
    // still raises the maximum.
    g.ExtendRange(std::nan(""), 900, 0, 0);
    expectRange(g, {190, 900, -5, 50});
}

TEST(GraphPlots, ArraySettersDeriveBounds) {
    CSimpleGraph g;
    ASSERT_TRUE(g.AddPlot(nullptr, RGB(1, 2, 3)));
    // The plots sit in a std::vector, so this pointer holds only while no plot is added or
    // removed. The setters below change the plot in place.
    GraphPlot* p = g.GetPlot(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_strName, CString(L"New plot"));
    EXPECT_EQ(g.GetPlot(1), nullptr);

    const double x[] = {3, 1, 2}, y[] = {4, 4, 4};
    EXPECT_TRUE(g.SetPlotXY(0, 3, x, y));
    EXPECT_DOUBLE_EQ(p->m_dXMin, 1);
    EXPECT_DOUBLE_EQ(p->m_dXMax, 3);
    EXPECT_DOUBLE_EQ(p->m_dYMin, 3.9) << "equal values are widened";
    EXPECT_DOUBLE_EQ(p->m_dYMax, 4.1);

    EXPECT_FALSE(g.SetPlotXY(0, 2, nullptr, y)) << "missing array";
    EXPECT_EQ(p->m_X.size(), 3u) << "a refused set leaves the plot alone";
    // Two x values against one y value: vectors of unequal length are refused.
    EXPECT_FALSE(g.SetPlotXY(0, std::vector<double>{1, 2}, std::vector<double>{1}));
    EXPECT_FALSE(g.SetPlotXY(5, 3, x, y)) << "no such plot";
    EXPECT_TRUE(g.SetPlotXY(0, 0, nullptr, nullptr)) << "zero points empty the plot";
    EXPECT_TRUE(p->m_X.empty());
    // Without points the bounds return to the default -0.1 to 0.1, not to the last data.
    EXPECT_DOUBLE_EQ(p->m_dXMin, -0.1);
}

TEST(GraphPlots, StartAndStepSetter) {
    CSimpleGraph g;
    g.AddPlot(L"scan", 0);
    const double y[] = {1, 5, 2, 0};
    ASSERT_TRUE(g.SetPlotData(0, 4, 200.0, 2.5, y));
    const GraphPlot* p = g.GetPlot(0);
    // Each x is start + index x step, so the last is 200 + 3 x 2.5 = 207.5.
    EXPECT_EQ(p->m_X, (std::vector<double>{200.0, 202.5, 205.0, 207.5}));
    EXPECT_DOUBLE_EQ(p->m_dXMax, 207.5);
    EXPECT_DOUBLE_EQ(p->m_dYMax, 5);
    EXPECT_FALSE(g.SetPlotData(0, 2, 0, 1, nullptr));
    // A falling run keeps its minimum above its maximum; the graph must
    // survive fitting to it (no ticks, no hang).
    ASSERT_TRUE(g.SetPlotData(0, 4, 10.0, -1.0, y));
    // The x bounds are taken from the first and last point, not searched for: 10 and 10 - 3 x 1 =
    // 7. SetPlotXY differs, as it finds the real minimum of unsorted x.
    EXPECT_DOUBLE_EQ(p->m_dXMin, 10.0);
    EXPECT_DOUBLE_EQ(p->m_dXMax, 7.0);
    g.FitRangeToPlots();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    g.RecalcLayout(&dc);
    // The fitted x range runs from 10 down to 7 and yields no ticks, while y runs from 0 to 5 and
    // keeps its own.
    EXPECT_TRUE(g.GetXTicks().empty());
    EXPECT_FALSE(g.GetYTicks().empty());
}

TEST(GraphPlots, PointFlagsFollowThePoints) {
    CSimpleGraph g;
    g.AddPlot(L"p", 0);
    const double y[] = {1, 2, 3};
    g.SetPlotData(0, 3, 0, 1, y);
    // Flags are kept one per point: with three points, five flags lose their last two and a single
    // flag gets two zeros.
    const int flags[] = {7, 0, 1, 1, 1};
    ASSERT_TRUE(g.SetPointAttributes(0, 5, flags));
    EXPECT_EQ(g.GetPlot(0)->m_Flags, (std::vector<int>{7, 0, 1})) << "cut to the points";
    ASSERT_TRUE(g.SetPointAttributes(0, std::vector<int>{1}));
    EXPECT_EQ(g.GetPlot(0)->m_Flags, (std::vector<int>{1, 0, 0})) << "padded with zeros";
    EXPECT_FALSE(g.SetPointAttributes(0, 2, nullptr));
    // A null array is accepted when the count is zero, and this removes the flags instead of
    // padding them.
    EXPECT_TRUE(g.SetPointAttributes(0, 0, nullptr));
    EXPECT_TRUE(g.GetPlot(0)->m_Flags.empty());
    EXPECT_FALSE(g.SetPointAttributes(1, std::vector<int>{1}));
}

TEST(GraphPlots, RemovingRanges) {
    // The first index must exist, so 3 of 3 is refused. The count is cut to what is there: 99 from
    // 0 empties the list, and 5 from 2 removes only the last item. A count of zero succeeds and
    // removes nothing.
    struct Case {
        unsigned first, count;
        bool ok;
        unsigned left;
    } cases[] = {{0, 0, true, 3}, {3, 1, false, 3}, {0, 99, true, 0}, {1, 1, true, 2}, {2, 5, true, 2}};
    for (const Case& c : cases) {
        CSimpleGraph g;
        for (int i = 0; i < 3; ++i) {
            g.AddPlot(L"p", 0);
            g.AddVLine(true, L"l", i, 0);
            g.AddBand(i, i + 1, 0);
        }
        EXPECT_EQ(g.RemovePlots(c.first, c.count), c.ok) << c.first << "," << c.count;
        EXPECT_EQ(g.GetPlotCount(), c.left);
        EXPECT_EQ(g.RemoveVLines(c.first, c.count), c.ok);
        // The index equal to the remaining count is the first one past the end, so it must yield
        // null.
        EXPECT_EQ(g.GetVLine(c.left) == nullptr, true);
        EXPECT_EQ(g.RemoveBands(c.first, c.count), c.ok);
        EXPECT_EQ(g.GetBand(c.left), nullptr);
    }
}

TEST(GraphMarks, LinesAndBandsByIndex) {
    CSimpleGraph g;
    g.AddVLine(false, L"wl-line", 0.0, RGB(192, 192, 192));
    g.AddBand(1.0, 2.0, RGB(255, 255, 192));
    EXPECT_TRUE(g.SetVLine(0, true, 254.0));
    EXPECT_TRUE(g.GetVLine(0)->m_bVisible);
    EXPECT_DOUBLE_EQ(g.GetVLine(0)->m_dPosition, 254.0);
    EXPECT_EQ(g.GetVLine(0)->m_strName, CString(L"wl-line"));
    EXPECT_TRUE(g.SetVLine(0, false, 1.0, L"other", RGB(1, 1, 1)));
    EXPECT_EQ(g.GetVLine(0)->m_crColor, RGB(1, 1, 1));
    EXPECT_FALSE(g.SetVLine(1, true, 1.0));
    // A band keeps its ends in the order given, even when the first is the larger.
    EXPECT_TRUE(g.SetBand(0, 5.0, 3.0));
    EXPECT_DOUBLE_EQ(g.GetBand(0)->m_dFrom, 5.0);
    EXPECT_FALSE(g.SetBand(1, 0, 1));
    EXPECT_FALSE(g.SetBand(1, 0, 1, 0));

    g.AddPlot(L"p", 0);
    g.SetMessage(L"DEMO", true);
    g.Clear();
    EXPECT_EQ(g.GetPlotCount(), 0u);
    EXPECT_EQ(g.GetVLine(0), nullptr);
    EXPECT_TRUE(g.GetMessageText().IsEmpty());
    EXPECT_NE(g.GetBand(0), nullptr) << "bands stay";
}

TEST(GraphLayout, WhatMarksTheLayout) {
    CSimpleGraph g;
    // A new graph starts with its layout marked, so it must be settled before an unmarked state
    // can prove anything.
    settle(g);
    g.SetMessage(L"text", true, -30);
    g.SetPlotData(0, 0, 0, 0, nullptr);
    g.AddVLine(true, L"l", 1, 0);
    g.AddBand(0, 1, 0);
    EXPECT_FALSE(g.IsLayoutDirty()) << "message, data, lines and bands do not move the layout";
    g.AddPlot(L"p", 0);
    EXPECT_TRUE(g.IsLayoutDirty()) << "a new plot widens the legend";
    settle(g);
    // An axis title takes room beside the plot area, so changing it moves the layout.
    g.SetYAxisTitleText(L"Absorbance [mAU]");
    EXPECT_TRUE(g.IsLayoutDirty());
    settle(g);
    g.ShowTitle(false);
    EXPECT_TRUE(g.IsLayoutDirty());
}

}  // namespace
