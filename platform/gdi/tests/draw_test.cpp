// Shapes, lines and pixels on a memory DC, checked pixel by pixel against
// the conventions of the Windows drawing calls.
#include <gtest/gtest.h>

#include <limits>

#include "gdi_test_util.h"

using namespace kvo::gdi::test;

namespace {

// Draws on small in-memory surfaces through the GDI calls and compares the resulting pixels,
// bounding boxes, return values and DC state with numbers worked out by hand. Most tests create a
// MemDC, which by default is 40 x 30 and white, draw on it, and then ask it for single pixels,
// colour counts or the box around everything that is not background. Variants of one rule sit in
// tables that a loop or a parameterised test walks through. Pens and brushes made by a test are
// generally swapped for stock objects before they are deleted, because GDI objects should not be
// deleted while selected.
struct ShapeCase {
    const char* name;
    int penStyle;
    int penWidth;
    bool nullBrush;
    RECT expectInk;  // bounding box of everything drawn
    int redPixels;   // pixels in the brush colour (interior)
};

// Rectangle(2, 3, 12, 9): right and bottom edges lie outside, a null pen
// takes one more pixel off, a wide pen grows outwards around the frame.
class RectangleShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(RectangleShapes, InkAndInteriorMatchConvention) {
    const auto& c = GetParam();
    MemDC m;
    HPEN pen = CreatePen(c.penStyle, c.penWidth, kBlack);
    HBRUSH brush = c.nullBrush ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(kRed);
    SelectObject(m.dc, pen);
    SelectObject(m.dc, brush);
    ASSERT_TRUE(Rectangle(m.dc, 2, 3, 12, 9));
    // The box checks how far the outline reaches and the red count checks how much the outline
    // leaves of the interior, so a frame shifted by one pixel fails at least one of them.
    EXPECT_EQ(str(m.inkBox()), str(c.expectInk));
    EXPECT_EQ(m.count(kRed), c.redPixels);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

// The frame is 10 x 6 pixels. A one-pixel pen leaves 8 x 4 inside, and width 0 draws the same.
// Without a pen the fill is 9 x 5. A pen of 3 reaches one pixel out on each side, making 12 x 8,
// and takes three pixels from each side, leaving 6 x 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleShapes,
    testing::Values(ShapeCase{"thin", PS_SOLID, 1, false, {2, 3, 12, 9}, 8 * 4},
                    ShapeCase{"zeroWidth", PS_SOLID, 0, false, {2, 3, 12, 9}, 8 * 4},
                    ShapeCase{"nullPen", PS_NULL, 1, false, {2, 3, 11, 8}, 9 * 5},
                    ShapeCase{"nullBrush", PS_SOLID, 1, true, {2, 3, 12, 9}, 0},
                    ShapeCase{"wide3", PS_SOLID, 3, false, {1, 2, 13, 10}, 6 * 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lines, EndPointIsLeftOutAndBecomesThePosition) {
    MemDC m;
    MoveToEx(m.dc, 2, 5, nullptr);
    LineTo(m.dc, 8, 5);
    // From x = 2 up to but not including 8 makes six pixels, 2 to 7.
    EXPECT_EQ(m.count(kBlack), 6);
    EXPECT_EQ(m.at(2, 5), kBlack);
    EXPECT_EQ(m.at(7, 5), kBlack);
    EXPECT_EQ(m.at(8, 5), kWhite);
    POINT p;
    GetCurrentPositionEx(m.dc, &p);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 5);
    // Continuing from the position fills exactly the missing corner.
    LineTo(m.dc, 8, 10);
    EXPECT_EQ(m.at(8, 5), kBlack);
    EXPECT_EQ(m.at(8, 9), kBlack);
    EXPECT_EQ(m.at(8, 10), kWhite);
}

TEST(Lines, DiagonalAndPolylineCoverEachStep) {
    MemDC m;
    MoveToEx(m.dc, 0, 0, nullptr);
    LineTo(m.dc, 5, 5);
    // Five steps, one pixel each; (5,5) is missing because it is the end point.
    EXPECT_EQ((std::vector<std::string>{"0,0", "1,1", "2,2", "3,3", "4,4"}), m.pixelsOf(kBlack));

    MemDC n;
    POINT pts[] = {{1, 1}, {5, 1}, {5, 4}};
    Polyline(n.dc, pts, 3);
    // The first segment covers x = 1 to 4 and the second y = 1 to 3 at x = 5. The corner (5,1)
    // belongs to the second segment and is drawn once; the last point is left out.
    EXPECT_EQ(n.count(kBlack), 4 + 3);
    EXPECT_EQ(n.at(5, 4), kWhite);
}

// The line covers 30 pixels, x = 4 to 33. Equal limits demand an exact count; the wide pens get a
// span, as 3 x 30 = 90 pixels may be joined by up to 12 from the round caps.
TEST(Lines, DashedPensLeaveGapsAndWidePensAreThick) {
    struct Case {
        int style, width;
        int minInk, maxInk;
    } cases[] = {
        {PS_SOLID, 1, 30, 30},
        {PS_DOT, 1, 15, 15},     // 3 on, 3 off over 30 pixels
        {PS_DASH, 1, 24, 24},    // 18 on, 6 off, then 6 more on
        {PS_NULL, 1, 0, 0},
        {PS_SOLID, 3, 90, 102},  // three rows, round caps add a little
        {PS_DASH, 3, 90, 102},   // wide dashed pens draw solid
    };
    for (const auto& c : cases) {
        MemDC m(40, 12);
        // In transparent mode the gaps stay as they were; the next test covers the opaque mode,
        // which would fill them.
        SetBkMode(m.dc, TRANSPARENT);
        HPEN pen = CreatePen(c.style, c.width, kBlue);
        SelectObject(m.dc, pen);
        MoveToEx(m.dc, 4, 5, nullptr);
        LineTo(m.dc, 34, 5);
        int ink = m.count(kBlue);
        EXPECT_GE(ink, c.minInk) << "style " << c.style << " width " << c.width;
        EXPECT_LE(ink, c.maxInk) << "style " << c.style << " width " << c.width;
        SelectObject(m.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(Lines, OpaqueBackgroundFillsDashGaps) {
    MemDC m(40, 12);
    SetBkColor(m.dc, kRed);
    HPEN pen = CreatePen(PS_DOT, 1, kBlue);
    SelectObject(m.dc, pen);
    MoveToEx(m.dc, 4, 5, nullptr);
    LineTo(m.dc, 34, 5);
    // No background mode is set here, so this relies on a new DC being opaque. The 30 pixels split
    // into five groups of 3 blue and 3 red.
    EXPECT_EQ(m.count(kBlue), 15);
    EXPECT_EQ(m.count(kRed), 15);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Figures, EllipseStaysInsideItsBoxAndPolygonFillsHalfOpen) {
    MemDC m;
    HBRUSH br = CreateSolidBrush(kRed);
    SelectObject(m.dc, br);
    Ellipse(m.dc, 5, 5, 25, 21);
    RECT box = m.inkBox();
    // The curve may fall short of its box but must not leave it, so the limits are inequalities.
    // The exact points are checked below.
    EXPECT_GE(box.left, 5);
    EXPECT_GE(box.top, 5);
    EXPECT_LE(box.right, 25);
    EXPECT_LE(box.bottom, 21);
    EXPECT_EQ(m.at(15, 13), kRed);  // centre filled
    EXPECT_EQ(m.at(5, 5), kWhite);  // corner outside the curve
    EXPECT_EQ(m.at(15, 5), kBlack);  // top of the outline

    MemDC p;
    SelectObject(p.dc, GetStockObject(NULL_PEN));
    SelectObject(p.dc, br);
    POINT tri[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Polygon(p.dc, tri, 4);
    EXPECT_EQ(str(p.inkBox()), "0,0,10,10");
    // Vertices at 0 and 10 cover pixels 0 to 9, so 10 x 10. Unlike Rectangle, a polygon drawn with
    // the null pen does not lose a further row and column.
    EXPECT_EQ(p.count(kRed), 100);
    SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
}

TEST(Figures, PieRunsCounterClockwiseAndRoundRectCutsCorners) {
    MemDC m;
    HBRUSH br = CreateSolidBrush(kRed);
    SelectObject(m.dc, br);
    // From the right (0 degrees) to the top (90 degrees): the upper right quarter.
    Pie(m.dc, 0, 0, 20, 20, 20, 10, 10, 0);
    // One sample in each quarter around the centre (10,10). Only the upper right may be filled; a
    // pie run clockwise would fill the other three instead.
    EXPECT_EQ(m.at(14, 5), kRed);
    EXPECT_EQ(m.at(5, 5), kWhite);
    EXPECT_EQ(m.at(5, 14), kWhite);
    EXPECT_EQ(m.at(14, 14), kWhite);

    MemDC r;
    SelectObject(r.dc, br);
    RoundRect(r.dc, 0, 0, 20, 20, 10, 10);
    // The corner ellipse is 10 x 10, so each corner is rounded over 5 pixels. The middle of the
    // top edge at (10,0) is still part of the straight outline.
    EXPECT_EQ(r.at(0, 0), kWhite);  // the corner is cut off
    EXPECT_EQ(r.at(10, 0), kBlack);
    EXPECT_EQ(r.at(10, 10), kRed);
    EXPECT_EQ(str(r.inkBox()), "0,0,20,20");
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(r.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
}

TEST(Figures, CoordinatesPastCairosRangeNeverReachIt) {
    // From a metafile the fuzzer found: a 4-pixel pen round an ellipse 11.5 million
    // pixels high made cairo's stroker follow a null edge.
    const POINT far[] = {{2, 2}, {30, 2}, {9000000, 20}};
    // The lambdas capture nothing, which lets them convert to a plain function pointer; those for
    // the box shapes ignore the points.
    struct Case {
        const char* what;
        BOOL (*draw)(HDC, const POINT*);
        BOOL result;
    };
    const Case refused[] = {
        {"ellipse", [](HDC dc, const POINT*) { return Ellipse(dc, 38, -11504377, 62, 0); }, FALSE},
        {"rectangle", [](HDC dc, const POINT*) { return Rectangle(dc, -(1 << 30), -(1 << 30), 1 << 30, 1 << 30); },
         FALSE},
        {"round rect", [](HDC dc, const POINT*) { return RoundRect(dc, -20000000, 2, 30, 20, 8, 8); }, FALSE},
        {"pie", [](HDC dc, const POINT*) { return Pie(dc, 0, 0, 20, 9000000, 20, 10, 10, 0); }, FALSE},
        {"polygon", [](HDC dc, const POINT* p) { return Polygon(dc, p, 3); }, FALSE},
        // A polyline's own answer stays TRUE, as for a line the clip hides.
        {"wide polyline", [](HDC dc, const POINT* p) { return Polyline(dc, p, 3); }, TRUE},
    };
    for (const Case& c : refused) {
        MemDC m;
        HPEN pen = CreatePen(PS_SOLID, 4, kBlack);
        HBRUSH brush = CreateSolidBrush(kRed);
        SelectObject(m.dc, pen);
        SelectObject(m.dc, brush);
        EXPECT_EQ(c.draw(m.dc, far), c.result) << c.what;
        // The return value alone would not show a partly drawn shape, so each pixel must still be
        // white.
        EXPECT_EQ(m.count(kWhite), m.w * m.h) << c.what << ": nothing drawn";
        SelectObject(m.dc, GetStockObject(BLACK_PEN));
        SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(pen);
        DeleteObject(brush);
    }

    // A fill cut to the range covers the same pixels: here all of them.
    MemDC m;
    // Each side is 2^31 long, one more than an int can hold, so the width cannot be computed in 32
    // bits either.
    RECT huge{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    EXPECT_TRUE(FillRect(m.dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(m.count(kBlack), m.w * m.h);
}

TEST(Figures, FillFrameInvertAndFocusRect) {
    MemDC m;
    RECT r{3, 4, 9, 8};
    HBRUSH br = CreateSolidBrush(kBlue);
    FillRect(m.dc, &r, br);
    EXPECT_EQ(str(m.inkBox()), "3,4,9,8");
    // The rectangle is 6 wide and 4 high, so 24 pixels.
    EXPECT_EQ(m.count(kBlue), 24);

    MemDC f;
    FrameRect(f.dc, &r, br);
    // Two full rows of 6 and, between them, two pixels in each of the two remaining rows: 16 in
    // all.
    EXPECT_EQ(f.count(kBlue), 2 * 6 + 2 * 2);
    EXPECT_EQ(f.at(5, 6), kWhite);

    InvertRect(f.dc, &r);
    EXPECT_EQ(f.at(3, 4), RGB(255, 255, 0));  // blue inverted
    EXPECT_EQ(f.at(5, 6), kBlack);             // white inverted

    MemDC d;
    DrawFocusRect(d.dc, &r);
    int dotted = d.count(kBlack);
    EXPECT_GT(dotted, 0);
    // A solid frame of this rectangle has 16 pixels, so fewer than that means there are gaps.
    EXPECT_LT(dotted, 16);   // dotted, not solid
    DrawFocusRect(d.dc, &r);  // XOR: drawing again restores
    EXPECT_EQ(d.count(kWhite), d.w * d.h);
    DeleteObject(br);
}

TEST(Figures, HatchBrushDrawsLinesOverTheBackground) {
    struct Case {
        int hatch;
        int bkMode;
        int blue, red;  // in a 16 x 16 fill over red
    } cases[] = {
        {HS_CROSS, OPAQUE, 60, 0},           // two rows and two columns of an 8 x 8 tile
        {HS_CROSS, TRANSPARENT, 60, 196},    // the background shows through
        {HS_HORIZONTAL, OPAQUE, 32, 0},
        {HS_FDIAGONAL, OPAQUE, 32, 0},
        {HS_DIAGCROSS, OPAQUE, 64, 0},
    };
    // An 8 x 8 tile repeats four times in the 256 pixels. A cross has 8 + 8 - 1 = 15 pixels per
    // tile, hence 60; one line direction has 8, hence 32; two diagonals never meet in a pixel,
    // hence 64.
    for (const auto& c : cases) {
        MemDC m(16, 16, kRed);
        SetBkMode(m.dc, c.bkMode);
        SetBkColor(m.dc, kWhite);
        HBRUSH br = CreateHatchBrush(c.hatch, kBlue);
        RECT r{0, 0, 16, 16};
        FillRect(m.dc, &r, br);
        EXPECT_EQ(m.count(kBlue), c.blue) << c.hatch << " mode " << c.bkMode;
        EXPECT_EQ(m.count(kRed), c.red) << c.hatch << " mode " << c.bkMode;
        // Whatever is neither hatch nor old background must be the background colour: 196 white
        // pixels for the opaque cross, none for the transparent one.
        EXPECT_EQ(m.count(kWhite), 256 - c.blue - c.red) << c.hatch << " mode " << c.bkMode;
        DeleteObject(br);
    }
}

TEST(Figures, SystemColourBrushIndex) {
    MemDC m;
    RECT r{0, 0, 4, 4};
    kvo::gdi::setSysColorResolver([](int i) { return i == 5 ? RGB(1, 2, 3) : RGB(0, 0, 0); });
    // A system colour is passed as its index plus one in place of a brush handle, so that index 0
    // differs from a null handle. Here 6 stands for index 5.
    FillRect(m.dc, &r, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(5 + 1)));
    // The resolver is not tied to a DC, so leaving it set would change the colours seen by other
    // tests.
    kvo::gdi::setSysColorResolver(nullptr);
    EXPECT_EQ(m.at(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(m.at(4, 4), kWhite);
}

TEST(Pixels, SetAndGetRoundTripAndOutsideIsInvalid) {
    MemDC m(10, 10);
    EXPECT_EQ(SetPixel(m.dc, 3, 4, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(m.dc, 3, 4), RGB(10, 20, 30));
    // Valid coordinates run from 0 to 9, so 10 is the first one outside.
    EXPECT_EQ(GetPixel(m.dc, 10, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(m.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(m.dc, 50, 50, kRed), CLR_INVALID);
}

TEST(Clipping, DrawingHonoursClipRectsAndRegions) {
    MemDC m;
    EXPECT_EQ(IntersectClipRect(m.dc, 5, 5, 15, 10), SIMPLEREGION);
    HBRUSH br = CreateSolidBrush(kRed);
    RECT all{0, 0, m.w, m.h};
    FillRect(m.dc, &all, br);
    EXPECT_EQ(str(m.inkBox()), "5,5,15,10");
    RECT box;
    EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
    EXPECT_EQ(str(box), "5,5,15,10");

    // A hole in the middle makes a complex region.
    EXPECT_EQ(ExcludeClipRect(m.dc, 8, 6, 10, 8), COMPLEXREGION);
    // A fresh DC with the same clip, because the first one is already red where the hole would
    // have to stay white.
    MemDC n;
    IntersectClipRect(n.dc, 5, 5, 15, 10);
    ExcludeClipRect(n.dc, 8, 6, 10, 8);
    FillRect(n.dc, &all, br);
    // The clip is 10 x 5 = 50 pixels and the hole takes 2 x 2 of them.
    EXPECT_EQ(n.count(kRed), 50 - 4);
    EXPECT_EQ(n.at(8, 6), kWhite);

    // Selecting a region replaces the clip; null removes it.
    HRGN rgn = CreateRectRgn(0, 0, 2, 2);
    EXPECT_EQ(SelectClipRgn(n.dc, rgn), SIMPLEREGION);
    // (5,5) was inside the earlier clip. An intersection of old and new would be empty, so the
    // visible (1,1) below proves that the region was replaced.
    EXPECT_FALSE(PtVisible(n.dc, 5, 5));
    EXPECT_TRUE(PtVisible(n.dc, 1, 1));
    SelectClipRgn(n.dc, nullptr);
    EXPECT_EQ(GetClipBox(n.dc, &box), SIMPLEREGION);
    EXPECT_EQ(str(box), "0,0,40,30");
    DeleteObject(rgn);
    DeleteObject(br);
}

TEST(Regions, CombineTable) {
    struct Case {
        int mode;
        int kind;
        const char* box;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, "5,5,10,10"},
        {RGN_OR, COMPLEXREGION, "0,0,15,15"},
        {RGN_DIFF, COMPLEXREGION, "0,0,10,10"},
        {RGN_XOR, COMPLEXREGION, "0,0,15,15"},
        {RGN_COPY, SIMPLEREGION, "0,0,10,10"},
    };
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
    for (const auto& c : cases) {
        // CombineRgn writes into a region that already exists, so an empty one is made first.
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        RECT r;
        GetRgnBox(d, &r);
        EXPECT_EQ(str(r), c.box) << c.mode;
        bool centreOfOverlap = PtInRegion(d, 7, 7);
        // (7,7) lies in both squares. The difference and the exclusive or drop it, while copy
        // keeps the first square whole.
        EXPECT_EQ(centreOfOverlap, c.mode == RGN_AND || c.mode == RGN_OR || c.mode == RGN_COPY) << c.mode;
        DeleteObject(d);
    }
    // Two halves that tile a rectangle are still one simple rectangle.
    HRGN l = CreateRectRgn(0, 0, 5, 10), r = CreateRectRgn(5, 0, 10, 10), u = CreateRectRgn(0, 0, 0, 0);
    // Needs adjoining rectangles to be merged; two pieces kept side by side would be reported as
    // complex and might not compare equal to the square.
    EXPECT_EQ(CombineRgn(u, l, r, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(u, a));
    EXPECT_EQ(CombineRgn(u, a, a, RGN_DIFF), NULLREGION);
    for (HRGN h : {a, b, l, r, u}) DeleteObject(h);
}

// A played metafile's regions may span the whole coordinate range: their
// widths and areas exceed an int (and the area a signed 64-bit number).
TEST(Regions, FullRangeRegionsAreSizedWithoutOverflow) {
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    HRGN top = CreateRectRgn(lo, lo, hi, 0), bottom = CreateRectRgn(lo, 0, hi, hi), u = CreateRectRgn(0, 0, 0, 0);
    HRGN left = CreateRectRgn(lo, lo, 0, 0);
    // Together the halves span 2^32 - 1 in each direction, which no longer fits an int, and an
    // area of nearly 2^64. They share a full edge and so merge into one rectangle.
    EXPECT_EQ(CombineRgn(u, top, bottom, RGN_OR), SIMPLEREGION);
    // Removing the left half of the upper strip leaves one rectangle, from 0 to the right end.
    // Joined with the full-width lower strip below, it makes an L and so a complex region; there u
    // is both source and destination.
    EXPECT_EQ(CombineRgn(u, top, left, RGN_DIFF), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(u, u, bottom, RGN_OR), COMPLEXREGION);
    for (HRGN h : {top, bottom, left, u}) DeleteObject(h);
}

// Origins and coordinates as a played record may set them: device
// coordinates beyond the range are held at its ends, in every mapping mode.
TEST(Regions, DeviceCoordinatesAreHeldToTheirRange) {
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    MemDC m;
    SetViewportOrgEx(m.dc, hi - 5, lo + 5, nullptr);
    POINT p{100, -100};
    ASSERT_TRUE(LPtoDP(m.dc, &p, 1));
    // hi - 5 + 100 and lo + 5 - 100 both leave the 32-bit range; wrapping round would swap the
    // signs.
    EXPECT_EQ(p.x, hi);
    EXPECT_EQ(p.y, lo);
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetWindowExtEx(m.dc, 1, 1, nullptr);
    SetViewportExtEx(m.dc, 1000, 1000, nullptr);
    // Now the scale of 1000 also multiplies the largest values before the origin is added.
    p = {hi, lo};
    ASSERT_TRUE(LPtoDP(m.dc, &p, 1));
    EXPECT_EQ(p.x, hi);
    EXPECT_EQ(p.y, lo);
}

TEST(SaveRestore, RestoresObjectsColoursAndClip) {
    MemDC m;
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ stockPen = GetCurrentObject(m.dc, OBJ_PEN);
    int first = SaveDC(m.dc);
    EXPECT_EQ(first, 1);
    SelectObject(m.dc, red);
    SetTextColor(m.dc, kBlue);
    SetBkMode(m.dc, TRANSPARENT);
    IntersectClipRect(m.dc, 0, 0, 5, 5);
    int second = SaveDC(m.dc);
    EXPECT_EQ(second, 2);
    // Changes made after the second save. The first restore must undo these while keeping the blue
    // text, red pen and small clip that were set before it.
    SetTextColor(m.dc, kRed);
    SetMapMode(m.dc, MM_LOMETRIC);

    // A negative argument counts back from the latest save, while the positive one used further
    // down names a level as SaveDC answered it.
    ASSERT_TRUE(RestoreDC(m.dc, -1));  // back to state 2
    EXPECT_EQ(GetTextColor(m.dc), kBlue);
    EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), red);
    RECT box;
    GetClipBox(m.dc, &box);
    EXPECT_EQ(str(box), "0,0,5,5");

    ASSERT_TRUE(RestoreDC(m.dc, first));
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), stockPen);
    EXPECT_EQ(GetTextColor(m.dc), kBlack);
    EXPECT_EQ(GetBkMode(m.dc), OPAQUE);
    GetClipBox(m.dc, &box);
    EXPECT_EQ(str(box), "0,0,40,30");
    // Nothing saved any more.
    EXPECT_FALSE(RestoreDC(m.dc, -1));
    EXPECT_FALSE(RestoreDC(m.dc, 0));
    // The pen can go now because the last restore put the stock pen back into the DC.
    DeleteObject(red);
}

TEST(Mapping, AnisotropicScalesAndMovesDrawing) {
    MemDC m(100, 100);
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetWindowExtEx(m.dc, 1000, 1000, nullptr);
    SetViewportExtEx(m.dc, 100, 50, nullptr);
    SetViewportOrgEx(m.dc, 10, 20, nullptr);
    SIZE we, ve;
    GetWindowExtEx(m.dc, &we);
    GetViewportExtEx(m.dc, &ve);
    EXPECT_EQ(we.cx, 1000);
    EXPECT_EQ(ve.cy, 50);
    POINT p{500, 500};
    LPtoDP(m.dc, &p, 1);
    // 500 x 100 / 1000 + 10 = 60 across and 500 x 50 / 1000 + 20 = 45 down; DPtoLP has to undo
    // both steps.
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 45);
    DPtoLP(m.dc, &p, 1);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 500);

    HBRUSH br = CreateSolidBrush(kRed);
    RECT r{0, 0, 200, 200};
    FillRect(m.dc, &r, br);
    // 200 logical units are 20 pixels across but only 10 down, placed at the viewport origin
    // (10,20).
    EXPECT_EQ(str(m.inkBox()), "10,20,30,30");
    DeleteObject(br);

    // Extents are fixed outside the scalable modes.
    SetMapMode(m.dc, MM_TEXT);
    SetWindowExtEx(m.dc, 7, 7, nullptr);
    GetWindowExtEx(m.dc, &we);
    // MM_TEXT keeps its extent of 1, so the attempt to set 7 must have no effect.
    EXPECT_EQ(we.cx, 1);
    // MM_LOMETRIC: tenths of a millimetre, y upwards.
    SetMapMode(m.dc, MM_LOMETRIC);
    // The origin was moved to (10,20) above; it is reset so that the result shows the scale alone.
    SetViewportOrgEx(m.dc, 0, 0, nullptr);
    POINT q{254, -254};
    LPtoDP(m.dc, &q, 1);
    // 254 tenths of a millimetre are one inch, which is 96 pixels at 96 dpi. The negative y comes
    // out positive because the logical axis points up and the device axis down.
    EXPECT_EQ(q.x, 96);
    EXPECT_EQ(q.y, 96);
}

TEST(DeviceCaps, FixedScreen) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct {
        int index, value;
    } cases[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {HORZRES, 1920}, {VERTRES, 1080}, {HORZSIZE, 508},
                 {VERTSIZE, 286},  {BITSPIXEL, 32},  {PLANES, 1},      {NUMCOLORS, -1}, {TECHNOLOGY, DT_RASDISPLAY}};
    // The sizes in millimetres agree with the resolution: 1920 / 96 x 25.4 = 508, and 1080 / 96 x
    // 25.4 = 285.75, rounded to 286.
    for (auto c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
    DeleteDC(dc);
}

TEST(Blits, RasterOperationsTable) {
    // Source: left half red, right half black. Destination: blue.
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF left, right;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, kRed, kBlack},
        {"SRCAND", SRCAND, RGB(0, 0, 0), RGB(0, 0, 0)},
        {"SRCPAINT", SRCPAINT, RGB(255, 0, 255), kBlue},
        {"SRCINVERT", SRCINVERT, RGB(255, 0, 255), kBlue},
        {"NOTSRCCOPY", NOTSRCCOPY, RGB(0, 255, 255), kWhite},
        {"PATCOPY", PATCOPY, RGB(0, 255, 0), RGB(0, 255, 0)},
        {"DSTINVERT", DSTINVERT, RGB(255, 255, 0), RGB(255, 255, 0)},
        {"BLACKNESS", BLACKNESS, kBlack, kBlack},
        {"WHITENESS", WHITENESS, kWhite, kWhite},
    };
    MemDC src(8, 4, kBlack);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT lh{0, 0, 4, 4};
    FillRect(src.dc, &lh, red);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // Per channel, red over blue gives magenta for OR and for XOR, and black for AND. PATCOPY
    // ignores the source and takes the green brush; DSTINVERT turns blue into yellow.
    for (const auto& c : cases) {
        MemDC dst(20, 10, kBlue);
        SelectObject(dst.dc, green);
        // The target covers x = 5 to 12 and y = 3 to 6. The checks take its first and last corner
        // and the pixel just beyond each.
        ASSERT_TRUE(BitBlt(dst.dc, 5, 3, 8, 4, src.dc, 0, 0, c.rop)) << c.name;
        EXPECT_EQ(dst.at(5, 3), c.left) << c.name;
        EXPECT_EQ(dst.at(12, 6), c.right) << c.name;
        EXPECT_EQ(dst.at(4, 3), kBlue) << c.name;   // outside untouched
        EXPECT_EQ(dst.at(13, 6), kBlue) << c.name;
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(red);
    DeleteObject(green);
}

TEST(Blits, StretchScalesAndMonochromeTakesDcColours) {
    MemDC src(2, 2, kBlack);
    SetPixel(src.dc, 0, 0, kRed);
    MemDC dst(10, 10);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel becomes a 4 x 4 block, so the single red one gives 16 pixels and the three
    // black ones 48, with the border between 3 and 4.
    EXPECT_EQ(dst.count(kRed), 16);
    EXPECT_EQ(dst.count(kBlack), 48);
    EXPECT_EQ(dst.at(3, 3), kRed);
    EXPECT_EQ(dst.at(4, 4), kBlack);

    // A 1-bpp source: set bits take the background colour, clear ones the text colour.
    const BYTE bits[] = {0x80, 0, 0x40, 0};  // rows are WORD aligned
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    MemDC out(4, 4);
    SetTextColor(out.dc, kBlue);
    SetBkColor(out.dc, kRed);
    BitBlt(out.dc, 0, 0, 2, 2, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(out.at(0, 0), kRed);
    EXPECT_EQ(out.at(1, 0), kBlue);
    EXPECT_EQ(out.at(1, 1), kRed);
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(mono);
}

TEST(Blits, ASourceRectangleFarLargerThanItsSurfaceReadsNothingOffIt) {
    // A metafile may stretch millions of source pixels around a tiny bitmap:
    // only the bitmap's pixels are read, the rest of the rectangle is black.
    MemDC src(2, 2, kRed);
    MemDC dst(40, 30);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 40, 30, src.dc, -4000, -3000, 8000, 6000, SRCCOPY));
    // Each target pixel stands for 200 x 200 source pixels. Target (20,15) begins at 20 x 200 -
    // 4000 = 0 and 15 x 200 - 3000 = 0, the one block that holds the bitmap.
    EXPECT_EQ(dst.pixelsOf(kRed), std::vector<std::string>{"20,15"});
    EXPECT_EQ(dst.count(kBlack), 40 * 30 - 1);
}

TEST(Blits, TransparentBltSkipsKeyColour) {
    MemDC src(4, 1, kWhite);
    SetPixel(src.dc, 1, 0, kRed);
    MemDC dst(4, 1, kBlue);
    TransparentBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1, kWhite);
    // The white source pixel matches the key and is skipped, so the blue below it stays.
    EXPECT_EQ(dst.at(0, 0), kBlue);
    EXPECT_EQ(dst.at(1, 0), kRed);
}

TEST(Bitmaps, DibSectionBitsFollowDrawingBothWays) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 3;  // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    ASSERT_TRUE(bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 1, 0, RGB(10, 20, 30));  // top row = last row in memory
    auto* px = static_cast<BYTE*>(bits);
    // A row is 4 pixels of 4 bytes, 16 in all, so the third row in memory starts at byte 32. Pixel
    // 1 sits at byte 4, stored as blue, green, red.
    const BYTE* lastRow = px + 2 * 16;
    EXPECT_EQ(lastRow[4], 30);
    EXPECT_EQ(lastRow[5], 20);
    EXPECT_EQ(lastRow[6], 10);
    // Writes to the bits show through the DC.
    px[0] = 0xFF;  // bottom-left pixel blue
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0, 0, 255));
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(dib, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(Bitmaps, OneDcAtATimeAndGetDibitsBottomUp) {
    MemDC a(3, 2);
    HDC other = CreateCompatibleDC(nullptr);
    // The bitmap is still selected in the first DC, so selecting it elsewhere has to fail and
    // answer null.
    EXPECT_EQ(SelectObject(other, a.bmp), nullptr);
    SetPixel(a.dc, 0, 0, kRed);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0, GetDIBits only fills in the header. The call below
    // reuses that header after asking for 24 bits.
    ASSERT_EQ(GetDIBits(a.dc, a.bmp, 0, 0, nullptr, &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(bi.bmiHeader.biWidth, 3);
    bi.bmiHeader.biBitCount = 24;
    std::vector<BYTE> rows(2 * 12);  // 9 bytes per row padded to 12
    ASSERT_EQ(GetDIBits(a.dc, a.bmp, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[12 + 2], 255);  // top row is stored last
    EXPECT_EQ(rows[2], 255);       // bottom row white
    EXPECT_EQ(rows[12 + 3 + 2], 255);
    EXPECT_EQ(rows[12 + 0], 0);    // red pixel: blue byte 0
    DeleteDC(other);
}

TEST(SurfaceDC, OriginAndClipMapToTheSurface) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 40);
    RECT clip{10, 10, 30, 25};
    HDC dc = kvo::gdi::createSurfaceDC(s, POINT{10, 10}, &clip);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_DC));
    RECT box;
    GetClipBox(dc, &box);
    // The clip was given in surface coordinates, while the DC counts from its origin, so
    // (10,10)-(30,25) is seen as (0,0)-(20,15).
    EXPECT_EQ(str(box), "0,0,20,15");
    HBRUSH br = CreateSolidBrush(kRed);
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, br);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 20, 0), CLR_INVALID);
    // Cairo may hold drawing back, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(s);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    // Checks the first pixel inside the clip and the one above it, then the last inside, column 29
    // of row 24, and the one below it. Dividing the stride by 4 makes it count 32-bit pixels.
    EXPECT_EQ(data[10 * stride + 10], 0xFFFF0000u);
    EXPECT_EQ(data[9 * stride + 10], 0u);
    EXPECT_EQ(data[24 * stride + 29], 0xFFFF0000u);
    EXPECT_EQ(data[25 * stride + 29], 0u);
    // A memory DC is not a surface DC; bitmaps cannot be selected into it.
    MemDC m(2, 2);
    EXPECT_EQ(SelectObject(dc, m.bmp), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    // The handle is no longer valid after the first delete, so the second must answer FALSE.
    EXPECT_FALSE(DeleteDC(dc));
    DeleteObject(br);
    // The test created the surface and drops its own reference here, after the DC that draws on it
    // is gone.
    cairo_surface_destroy(s);
}

TEST(RectHelpers, Table) {
    RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(str(out), "5,5,10,10");
    RECT far{20, 20, 30, 30};
    EXPECT_FALSE(IntersectRect(&out, &a, &far));
    EXPECT_EQ(str(out), "0,0,0,0");
    UnionRect(&out, &a, &b);
    EXPECT_EQ(str(out), "0,0,15,15");
    RECT left{0, 0, 4, 10};
    // The strip spans the full height of a, so what remains is one rectangle. Taking b away below
    // would leave an L, and the answer is then all of a.
    EXPECT_TRUE(SubtractRect(&out, &a, &left));
    EXPECT_EQ(str(out), "4,0,10,10");
    EXPECT_TRUE(SubtractRect(&out, &a, &b));  // not a rectangle: unchanged
    EXPECT_EQ(str(out), "0,0,10,10");
    EXPECT_TRUE(PtInRect(&a, POINT{0, 9}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 0}));
    RECT r = a;
    InflateRect(&r, 2, 1);
    OffsetRect(&r, 1, 1);
    // Growing by 2 and 1 gives -2,-1,12,11, and the move by one each way gives the result.
    EXPECT_EQ(str(r), "-1,0,13,12");
    RECT e{3, 3, 3, 8};
    EXPECT_TRUE(IsRectEmpty(&e));
    EXPECT_EQ(MulDiv(7, 3, 2), 11);   // 10.5 rounds away from zero
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);
    // Division by zero answers -1 rather than trapping.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

}  // namespace
