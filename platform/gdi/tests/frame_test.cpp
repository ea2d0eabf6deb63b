// 3-D edges and frame controls: which system colour lands where.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

using namespace kvo::gdi::test;

namespace {

// Distinct colours per system index, so each pixel tells its source.
COLORREF sys(int i) { return RGB(i, 100 + i, 200); }

// The resolver is shared library state, so TearDown passes nullptr to keep these made-up colours
// from reaching tests that run later in the same process.
class Frames : public testing::Test {
protected:
    void SetUp() override { kvo::gdi::setSysColorResolver(sys); }
    void TearDown() override { kvo::gdi::setSysColorResolver(nullptr); }
};

TEST_F(Frames, EdgeColoursAndAdjust) {
    // The ring and middle values are indices for sys, so 22 stands for RGB(22, 122, 200). TL
    // covers the left and top sides, BR the right and bottom.
    struct Case {
        const char* name;
        UINT edge, flags;
        int outerTL, outerBR, innerTL, innerBR;
        int middle;  // -1: untouched
    } cases[] = {
        {"raised", EDGE_RAISED, BF_RECT, 22, 21, 20, 16, -1},
        {"sunken", EDGE_SUNKEN, BF_RECT | BF_MIDDLE, 16, 20, 21, 22, 15},
        {"etched", EDGE_ETCHED, BF_RECT, 16, 20, 20, 16, -1},
        {"flat", EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_MIDDLE, 16, 16, 15, 15, 15},
        {"mono", EDGE_RAISED, BF_RECT | BF_MONO | BF_MIDDLE, 6, 6, 5, 5, 5},
    };
    for (const auto& c : cases) {
        MemDC m(20, 20);
        RECT r{2, 2, 12, 10};
        ASSERT_TRUE(DrawEdge(m.dc, &r, c.edge, c.flags | BF_ADJUST)) << c.name;
        // BF_ADJUST shrinks the rectangle past both one-pixel rings, two pixels a side: 2,2,12,10
        // becomes 4,4,10,8.
        EXPECT_EQ(str(r), "4,4,10,8") << c.name;
        EXPECT_EQ(m.at(2, 5), sys(c.outerTL)) << c.name;
        EXPECT_EQ(m.at(5, 2), sys(c.outerTL)) << c.name;
        EXPECT_EQ(m.at(11, 5), sys(c.outerBR)) << c.name;
        EXPECT_EQ(m.at(5, 9), sys(c.outerBR)) << c.name;
        EXPECT_EQ(m.at(3, 5), sys(c.innerTL)) << c.name;
        EXPECT_EQ(m.at(10, 5), sys(c.innerBR)) << c.name;
        EXPECT_EQ(m.at(6, 6), c.middle < 0 ? kWhite : sys(c.middle)) << c.name;
        EXPECT_EQ(m.at(12, 5), kWhite) << c.name;  // right edge stays outside
    }
    // Only the sides asked for.
    MemDC m(20, 20);
    RECT r{2, 2, 12, 10};
    DrawEdge(m.dc, &r, BDR_SUNKENOUTER, BF_BOTTOM);
    // One outer edge is one pixel thick, so only row 9 is inked; inkBox reports exclusive right
    // and bottom, hence 12 and 10.
    EXPECT_EQ(str(m.inkBox()), "2,9,12,10");
}

TEST_F(Frames, ButtonStatesDiffer) {
    auto markPixels = [](UINT state) {
        MemDC m(20, 20);
        RECT r{0, 0, 13, 13};
        EXPECT_TRUE(DrawFrameControl(m.dc, &r, DFC_BUTTON, state));
        return m.count(sys(8));  // window text: the tick or the dot
    };
    EXPECT_EQ(markPixels(DFCS_BUTTONCHECK), 0);
    EXPECT_GT(markPixels(DFCS_BUTTONCHECK | DFCS_CHECKED), 6);
    EXPECT_EQ(markPixels(DFCS_BUTTONRADIO), 0);
    EXPECT_GT(markPixels(DFCS_BUTTONRADIO | DFCS_CHECKED), 3);
    EXPECT_EQ(markPixels(DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE), 0);  // drawn grey instead

    MemDC up(20, 20), down(20, 20);
    RECT r{0, 0, 16, 16};
    DrawFrameControl(up.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    DrawFrameControl(down.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_EQ(up.at(0, 0), sys(22));
    EXPECT_EQ(down.at(0, 0), sys(16));
    EXPECT_EQ(up.at(8, 8), sys(15));

    // Scroll arrows point where asked: the ink leans to that side.
    MemDC a(20, 20), b(20, 20);
    DrawFrameControl(a.dc, &r, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(b.dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN);
    auto rowWidth = [](MemDC& m, int y) {
        int n = 0;
        // Counts exact matches of one system colour, so the button's face and edges do not add to
        // the arrow's width.
        for (int x = 0; x < 16; ++x) n += m.at(x, y) == sys(18);
        return n;
    };
    // Starts inverted so that the first inked row sets both ends. With no ink it stays 16 and 0,
    // and the ASSERT_LT below stops the test. Unlike inkBox, bottom is the last inked row itself.
    RECT ia{16, 16, 0, 0};
    for (int y = 0; y < 16; ++y)
        if (rowWidth(a, y)) {
            ia.top = std::min<LONG>(ia.top, y);
            ia.bottom = std::max<LONG>(ia.bottom, y);
        }
    ASSERT_LT(ia.top, ia.bottom);
    EXPECT_LT(rowWidth(a, ia.top), rowWidth(a, ia.bottom));  // up: narrow on top
    // Reuses the rows measured on the up arrow, so the down arrow must have ink in that same top
    // row.
    EXPECT_GT(rowWidth(b, ia.top), rowWidth(b, ia.bottom));
    EXPECT_FALSE(DrawFrameControl(a.dc, &r, DFC_MENU, 0));
}

}  // namespace
