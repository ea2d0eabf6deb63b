// Fonts, text metrics and extents, text drawing and DrawText layout.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "gdi_test_util.h"

using namespace kvo::gdi::test;

namespace {

// Checks font metrics, text extents, and the pixels that TextOutW, ExtTextOutW and DrawTextW leave
// in a memory bitmap. makeFont builds a font, FontDC selects it into a fresh DC and later frees
// it, and the tests compare ink boxes and colour counts with sizes measured in that same DC. Most
// expectations are therefore relations, such as a right edge equal to the left plus the extent,
// and do not depend on exact glyph shapes. The face width table is the exception, with fixed
// advances and a small tolerance. DrawTextW layout runs as a parameterised suite in which flags
// choose the checks.
HFONT makeFont(int height, int weight = FW_NORMAL, const wchar_t* face = L"MS Shell Dlg", int escapement = 0) {
    return CreateFontW(height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// Takes ownership of the font passed in, so callers hand over a fresh handle and must not delete
// it themselves. The base class is built first and destroyed last, which keeps dc valid in both
// the constructor and the destructor here.
struct FontDC : MemDC {
    HFONT font;
    HGDIOBJ oldFont;
    explicit FontDC(HFONT f, int w = 200, int h = 60) : MemDC(w, h), font(f) { oldFont = SelectObject(dc, f); }
    ~FontDC() {
        // The old font goes back first because a font still selected into a DC must not be
        // deleted.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    SIZE extent(const wchar_t* s) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, s, int(std::wcslen(s)), &sz);
        return sz;
    }
};

// A negative height sets the em, so the cell may be taller: for -12 it must lie between 12 and 18
// pixels, and whatever exceeds the em is internal leading.
TEST(Fonts, MetricsAreSaneForCharacterHeights) {
    for (int height : {-12, -16}) {
        FontDC f(makeFont(height));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(f.dc, &tm));
        int em = -height;
        EXPECT_GE(tm.tmHeight, em) << height;
        EXPECT_LE(tm.tmHeight, em * 3 / 2) << height;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - em);
        EXPECT_GT(tm.tmDescent, 0);
        EXPECT_GE(tm.tmExternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, em / 4);
        EXPECT_LT(tm.tmAveCharWidth, em);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        EXPECT_EQ(f.extent(L"Hg").cy, tm.tmHeight);
    }
    // A positive height asks for the cell height.
    FontDC cell(makeFont(20));
    TEXTMETRICW tm{};
    GetTextMetricsW(cell.dc, &tm);
    EXPECT_NEAR(tm.tmHeight, 20, 1);
}

TEST(Fonts, ExtentsGrowWithTextSizeAndWeight) {
    FontDC small(makeFont(-12)), big(makeFont(-16)), bold(makeFont(-12, FW_BOLD));
    EXPECT_EQ(small.extent(L"").cx, 0);
    int one = small.extent(L"Pump").cx, two = small.extent(L"Pump Pump").cx;
    EXPECT_GT(one, 0);
    // The longer string holds the word twice plus a space, so it must be at least twice as wide.
    EXPECT_GT(two, 2 * one - 1);
    EXPECT_GT(big.extent(L"Pump").cx, one);
    EXPECT_GT(bold.extent(L"Pump pressure").cx, small.extent(L"Pump pressure").cx);
    // Monospaced faces give equal widths to narrow and wide letters.
    FontDC mono(makeFont(-12, FW_NORMAL, L"Courier New"));
    EXPECT_EQ(mono.extent(L"iiii").cx, mono.extent(L"WWWW").cx);
    EXPECT_LT(small.extent(L"iiii").cx, small.extent(L"WWWW").cx);
    // Extents of every prefix, and how many characters fit.
    int fit = 0;
    int dx[4] = {};
    SIZE sz{};
    // The limit is exactly the width of "Pu", so two characters fit. The prefix widths are still
    // expected for all four characters, which is why dx[3] can be compared with the full width.
    ASSERT_TRUE(GetTextExtentExPointW(small.dc, L"Pump", 4, small.extent(L"Pu").cx, &fit, dx, &sz));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[3], one);
    EXPECT_LT(dx[0], dx[1]);
}

// The window to viewport ratio of 2:1 makes the 24-unit font 12 device pixels high. Extents are
// scaled back to logical units, so each device pixel of rounding shows up as two units, which the
// tolerances allow for.
TEST(Fonts, ScaledByTheMappingMode) {
    FontDC f(makeFont(-24));
    SIZE plain = f.extent(L"Flow");
    SetMapMode(f.dc, MM_ANISOTROPIC);
    SetWindowExtEx(f.dc, 2, 2, nullptr);
    SetViewportExtEx(f.dc, 1, 1, nullptr);
    // Half the device size, the same logical extent within rounding.
    SIZE half = f.extent(L"Flow");
    EXPECT_NEAR(half.cx, plain.cx, 4);
    EXPECT_NEAR(half.cy, plain.cy, 3);
}

TEST(Fonts, GetObjectAndFaceRoundTrip) {
    LOGFONTW lf{};
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = TRUE;
    lf.lfUnderline = TRUE;
    lf.lfEscapement = 900;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(font, sizeof back, &back), int(sizeof back));
    // Compares every byte, including the unused tail of lfFaceName. That works because lf starts
    // zeroed and wcscpy writes only the name and its terminator.
    EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
    // With no buffer the call returns the size needed instead of copying.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));
    // From here f owns the font and deletes it, unlike longFace below, which is freed by hand.
    FontDC f(font);
    wchar_t face[LF_FACESIZE] = {};
    // The count is the six letters of "Tahoma", without the terminator.
    EXPECT_EQ(GetTextFaceW(f.dc, LF_FACESIZE, face), 6);
    EXPECT_STREQ(face, L"Tahoma");
    // A face name longer than the field is cut to 31 characters.
    HFONT longFace = makeFont(-12, FW_NORMAL, L"An exceptionally long face name that overflows");
    ASSERT_EQ(GetObjectW(longFace, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(std::wcslen(back.lfFaceName), size_t(LF_FACESIZE - 1));
    DeleteObject(longFace);
}

// The faces the templates and prints name keep their advance widths: a caption
// laid out for the face takes the same room here. Widths in 1/2048 em of the
// metrics each face stands for (Arial, Times New Roman, Courier New).
TEST(Fonts, FacesKeepTheMetricsTheyStandFor) {
    struct Advances {
        int m, i, W, zero;
    };
    constexpr Advances kArial{1706, 455, 1933, 1139}, kTimes{1593, 569, 1933, 1024}, kCourier{1229, 1229, 1229, 1229};
    struct Case {
        const wchar_t* face;
        BYTE pitchAndFamily;
        Advances widths;
    } const cases[] = {
        {L"MS Shell Dlg", DEFAULT_PITCH, kArial},    {L"MS Shell Dlg 2", DEFAULT_PITCH, kArial},
        {L"MS Sans Serif", DEFAULT_PITCH, kArial},   {L"Microsoft Sans Serif", DEFAULT_PITCH, kArial},
        {L"Tahoma", DEFAULT_PITCH, kArial},          {L"Arial", DEFAULT_PITCH, kArial},
        {L"", VARIABLE_PITCH | FF_SWISS, kArial},    {L"Times New Roman", DEFAULT_PITCH, kTimes},
        {L"", VARIABLE_PITCH | FF_ROMAN, kTimes},    {L"Courier New", DEFAULT_PITCH, kCourier},
        {L"", FIXED_PITCH | FF_MODERN, kCourier},
    };
    // A large em keeps pixel rounding small next to the advances being compared.
    constexpr int kEm = 200;
    for (const Case& c : cases) {
        // Calls CreateFontW directly because makeFont fixes the pitch at DEFAULT_PITCH, while some
        // rows need to vary pitch and family.
        HFONT font = CreateFontW(-kEm, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, c.pitchAndFamily, c.face);
        FontDC f(font, 2000, 300);
        const std::pair<const wchar_t*, int> glyphs[] = {
            {L"mmmm", c.widths.m}, {L"iiii", c.widths.i}, {L"WWWW", c.widths.W}, {L"0000", c.widths.zero}};
        for (auto [text, advance] : glyphs) {
            // Four glyphs scaled from 2048 units to the em: an Arial m gives 4 * 1706 * 200 /
            // 2048, about 666 pixels. The tolerance of 4 allows one pixel of rounding per glyph.
            double expected = 4.0 * advance * kEm / 2048;
            EXPECT_NEAR(f.extent(text).cx, expected, 4) << "face '" << std::string(c.face, c.face + std::wcslen(c.face))
                                                        << "' text " << char(text[0]);
        }
    }
}

TEST(TextOut, DrawsInTextColourWithAlignmentAndBackground) {
    FontDC f(makeFont(-16), 120, 40);
    SetTextColor(f.dc, kBlue);
    SetBkColor(f.dc, kRed);
    SetBkMode(f.dc, OPAQUE);
    ASSERT_TRUE(TextOutW(f.dc, 10, 5, L"Hg", 2));
    SIZE sz = f.extent(L"Hg");
    // The opaque box covers exactly the text cell.
    RECT ink = f.inkBox();
    // Comparing the rectangles as strings makes a failure print all four edges at once.
    EXPECT_EQ(str(ink), str(RECT{10, 5, 10 + sz.cx, 5 + sz.cy}));
    EXPECT_GT(f.count(kBlue), 10);

    FontDC g(makeFont(-16), 120, 40);
    SetBkMode(g.dc, TRANSPARENT);
    // The reference point now means the right end of the text on its baseline, so the H must end
    // at x 100 and stand on y 30.
    SetTextAlign(g.dc, TA_RIGHT | TA_BASELINE);
    TEXTMETRICW tm{};
    GetTextMetricsW(g.dc, &tm);
    TextOutW(g.dc, 100, 30, L"H", 1);
    RECT r = g.inkBox();
    EXPECT_LE(r.right, 100);
    EXPECT_GT(r.right, 90);
    EXPECT_LE(r.bottom, 31);  // H sits on the baseline
    EXPECT_GE(r.top, 30 - tm.tmAscent);
    EXPECT_EQ(g.count(kRed), 0);
}

// Escapement counts tenths of a degree anticlockwise, so 900 makes the text run upwards from its
// starting point. It starts at y 110 in a 120-pixel bitmap to leave room above.
TEST(TextOut, EscapementRotatesTheText) {
    FontDC flat(makeFont(-16), 120, 120), up(makeFont(-16, FW_NORMAL, L"Arial", 900), 120, 120);
    SetBkMode(flat.dc, TRANSPARENT);
    SetBkMode(up.dc, TRANSPARENT);
    TextOutW(flat.dc, 10, 60, L"Wavelength", 10);
    TextOutW(up.dc, 60, 110, L"Wavelength", 10);
    RECT a = flat.inkBox(), b = up.inkBox();
    EXPECT_GT(a.right - a.left, a.bottom - a.top);
    EXPECT_GT(b.bottom - b.top, b.right - b.left);  // 90 degrees: reads bottom to top
    EXPECT_LE(b.bottom, 111);
}

TEST(TextOut, ExtTextOutOpaqueAndClipped) {
    FontDC f(makeFont(-16), 100, 40);
    SetBkColor(f.dc, kRed);
    SetTextColor(f.dc, kBlack);
    // The rectangle is narrower than the text, so both flags matter: ETO_OPAQUE fills it to every
    // edge and ETO_CLIPPED stops the text from running past x 30.
    RECT r{5, 5, 30, 25};
    ASSERT_TRUE(ExtTextOutW(f.dc, 5, 5, ETO_OPAQUE | ETO_CLIPPED, &r, L"Pressure limit", 14, nullptr));
    RECT ink = f.inkBox();
    EXPECT_EQ(str(ink), "5,5,30,25");
    // Right and bottom edges are exclusive, so this is the last pixel inside the rectangle.
    EXPECT_EQ(f.at(29, 24), kRed);
}

TEST(TextOut, UpdateCurrentPositionAndCharacterAdvances) {
    FontDC f(makeFont(-12), 200, 30);
    // With TA_UPDATECP the drawing calls ignore their x and y arguments, start at the current
    // position and move it along by the text width.
    SetTextAlign(f.dc, TA_UPDATECP);
    MoveToEx(f.dc, 10, 5, nullptr);
    TextOutW(f.dc, 0, 0, L"Flow", 4);
    POINT p;
    GetCurrentPositionEx(f.dc, &p);
    EXPECT_EQ(p.x, 10 + f.extent(L"Flow").cx);
    EXPECT_EQ(p.y, 5);

    // Explicit advances spread the characters out.
    FontDC g(makeFont(-12), 200, 30);
    SetBkMode(g.dc, TRANSPARENT);
    const INT dx[] = {30, 30, 30};
    // The third letter starts at 30 + 30 = 60, and a narrow i must end within ten pixels of that.
    ExtTextOutW(g.dc, 0, 0, 0, nullptr, L"iii", 3, dx);
    RECT ink = g.inkBox();
    EXPECT_GE(ink.right, 60);
    EXPECT_LT(ink.right, 70);

    // Advances as a played record may carry them: their sum, and the
    // position it moves, stay in range.
    FontDC h(makeFont(-12), 200, 30);
    // The first two values alone add up to nearly twice the int range, so a plain int sum would
    // overflow.
    const INT huge[] = {std::numeric_limits<INT>::max(), std::numeric_limits<INT>::max(), 5};
    for (UINT align : {UINT(TA_UPDATECP), UINT(TA_UPDATECP | TA_RIGHT), UINT(TA_UPDATECP | TA_CENTER)}) {
        SetTextAlign(h.dc, align);
        // The position is set again for each alignment because the previous call moved it. It
        // starts 10 below the maximum, and every alignment listed is expected to end exactly at
        // the maximum.
        MoveToEx(h.dc, std::numeric_limits<int>::max() - 10, 5, nullptr);
        EXPECT_TRUE(ExtTextOutW(h.dc, 0, 0, 0, nullptr, L"iii", 3, huge));
        GetCurrentPositionEx(h.dc, &p);
        EXPECT_EQ(p.x, std::numeric_limits<int>::max());
    }
    // And a clip rectangle over the whole coordinate range.
    SetTextAlign(h.dc, TA_LEFT);
    // The width of this rectangle is 2^32 - 1, which does not fit in an int.
    const RECT all{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                   std::numeric_limits<int>::max()};
    EXPECT_TRUE(ExtTextOutW(h.dc, 0, 0, ETO_CLIPPED, &all, L"iii", 3, nullptr));
}

// One DrawTextW call with the checks that apply to it. Several flags may be set together, as in
// the vcentre case, and a flag left false skips its check rather than asserting the opposite. The
// name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
struct DrawCase {
    const char* name;
    const wchar_t* text;
    UINT format;
    // Expected ink relative to the rectangle {10, 10, 150, 60}.
    bool leftAligned, rightAligned, centred, vcentred, bottom;
    int lines;
};

class DrawTextLayout : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawTextLayout, PlacesTextInTheRectangle) {
    const auto& c = GetParam();
    FontDC f(makeFont(-12), 200, 80);
    // Without this the background box would be painted as well, and the ink box is meant to follow
    // the glyphs alone.
    SetBkMode(f.dc, TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(f.dc, &tm);
    RECT r{10, 10, 150, 60};
    int h = DrawTextW(f.dc, c.text, -1, &r, c.format);
    RECT ink = f.inkBox();
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 150);
    if (c.leftAligned) {
        EXPECT_LE(ink.left, 12);
    }
    if (c.rightAligned) {
        EXPECT_GE(ink.right, 146);
    }
    if (c.centred) {
        // The middle of the rectangle is (10 + 150) / 2 = 80 across and (10 + 60) / 2 = 35 down.
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 80, 3);
    }
    if (c.vcentred) {
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 35, tm.tmHeight / 2.0);
    }
    if (c.bottom) {
        // The p in "Lamp" reaches below the baseline, so the ink has to come within about one
        // descent of the bottom edge.
        EXPECT_GE(ink.bottom, 60 - tm.tmDescent - 1);
    }
    if (!c.vcentred && !c.bottom) {
        EXPECT_LE(ink.top, 10 + tm.tmInternalLeading + 4);
    }
    // The answer is the text height, counted from the top for vcentre and bottom.
    if (c.vcentred || c.bottom) {
        EXPECT_GT(h, tm.tmHeight);
    } else {
        EXPECT_EQ(h, c.lines * tm.tmHeight);
    }
    // Lines: ink spans about that many line heights.
    EXPECT_GT(ink.bottom - ink.top, (c.lines - 1) * tm.tmHeight);
    EXPECT_LE(ink.bottom - ink.top, c.lines * tm.tmHeight);
}

// The five booleans follow the field order of DrawCase: left, right, centred, vcentred, bottom.
// The newlines case mixes a bare newline with a carriage return pair, and each must count as a
// single break to give 3 lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTextLayout,
    testing::Values(DrawCase{"left", L"Lamp", DT_LEFT | DT_SINGLELINE, true, false, false, false, false, 1},
                    DrawCase{"right", L"Lamp", DT_RIGHT | DT_SINGLELINE, false, true, false, false, false, 1},
                    DrawCase{"centre", L"Lamp", DT_CENTER | DT_SINGLELINE, false, false, true, false, false, 1},
                    DrawCase{"vcentre", L"Lamp", DT_CENTER | DT_VCENTER | DT_SINGLELINE, false, false, true, true,
                             false, 1},
                    DrawCase{"bottom", L"Lamp", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, false, true, false, false, true,
                             1},
                    DrawCase{"newlines", L"Lamp\nDetector\r\nFlow", DT_LEFT, true, false, false, false, false, 3},
                    DrawCase{"wordbreak", L"Lamp warming up, please wait", DT_LEFT | DT_WORDBREAK, true, false,
                             false, false, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
    FontDC f(makeFont(-12), 300, 100);
    TEXTMETRICW tm{};
    GetTextMetricsW(f.dc, &tm);
    SIZE one = f.extent(L"Detector");
    // Starts empty so that the right and bottom edges can only come from the measurement; left and
    // top must stay at 5.
    RECT r{5, 5, 5, 5};
    EXPECT_EQ(DrawTextW(f.dc, L"Detector", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(str(r), str(RECT{5, 5, 5 + one.cx, 5 + tm.tmHeight}));
    // Every pixel is still white, so measuring drew nothing.
    EXPECT_EQ(f.count(kWhite), f.w * f.h);

    // Word break inside a narrow rectangle: width of the widest line, one
    // line height per line; a word wider than the rectangle widens it.
    SIZE wide = f.extent(L"Chromatography");
    // Only the width of 40 steers the wrapping; the bottom edge is output. The first word is wider
    // than that, so it stands alone on its line and pushes the right edge out to its own width.
    RECT n{0, 0, 40, 0};
    int h = DrawTextW(f.dc, L"Chromatography data", -1, &n, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 2 * tm.tmHeight);
    EXPECT_EQ(n.bottom, 2 * tm.tmHeight);
    EXPECT_EQ(n.right, wide.cx);
    // Prefix characters take no room unless DT_NOPREFIX.
    RECT p{0, 0, 0, 0}, q{0, 0, 0, 0};
    DrawTextW(f.dc, L"&Save", -1, &p, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(f.dc, L"&Save", -1, &q, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(p.right, f.extent(L"Save").cx);
    EXPECT_EQ(q.right, f.extent(L"&Save").cx);
    RECT amp{0, 0, 0, 0};
    DrawTextW(f.dc, L"A&&B", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
    // A doubled ampersand stands for one visible ampersand, so the text measures like "A&B".
    EXPECT_EQ(amp.right, f.extent(L"A&B").cx);
    // Tabs expand to stops of eight average character widths.
    RECT t{0, 0, 0, 0};
    DrawTextW(f.dc, L"a\tb", -1, &t, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // The a is narrower than the first stop, so the b begins exactly at eight average widths.
    EXPECT_EQ(t.right, 8 * tm.tmAveCharWidth + f.extent(L"b").cx);
}

TEST(DrawText, PrefixUnderlinesAndEllipsisTruncates) {
    FontDC a(makeFont(-16), 100, 30), b(makeFont(-16), 100, 30);
    SetBkMode(a.dc, TRANSPARENT);
    SetBkMode(b.dc, TRANSPARENT);
    // Shared by both calls, which works because DrawTextW changes the rectangle only with
    // DT_CALCRECT.
    RECT r{0, 0, 100, 30};
    DrawTextW(a.dc, L"&x", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    DrawTextW(b.dc, L"x", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // Same glyph, plus an underline below it.
    EXPECT_GT(a.count(kBlack), b.count(kBlack));
    // An x has no descender, so only the underline can push the ink lower.
    EXPECT_GT(a.inkBox().bottom, b.inkBox().bottom);

    FontDC e(makeFont(-12), 200, 30);
    SetBkMode(e.dc, TRANSPARENT);
    RECT narrow{0, 0, 60, 20};
    DrawTextW(e.dc, L"A very long status message", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    RECT ink = e.inkBox();
    EXPECT_LE(ink.right, 60);
    EXPECT_GT(ink.right, 40);  // filled up to the edge with the dots
}

// The two calls differ only in DT_NOCLIP, so the second also proves that the word is wider than
// the rectangle and that the first one really was cut.
TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
    FontDC a(makeFont(-16), 200, 30), b(makeFont(-16), 200, 30);
    RECT r{0, 0, 20, 30};
    DrawTextW(a.dc, L"Wavelength", -1, &r, DT_SINGLELINE);
    DrawTextW(b.dc, L"Wavelength", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_LE(a.inkBox().right, 20);
    EXPECT_GT(b.inkBox().right, 40);
}

}  // namespace
