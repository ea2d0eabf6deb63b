// The Qor build of the print table: seven-field formats without wrapping,
// and cell texts drawn on one line, centred in the row's height.
#include <gtest/gtest.h>

#include <string>

#include "PrintGrid.h"
#include "print_canvas.h"

namespace {

// Pins down what sets this build's print formats apart: they have no wrapping value, and a cell's
// text stays on one line. The missing members are checked while compiling, the stored values
// through a CPrintGrid, and the drawing by calling DrawCell directly on a Canvas and looking for
// dark pixels.
template <typename Format>
concept HasWrapField = requires(Format f) { f.m_nWrap; };
// The eighth argument would be the wrapping value. The type must be a template parameter: a call
// that does not fit then makes the concept false instead of stopping the compilation.
template <typename Grid>
concept HasWrapAddFormat = requires(Grid g) { g.AddFormat(0, 0u, L"", 0u, 0, 0, 0, 1u); };
static_assert(!HasWrapField<CPrintGridFormat>, "the Qor format has no wrapping field");
static_assert(!HasWrapAddFormat<CPrintGrid>, "nor the family's AddFormat with a wrapping value");

TEST(PrintGridQor, FormatsKeepSevenValuesAndCutTheFace) {
    CPrintGrid grid;
    // Forty characters are more than the face field holds; 31 and the terminator remain.
    const std::wstring face40(40, L'F');
    EXPECT_TRUE(grid.AddFormat(-12, CPrintGridFormat::STYLE_BOLD, face40.c_str(), RGB(1, 2, 3),
                               CPrintGridFormat::ALIGN_RIGHT, 5, 1));
    CPrintGridFormat format;
    ASSERT_TRUE(grid.GetFormat(0, format));
    EXPECT_EQ(format.m_nHeight, -12);
    EXPECT_EQ(format.m_nStyle, UINT(CPrintGridFormat::STYLE_BOLD));
    EXPECT_EQ(std::wstring(format.m_szFace), face40.substr(0, 31));
    EXPECT_EQ(format.m_crColor, RGB(1, 2, 3));
    EXPECT_EQ(format.m_nAlignment, int(CPrintGridFormat::ALIGN_RIGHT));
    EXPECT_EQ(format.m_nMargin, 5);
    EXPECT_EQ(format.m_nBorder, 1);
    // DT_SINGLELINE is part of the flags, which also lets DT_VCENTER take effect, as DrawText
    // centres vertically only for single lines.
    EXPECT_EQ(format.GetTextFlags(), UINT(DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
}

// The first and last rows with ink between x0 and x1.
std::pair<int, int> InkRows(const Canvas& canvas, int x0, int x1, int height) {
    // Both stay -1 when no row has ink, so callers check the first value before they use the pair.
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
        if (canvas.dark(CRect(x0, y, x1, y + 1)) > 0) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

TEST(PrintGridQor, TextIsOneLineCentredInTheCell) {
    CPrintGridFormat format(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_LEFT, 3, 0);
    Canvas canvas(300, 120);
    // A text with a line break in a cell three lines high.
    ASSERT_TRUE(format.DrawCell(canvas.dc(), 10, 10, 290, 110, L"Lamp\nWavelength"));
    const auto rows = InkRows(canvas, 10, 290, 120);
    ASSERT_GE(rows.first, 0);
    // A break that was obeyed would put "Wavelength" below "Lamp" and spread the ink over more
    // than 20 rows.
    EXPECT_LT(rows.second - rows.first, 20) << "one line of a 16-unit font";
    // The cell's middle is (10 + 110) / 2 = 60. The tolerance is there because letters do not fill
    // their line evenly above and below its middle.
    EXPECT_NEAR((rows.first + rows.second) / 2.0, 60.0, 5.0) << "centred in 10..110";
}

TEST(PrintGridQor, NarrowCellKeepsItsFrameButShowsNoText) {
    CPrintGridFormat framed(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_LEFT, 3, 1);
    CPrintGridFormat bare(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_LEFT, 3, 0);
    Canvas canvas(100, 60);
    // The frameless cell is drawn first, while the canvas is still white; after the framed one the
    // whole canvas could no longer be expected empty.
    ASSERT_TRUE(bare.DrawCell(canvas.dc(), 10, 10, 15, 40, L"Wavelength"));
    EXPECT_EQ(canvas.dark(CRect(0, 0, 100, 60)), 0) << "margin 3 in a cell 5 wide leaves no room";
    ASSERT_TRUE(framed.DrawCell(canvas.dc(), 10, 10, 15, 40, L"Wavelength"));
    EXPECT_TRUE(canvas.darkAt(10, 25)) << "the frame's left edge";
    // The right side is exclusive: a cell from 10 to 15 has its last column at 14.
    EXPECT_TRUE(canvas.darkAt(14, 25)) << "the frame's right edge";
    EXPECT_EQ(canvas.dark(CRect(16, 0, 100, 60)), 0) << "and no text beside it";
}

}  // namespace
