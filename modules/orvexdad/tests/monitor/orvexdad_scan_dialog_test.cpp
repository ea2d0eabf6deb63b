// The OrvexDAD graph's plot drawing and the intensity scan dialog: where
// points land in the plot area, which flagged points get which marker and
// how many pens that takes, and the range and plot the dialog makes of a scan.
#include <gtest/gtest.h>

#include <vector>

#include "OrvexDADScanDlg.h"
#include "OrvexDADStreamLines.h"

namespace {

// A plot area 101 x 51 pixels at (10, 20) over x 0..100 and y 0..50: one
// pixel per unit, so the expected pixels can be read off.
GraphMapping OdScanMapping() { return GraphMapping{RECT{10, 20, 111, 71}, 0.0, 100.0, 0.0, 50.0}; }

TEST(OrvexDADPlotPixels, PointsMapToColumnsAndRowsRoundedHalfUp) {
    struct Case {
        double x, y;
        LONG column, row;
    } cases[] = {
        {0.0, 0.0, 10, 70},      // the range's corner: the bottom row of the area
        {100.0, 50.0, 110, 20},  // the other corner: the top row
        {49.4, 24.6, 59, 45},    // rounded to the nearest pixel
        {49.5, 24.5, 60, 45},    // half a pixel rounds up
        {-0.6, -0.6, 10, 70},    // toward zero just outside the range: trunc(-0.1) is 0
        {-2.0, 60.0, 9, 10},     // outside: trunc(-1.5) is -1, toward zero
    };
    const GraphMapping map = OdScanMapping();
    for (const Case& c : cases) {
        const POINT p = OrvexDADPlotPixel(map, c.x, c.y);
        EXPECT_EQ(p.x, c.column) << c.x;
        EXPECT_EQ(p.y, c.row) << c.y;
    }
    // A wider range scales down: x 0..200 puts x 100 in the middle column.
    const GraphMapping half{RECT{0, 0, 201, 101}, 0.0, 400.0, 0.0, 100.0};
    EXPECT_EQ(OrvexDADPlotPixel(half, 200.0, 50.0).x, 100);
}

TEST(OrvexDADPlotMarkers, FlaggedPointsGetCirclesColouredByFlagAndPensOnlyOnChange) {
    GraphPlot plot;
    plot.m_X = {10, 20, 30, 40, 50, 60};
    plot.m_Y = {5, 10, 15, 20, 25, 30};
    plot.m_Flags = {1, 1, 0, 2, 2, 7};  // 7: the two low bits choose red
    const std::vector<OrvexDADMarker> markers = PlanOrvexDADMarkers(OdScanMapping(), plot);
    ASSERT_EQ(markers.size(), 5u);
    const COLORREF black = RGB(0, 0, 0), green = RGB(0, 0xC0, 0), red = RGB(0xC0, 0, 0);
    const COLORREF colors[] = {black, black, green, green, red};
    const bool newPens[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(markers[i].color, colors[i]) << i;
        EXPECT_EQ(markers[i].newPen, newPens[i]) << i;
    }
    // A circle of radius 2 about the point (x 10 -> column 20, y 5 -> row 65).
    EXPECT_EQ(markers[0].box.left, 18);
    EXPECT_EQ(markers[0].box.right, 22);
    EXPECT_EQ(markers[0].box.top, 63);
    EXPECT_EQ(markers[0].box.bottom, 67);
}

TEST(OrvexDADPlotMarkers, OnlyPointsThatHaveBothCoordinatesAndAFlagAreMarked) {
    GraphPlot plot;
    plot.m_X = {10, 20, 30};
    plot.m_Y = {5, 10};
    plot.m_Flags = {1, 2, 3, 3};
    const std::vector<OrvexDADMarker> markers = PlanOrvexDADMarkers(OdScanMapping(), plot);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_TRUE(markers[1].newPen);
    plot.m_Flags = {3};
    EXPECT_EQ(PlanOrvexDADMarkers(OdScanMapping(), plot).size(), 1u);
}

TEST(OrvexDADScanDialog, AScanIsPlottedOverAtLeastZeroTo120Percent) {
    CScanData scan;
    scan.m_nKind = ORVEXDAD_SCAN_INTENSITY;
    scan.m_Wavelength = {250, 300, 350};
    scan.m_Value = {12.5, 80.0, 45.0};
    scan.m_Flag = {0, 1, 0};
    CScanDialog dialog;
    dialog.SetScan(&scan);
    COrvexDADGraph& graph = dialog.GetGraph();
    ASSERT_EQ(graph.GetPlotCount(), 1u);
    const GraphPlot* plot = graph.GetPlot(0);
    EXPECT_EQ(plot->m_strName, CString(L"Scan"));
    EXPECT_EQ(plot->m_crColor, CScanDialog::kScanColor);
    EXPECT_EQ(plot->m_X, scan.m_Wavelength);
    EXPECT_EQ(plot->m_Y, scan.m_Value);
    EXPECT_EQ(plot->m_Flags, scan.m_Flag);
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    graph.GetRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x0, 250.0);
    EXPECT_DOUBLE_EQ(x1, 350.0);
    EXPECT_DOUBLE_EQ(y0, 0.0);
    EXPECT_DOUBLE_EQ(y1, 120.0);
    EXPECT_FALSE(graph.IsTitleShown());

    // Values beyond 0..120 widen the range rather than being cut.
    scan.m_Value = {-5.0, 130.0, 45.0};
    CScanDialog wide;
    wide.SetScan(&scan);
    wide.GetGraph().GetRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(y0, -5.0);
    EXPECT_DOUBLE_EQ(y1, 130.0);
}

TEST(OrvexDADScanDialog, ArraysOfDifferentLengthsShowAnEmptyGraphWithTheDefaultRange) {
    CScanData scan;
    scan.m_Wavelength = {250, 300, 350};
    scan.m_Value = {12.5, 80.0, 45.0};
    scan.m_Flag = {0, 1};
    CScanDialog dialog;
    dialog.SetScan(&scan);
    ASSERT_EQ(dialog.GetGraph().GetPlotCount(), 1u);
    EXPECT_TRUE(dialog.GetGraph().GetPlot(0)->m_X.empty());
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    dialog.GetGraph().GetRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x0, 200.0);
    EXPECT_DOUBLE_EQ(x1, 800.0);
    EXPECT_DOUBLE_EQ(y0, -0.1);
    EXPECT_DOUBLE_EQ(y1, 0.1);
}

}  // namespace
