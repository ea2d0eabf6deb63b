/*
 * Compares CRect, CPoint and CSize against tables of literal cases, without any window. Each table
 * test builds its rectangle anew for every row, so no row depends on the one before it. Expected
 * rectangles are plain aggregates which one helper compares edge by edge. The remaining tests
 * check that accessors and conversions refer to the rectangle itself rather than to a copy.
 */
#include "kvo/mfc/geometry.h"

#include <gtest/gtest.h>

namespace {

struct R {
    LONG l, t, r, b;
};
CRect make(R r) { return CRect(r.l, r.t, r.r, r.b); }
// Edges are compared exactly as they stand, without normalising, so an inverted or empty result
// must match its row edge for edge.
void expectRect(const CRect& got, R want) {
    EXPECT_EQ(got.left, want.l);
    EXPECT_EQ(got.top, want.t);
    EXPECT_EQ(got.right, want.r);
    EXPECT_EQ(got.bottom, want.b);
}

// The inverted row 9,9,3,3 gives width 3 - 9 = -6 and centre (9 + 3) / 2 = 6. It is empty but not
// null, because null needs all four edges to be zero.
TEST(Geometry, RectMeasuresAndPredicates) {
    struct Case {
        R rect;
        int width, height;
        LONG cx, cy;  // centre
        bool empty, null;
    } cases[] = {
        {{10, 20, 110, 70}, 100, 50, 60, 45, false, false},
        {{0, 0, 0, 0}, 0, 0, 0, 0, true, true},
        {{5, 5, 5, 9}, 0, 4, 5, 7, true, false},
        {{9, 9, 3, 3}, -6, -6, 6, 6, true, false},
        {{-10, -10, 10, 10}, 20, 20, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        CRect r = make(c.rect);
        SCOPED_TRACE(testing::Message() << c.rect.l << "," << c.rect.t << "," << c.rect.r << "," << c.rect.b);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        EXPECT_TRUE(r.Size() == CSize(c.width, c.height));
        EXPECT_TRUE(r.CenterPoint() == CPoint(c.cx, c.cy));
        // The double negation folds a BOOL to true or false, so any non-zero answer counts as
        // true.
        EXPECT_EQ(!!r.IsRectEmpty(), c.empty);
        EXPECT_EQ(!!r.IsRectNull(), c.null);
    }
}

// Left and top edges belong to the rectangle, right and bottom do not: for 0,0,10,5 the last point
// inside is 9,4.
TEST(Geometry, PtInRectIsHalfOpen) {
    const CRect r(0, 0, 10, 5);
    struct Case {
        POINT pt;
        bool inside;
    } cases[] = {{{0, 0}, true}, {{9, 4}, true}, {{10, 0}, false}, {{0, 5}, false}, {{-1, 2}, false}, {{5, 2}, true}};
    for (const auto& c : cases) EXPECT_EQ(!!r.PtInRect(c.pt), c.inside) << c.pt.x << "," << c.pt.y;
}

TEST(Geometry, CornersAliasTheRectangle) {
    CRect r(1, 2, 3, 4);
    // TopLeft and BottomRight give references into the rectangle, so writing through them moves
    // its edges. The lower corner goes from 3,4 to 3 + 10, 4 + 20 = 13,24.
    r.TopLeft() = CPoint(-5, -6);
    r.BottomRight().Offset(10, 20);
    expectRect(r, {-5, -6, 13, 24});
    const CRect& cr = r;
    // The const accessors must refer to the same storage, so addresses are compared rather than
    // values.
    EXPECT_EQ(&cr.TopLeft().x, &r.left);
    EXPECT_EQ(&cr.BottomRight().y, &r.bottom);
}

// Each expected value follows from the start 10,20,30,50. Inflating by the rectangle 1,2,3,4 moves
// each edge outwards by its own amount: 10 - 1, 20 - 2, 30 + 3, 50 + 4. MoveToXY keeps the size of
// 20 by 30.
TEST(Geometry, RectMutators) {
    struct Case {
        const char* name;
        void (*apply)(CRect&);
        R want;
    } cases[] = {
        {"SetRect", [](CRect& r) { r.SetRect(1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"SetRectEmpty", [](CRect& r) { r.SetRectEmpty(); }, {0, 0, 0, 0}},
        {"OffsetRect", [](CRect& r) { r.OffsetRect(5, -5); }, {15, 15, 35, 45}},
        {"OffsetRect point", [](CRect& r) { r.OffsetRect(CPoint(1, 2)); }, {11, 22, 31, 52}},
        {"InflateRect", [](CRect& r) { r.InflateRect(2, 3); }, {8, 17, 32, 53}},
        {"InflateRect rect", [](CRect& r) { r.InflateRect(CRect(1, 2, 3, 4)); }, {9, 18, 33, 54}},
        {"DeflateRect", [](CRect& r) { r.DeflateRect(2, 3); }, {12, 23, 28, 47}},
        {"DeflateRect rect", [](CRect& r) { r.DeflateRect(CRect(1, 2, 3, 4)); }, {11, 22, 27, 46}},
        {"NormalizeRect", [](CRect& r) { r.SetRect(30, 50, 10, 20); r.NormalizeRect(); }, {10, 20, 30, 50}},
        {"+= point", [](CRect& r) { r += CPoint(1, 1); }, {11, 21, 31, 51}},
        {"-= size", [](CRect& r) { r -= CSize(1, 1); }, {9, 19, 29, 49}},
        {"+= rect inflates", [](CRect& r) { r += CRect(1, 1, 1, 1); }, {9, 19, 31, 51}},
        {"&= intersects", [](CRect& r) { r &= CRect(0, 0, 15, 25); }, {10, 20, 15, 25}},
        {"|= unites", [](CRect& r) { r |= CRect(0, 0, 15, 25); }, {0, 0, 30, 50}},
        {"MoveToXY", [](CRect& r) { r.MoveToXY(0, 0); }, {0, 0, 20, 30}},
    };
    for (const auto& c : cases) {
        CRect r(10, 20, 30, 50);
        c.apply(r);
        SCOPED_TRACE(c.name);
        expectRect(r, c.want);
    }
}

TEST(Geometry, IntersectAndUnion) {
    struct Case {
        R a, b;
        bool intersects;
        R inter;
        bool unionNonEmpty;
        R uni;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
        // touching edges do not intersect: rectangles are half-open
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, true, {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {0, 0, 0, 0}, true, {0, 0, 30, 30}},
        // an empty operand does not stretch a union
        {{0, 0, 10, 10}, {50, 50, 50, 60}, false, {0, 0, 0, 0}, true, {0, 0, 10, 10}},
        {{3, 3, 3, 3}, {7, 7, 7, 7}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const CRect a = make(c.a), b = make(c.b);
        // Both results start non-empty, so a call that finds nothing must still overwrite them
        // with zeros to pass.
        CRect i(1, 1, 2, 2), u(1, 1, 2, 2);
        EXPECT_EQ(!!i.IntersectRect(a, b), c.intersects);
        expectRect(i, c.inter);
        EXPECT_EQ(!!u.UnionRect(a, b), c.unionNonEmpty);
        expectRect(u, c.uni);
        expectRect(a & b, c.inter);
        expectRect(a | b, c.uni);
    }
}

TEST(Geometry, PointSizeArithmeticAndConversions) {
    CPoint p(3, 4);
    p += CSize(1, 1);
    EXPECT_TRUE(p == CPoint(4, 5));
    EXPECT_TRUE(p != CPoint(4, 6));
    EXPECT_TRUE(p - CPoint(1, 2) == CSize(3, 3));
    EXPECT_TRUE(p + CSize(-4, -5) == CPoint(0, 0));
    EXPECT_TRUE(-p == CPoint(-4, -5));
    EXPECT_TRUE(CSize(2, 3) + CSize(1, 1) == CSize(3, 4));
    EXPECT_TRUE(CPoint(0x0002FFFF) == CPoint(-1, 2));  // packed coordinates are signed 16-bit

    CRect r(0, 0, 4, 4);
    expectRect(r + CPoint(1, 1), {1, 1, 5, 5});
    // Subtracting a size shifts both corners and keeps the extent: 0 - 1, 0 - 2, 4 - 1, 4 - 2.
    expectRect(r - CSize(1, 2), {-1, -2, 3, 2});
    expectRect(CPoint(2, 2) + static_cast<LPCRECT>(r), {2, 2, 6, 6});
    EXPECT_TRUE(r == CRect(0, 0, 4, 4));
    EXPECT_TRUE(r != CRect(0, 0, 4, 5));

    // The conversion yields a pointer to the rectangle itself, so the write through it widens r to
    // 9. It has to follow the comparisons above, which still expect 4.
    LPRECT raw = r;
    raw->right = 9;
    EXPECT_EQ(r.Width(), 9);
    const CRect& cref = r;
    LPCRECT craw = cref;
    EXPECT_EQ(craw, static_cast<const RECT*>(&r));

    // The type of the second argument decides its meaning: a size is added to the corner, giving 1
    // + 3, 2 + 4, while a point is taken as the lower corner itself.
    expectRect(CRect(CPoint(1, 2), CSize(3, 4)), {1, 2, 4, 6});
    expectRect(CRect(CPoint(1, 2), CPoint(3, 4)), {1, 2, 3, 4});
}

}  // namespace
