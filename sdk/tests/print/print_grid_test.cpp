// The print table: column widths shared among proportional cells, the row
// rules of SetCell, formats, page counting without splitting rows, and
// drawing: the cells of the current page only, with their frames, fonts
// and texts, on a memory DC and on the page printer.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "PrintGrid.h"
#include "print_canvas.h"
#include "kvo/gdi/print.h"
#include "kvo/gdi/surface.h"
#include "kvo/win/settings.h"
#include "page_printer.h"

namespace {

namespace fs = std::filesystem;

// Exercises the print table from single cells up to printed pages: widths are computed on lone
// rows, then whole tables are filled, counted into pages and drawn. Drawing follows one order:
// CountPages yields the number of pages, SetPageRange gives the table that range, m_nCurPage
// selects a page and Draw paints it. CountPages and Draw must get the same offset, or the rows
// land on other pages than were counted. The results are checked as dark pixels, on a Canvas or in
// the files of the page printer.
CPrintGridRow RowOf(std::initializer_list<int> widths) {
    CPrintGridRow row;
    for (int w : widths) row.AddTextCell(w, 0, L"x");
    return row;
}

// Asks for each column in a separate call, so rounding that does not agree between neighbouring
// columns shows up in the list and in its sum.
std::vector<int> WidthsOf(const CPrintGridRow& row, int available) {
    std::vector<int> widths;
    for (int i = 0; i < row.GetCellCount(); ++i) widths.push_back(row.GetColumnWidth(i, available));
    return widths;
}

// A width of zero or more is absolute, a negative one is a weight in what the absolute cells leave
// over. In {40, -1, -3} on 100, the free 60 are split 1:3 into 15 and 45.
TEST(PrintGridRow, ProportionalCellsShareTheFreeWidthExactly) {
    struct Case {
        const char* name;
        std::initializer_list<int> widths;
        int available;
        std::vector<int> expected;
    };
    // The uneven shares match rounded running edges, not rounded single widths. Three shares of
    // 100 have edges at 33.3, 66.7 and 100, rounded to 33, 67 and 100, which gives 33, 34, 33.
    // When absolute cells use up or exceed the width, weighted cells get 0 and the absolute ones
    // are not shrunk.
    const Case cases[] = {
        {"three equal shares", {-1, -1, -1}, 100, {33, 34, 33}},
        {"fixed then weighted", {40, -1, -3}, 100, {40, 15, 45}},
        {"fixed cells take all", {60, 40, -1, -2}, 100, {60, 40, 0, 0}},
        {"fixed cells take more", {80, 40, -1}, 100, {80, 40, 0}},
        {"absolute zero width", {0, -1}, 50, {0, 50}},
        {"seven shares of 100", {-1, -1, -1, -1, -1, -1, -1}, 100, {14, 15, 14, 14, 14, 15, 14}},
        {"share cells between fixed ones", {-1, 60, -1, 100, -1, 100, -1}, 1000, {185, 60, 185, 100, 185, 100, 185}},
    };
    for (const Case& c : cases) {
        const CPrintGridRow row = RowOf(c.widths);
        EXPECT_EQ(WidthsOf(row, c.available), c.expected) << c.name;
    }
    // Whatever the weights, the shares of a row add up to the free width.
    for (int available : {97, 100, 101, 613, 4799}) {
        // The absolute cells take 17 + 5 = 22 and the weights add up to 13. On 97 that leaves 75
        // to share, which 13 does not divide, so a lost remainder would make the sum differ.
        const CPrintGridRow row = RowOf({-3, 17, -1, -7, 5, -2});
        int sum = 0;
        for (int w : WidthsOf(row, available)) sum += w;
        EXPECT_EQ(sum, available) << available;
    }
    EXPECT_EQ(RowOf({-1}).GetColumnWidth(1, 100), 0) << "past the last cell";
    EXPECT_EQ(RowOf({-1}).GetColumnWidth(-1, 100), 0);
}

// A copied row must own its cells, and the checked accessors must refuse an index outside the row:
// GetCell with false, GetCellPtr with null.
TEST(PrintGridRow, CellsAreCopiedWithTheRowAndCheckedByIndex) {
    CPrintGridRow row(19);
    row.AddTextCell(100, 2, L"230");
    row.AddStringCell(-1, 0, 501);
    row.AddStringCell(60, 1, 0);
    CPrintGridRow copy(row);
    // The source changes only after the copy was made. If both rows shared a cell, the copy would
    // now read "changed" instead of "230".
    row.GetCellPtr(0)->m_strText = L"changed";
    ASSERT_EQ(copy.GetCellCount(), 3);
    EXPECT_EQ(copy.m_nHeight, 19);
    CPrintGridCell cell;
    ASSERT_TRUE(copy.GetCell(0, cell));
    EXPECT_EQ(cell.m_strText, L"230") << "the copy holds its own cells";
    EXPECT_EQ(cell.m_nWidth, 100);
    EXPECT_EQ(cell.m_nFormat, 2);
    ASSERT_TRUE(copy.GetCell(1, cell));
    EXPECT_EQ(cell.m_strText, L"Sample WL [nm]") << "string ids load from the module's table";
    ASSERT_TRUE(copy.GetCell(2, cell));
    EXPECT_TRUE(cell.m_strText.IsEmpty()) << "string id 0 is an empty text";
    EXPECT_FALSE(copy.GetCell(3, cell));
    EXPECT_EQ(copy.GetCellPtr(3), nullptr);
    EXPECT_EQ(copy.GetCellPtr(-1), nullptr);

    // A new cell is a weighted one, since its width is negative, and its format -1 is an index
    // that GetFormat refuses.
    const CPrintGridCell fresh;
    EXPECT_EQ(fresh.m_nWidth, -100);
    EXPECT_EQ(fresh.m_nFormat, -1);
}

// SetCell takes a row but no column: each call appends a cell to the right end of that row. The
// height counts only when the call creates the row.
TEST(PrintGrid, SetCellAppendsToAnExistingRowOrAddsOneAtTheEnd) {
    CPrintGrid grid;
    EXPECT_TRUE(grid.SetCell(0, 12, -1, 0, L"a"));
    EXPECT_TRUE(grid.SetCell(0, 99, 50, 0, L"b")) << "the height of an existing row stays";
    EXPECT_TRUE(grid.SetCell(1, 20, 10, 0, L"c"));
    // The cast selects the overload that takes a string id, whose text is checked below.
    EXPECT_TRUE(grid.SetCell(2, 30, 10, 0, static_cast<UINT>(502)));
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_TRUE(grid.SetCell(7, 40, 10, 0, L"d"));
    ASSERT_EQ(grid.GetRowCount(), 4) << "a row index past the end adds one row, not eight";
    // A negative index is handled like one past the end and adds a row, so the heights are now 12,
    // 20, 30, 40 and 50.
    EXPECT_TRUE(grid.SetCell(-3, 50, 10, 0, L"e"));
    ASSERT_EQ(grid.GetRowCount(), 5);

    EXPECT_EQ(grid.GetRow(0)->m_nHeight, 12);
    EXPECT_EQ(grid.GetRow(0)->GetCellCount(), 2);
    EXPECT_EQ(grid.GetRow(0)->GetCellPtr(1)->m_strText, L"b");
    EXPECT_EQ(grid.GetRow(2)->GetCellPtr(0)->m_strText, L"Reference Use");
    EXPECT_EQ(grid.GetRow(3)->m_nHeight, 40);
    EXPECT_EQ(grid.GetRow(3)->GetCellPtr(0)->m_strText, L"d");
    EXPECT_EQ(grid.GetRow(5), nullptr);
    EXPECT_EQ(grid.GetMaxRowHeight(), 50);
    // The size holds the table's width and its tallest row, 50, not the sum of the heights, which
    // would be 152.
    EXPECT_EQ(grid.GetTableSize(), CSize(100, 50)) << "the table starts 100 wide";
    CPrintGrid empty;
    EXPECT_EQ(empty.GetTableSize(), CSize(100, 0));
}

// A format is found by the order in which it was added, and that index is what cells store. Adding
// a format in the middle of a sequence shifts the later ones.
TEST(PrintGrid, FormatsKeepTheirValuesAndOrder) {
    CPrintGrid grid;
    EXPECT_TRUE(grid.AddFormat(-12, CPrintGridFormat::STYLE_ITALIC, L"DejaVu Sans", RGB(1, 2, 3),
                               CPrintGridFormat::ALIGN_CENTER, 4, 1));
    // The face field holds 32 characters with the terminator, so 31 of the name remain. This call
    // also passes the optional wrapping value, which the first one leaves at 0.
    EXPECT_TRUE(grid.AddFormat(14, CPrintGridFormat::STYLE_BOLD, L"A face name that is much longer than thirty-one",
                               0, CPrintGridFormat::ALIGN_RIGHT, 2, 0, CPrintGridFormat::WRAP_WORDS));
    CPrintGridFormat format;
    ASSERT_TRUE(grid.GetFormat(0, format));
    EXPECT_EQ(format.m_nHeight, -12);
    EXPECT_EQ(format.m_nStyle, 2u);
    EXPECT_STREQ(format.m_szFace, L"DejaVu Sans");
    EXPECT_EQ(format.m_crColor, RGB(1, 2, 3));
    EXPECT_EQ(format.m_nMargin, 4);
    EXPECT_EQ(format.m_nBorder, 1);
    EXPECT_EQ(format.m_nWrap, 0u);
    // GetTextFlags turns alignment and wrapping into DrawText flags. Vertical centring is part of
    // them for each alignment tested here.
    EXPECT_EQ(format.GetTextFlags(), static_cast<UINT>(DT_CENTER | DT_VCENTER));
    ASSERT_TRUE(grid.GetFormat(1, format));
    EXPECT_EQ(std::wstring(format.m_szFace), std::wstring(L"A face name that is much longer")) << "cut to 31";
    EXPECT_EQ(format.GetTextFlags(), static_cast<UINT>(DT_RIGHT | DT_VCENTER | DT_WORDBREAK));
    EXPECT_FALSE(grid.GetFormat(2, format));
    EXPECT_FALSE(grid.GetFormat(-1, format));
    EXPECT_NE(grid.GetFormatNode(1), nullptr);
    EXPECT_EQ(grid.GetFormatNode(2), nullptr);

    const CPrintGridFormat defaults;
    EXPECT_EQ(defaults.m_nHeight, -10);
    EXPECT_STREQ(defaults.m_szFace, L"Tahoma");
    EXPECT_EQ(defaults.m_nMargin, 3);
    EXPECT_EQ(defaults.GetTextFlags(), static_cast<UINT>(DT_LEFT | DT_VCENTER));
    // The 7 is the alignment and matches none of the three known values, so the flags fall back to
    // left.
    const CPrintGridFormat odd(-10, 0, L"x", 0, 7, 3, 0);
    EXPECT_EQ(odd.GetTextFlags(), static_cast<UINT>(DT_LEFT | DT_VCENTER)) << "an unknown alignment is left";
}

// Page counting on a print information whose drawing rectangle is
// `height` high.
struct Paged {
    int pages;
    // Where the last page's content ends, measured from the top of the page. It includes the
    // offset when the first page is also the last.
    int end;
    // Read back from the print information, to show that CountPages stores its result there too.
    UINT maxPage;
};
// Counts the pages of a grid on a memory DC. The rectangle starts at 50 rather than 0, so an end
// position that wrongly included the page's top would be 50 too large.
Paged CountOn(const CPrintGrid& grid, int height, int yOffset) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 50, 500, 50 + height);
    Paged p{};
    p.pages = grid.CountPages(&dc, &info, 0, yOffset, p.end);
    p.maxPage = info.GetMaxPage();
    return p;
}

// Builds a one-column table with the given row heights. The indexes start at 1000, far past the
// end, so each SetCell adds a new row. The caller owns the grid; the tests put it in a unique_ptr.
CPrintGrid* RowsOf(std::initializer_list<int> heights) {
    auto* grid = new CPrintGrid;
    int r = 0;
    for (int h : heights) grid->SetCell(r++ + 1000, h, -1, 0, L"row");
    return grid;
}

// A row that does not fit in the rest of a page moves to the next one whole. The offset lowers the
// start of the first page only.
TEST(PrintGrid, RowsAreNeverSplitOverPages) {
    // Rows of 12 on pages of 100, the first page starting 20 down: 6 rows on
    // the first page, 8 on each further one.
    std::unique_ptr<CPrintGrid> grid(RowsOf({}));
    // The first page has 100 - 20 = 80 free: six rows take 72 and a seventh would need 84. A later
    // page takes eight rows, 96, since nine would need 108.
    for (int i = 0; i < 22; ++i) grid->SetCell(i, 12, -1, 0, L"row");
    const Paged p = CountOn(*grid, 100, 20);
    EXPECT_EQ(p.pages, 3);
    EXPECT_EQ(p.maxPage, 3u) << "the print dialog learns the page count";
    EXPECT_EQ(p.end, 8 * 12) << "22 rows: 6 + 8 + 8, the last page full";
    // GetRowPage counts pages from 0, while CountPages returns a number of pages, so the last
    // row's page is one less than that number.
    for (int row : {0, 5}) EXPECT_EQ(grid->GetRowPage(row, 100, 20), 0) << row;
    for (int row : {6, 13}) EXPECT_EQ(grid->GetRowPage(row, 100, 20), 1) << row;
    for (int row : {14, 21}) EXPECT_EQ(grid->GetRowPage(row, 100, 20), 2) << row;
    EXPECT_EQ(grid->GetRowPage(22, 100, 20), -1);

    // The third page is filled with 96 of 100, so one more row opens a fourth page and ends at 12.
    grid->SetCell(22, 12, -1, 0, L"one more");
    const Paged q = CountOn(*grid, 100, 20);
    EXPECT_EQ(q.pages, 4);
    EXPECT_EQ(q.end, 12);

    struct Case {
        const char* name;
        std::initializer_list<int> heights;
        int yOffset;
        int pages;
        int end;
    };
    // With the offset, 20 + 90 = 110 exceeds 100, so the row moves on and page one stays empty.
    // Without an offset, a row of 250 keeps the page it starts on, because moving it would not
    // make it fit. A table without rows still counts as one page, ending at its offset.
    const Case cases[] = {
        {"a row that just fits", {50, 50}, 0, 1, 100},
        {"one unit too many", {50, 51}, 0, 2, 51},
        {"the offset pushes the first row over", {90}, 20, 2, 90},
        {"a row taller than a page stands alone", {30, 250, 30}, 0, 3, 30},
        {"a tall first row leaves no empty page", {250, 10}, 0, 2, 10},
        {"no rows", {}, 40, 1, 40},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPrintGrid> g(RowsOf(c.heights));
        const Paged r = CountOn(*g, 100, c.yOffset);
        EXPECT_EQ(r.pages, c.pages) << c.name;
        EXPECT_EQ(r.end, c.end) << c.name;
    }

    // Without a DC the count is 0 and the end position must keep the caller's value, here -5.
    CPrintInfo info;
    int end = -5;
    EXPECT_EQ(grid->CountPages(nullptr, &info, 0, 0, end), 0) << "nothing without a DC";
    EXPECT_EQ(end, -5);
}

// CalcColumnWidth measures a column over a range given as first row and count, and SetColumnWidth
// writes a width over the same kind of range. Neither changes the other's result by itself:
// measuring leaves the cells' widths alone.
TEST(PrintGrid, ColumnWidthsFollowTheWidestTextOfARange) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CPrintGrid grid;
    grid.AddFormat(-20, 0, L"DejaVu Sans", 0, 0, 3, 0);
    // The same font with margin 10 instead of 3, so the result also shows that each cell is
    // measured with the margin of its own format.
    grid.AddFormat(-20, 0, L"DejaVu Sans", 0, 0, 10, 0);
    grid.SetCell(0, 12, -1, 0, L"i");
    grid.SetCell(0, 12, -1, 0, L"Short");
    grid.SetCell(1, 12, -1, 0, L"i");
    grid.SetCell(1, 12, -1, 1, L"A much longer text");
    grid.SetCell(2, 12, -1, 0, L"only one cell");
    grid.SetCell(3, 12, -1, 7, L"a format that does not exist is not measured");

    CPrintGridFormat wide;
    ASSERT_TRUE(grid.GetFormat(1, wide));
    CSize extent;
    ASSERT_TRUE(wide.GetTextExtent(&dc, L"A much longer text", extent));
    EXPECT_GT(extent.cx, 0);
    // Text width, a margin of 10 on both sides and 2 more: the 22 used in the next checks.
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 1, 0, 2), extent.cx + 2 * 10 + 2);
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 1, 0, -1), extent.cx + 22) << "a negative count runs to the end";
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 1, 1, 99), extent.cx + 22) << "a long count stops at the end";
    // Only row 0 is measured here, with the text "Short" and the margin 3.
    EXPECT_LT(grid.CalcColumnWidth(&dc, 1, 0, 1), extent.cx + 22) << "row 1 lies outside the range";
    // Rows 2 and 3 have a single cell each, so column 1 does not exist in them.
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 1, 2, 2), 0) << "no measurable cell";
    // The one cell in the range names format 7, which was never added.
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 0, 3, 1), 0);
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 0, 5, 1), 0) << "first row past the table";
    // A negative first row gives 0 instead of being moved up to row 0, although rows of the table
    // would follow it.
    EXPECT_EQ(grid.CalcColumnWidth(&dc, 0, -1, 2), 0);
    EXPECT_FALSE(wide.GetTextExtent(&dc, nullptr, extent));

    // An empty range succeeds without touching a cell. Zero is therefore different from a negative
    // count, which means all rows from the first on.
    EXPECT_TRUE(grid.SetColumnWidth(1, 0, 0, 55)) << "count 0 is an empty range";
    EXPECT_EQ(grid.GetRow(0)->GetCellPtr(1)->m_nWidth, -1);
    EXPECT_TRUE(grid.SetColumnWidth(1, 0, -1, 77)) << "a negative count runs to the end";
    EXPECT_EQ(grid.GetRow(0)->GetCellPtr(1)->m_nWidth, 77);
    EXPECT_EQ(grid.GetRow(1)->GetCellPtr(1)->m_nWidth, 77);
    EXPECT_EQ(grid.GetRow(2)->GetCellCount(), 1) << "rows without the column are skipped";
    // Rows 1 and 2 get the new width, while their neighbours 0 and 3 must keep -1.
    EXPECT_TRUE(grid.SetColumnWidth(0, 1, 2, 33));
    EXPECT_EQ(grid.GetRow(0)->GetCellPtr(0)->m_nWidth, -1);
    EXPECT_EQ(grid.GetRow(1)->GetCellPtr(0)->m_nWidth, 33);
    EXPECT_EQ(grid.GetRow(2)->GetCellPtr(0)->m_nWidth, 33);
    EXPECT_EQ(grid.GetRow(3)->GetCellPtr(0)->m_nWidth, -1);
    // A first row outside the table fails, unlike an empty range within it.
    EXPECT_FALSE(grid.SetColumnWidth(0, 5, 1, 1));
    EXPECT_FALSE(grid.SetColumnWidth(0, -1, 1, 1));
}

// Sets up a page 400 wide and 220 high at (10, 20). With the table margin of 3 the cells lie
// between x 13 and 407, the numbers the tests build on. Format 0 is left aligned without a frame,
// format 1 centred with one.
class PrintGridDraw : public ::testing::Test {
protected:
    void SetUp() override {
        m_Info.m_rectDraw = CRect(10, 20, 410, 240);
        m_Grid.SetTableWidth(400);
        m_Grid.SetMargin(3);
        m_Grid.AddFormat(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_LEFT, 3, 0);
        m_Grid.AddFormat(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_CENTER, 3, 1);
    }
    // Lays out and draws page `page` of the table.
    void draw(Canvas& canvas, UINT page, int yOffset) {
        int end = 0;
        // Counting comes first because its result is the range set next, and Draw prints nothing
        // for a page outside that range.
        const int pages = m_Grid.CountPages(canvas.dc(), &m_Info, 0, yOffset, end);
        m_Grid.SetPageRange(1, pages);
        m_Info.m_nCurPage = page;
        m_Grid.Draw(canvas.dc(), &m_Info, 0, yOffset);
    }

    CPrintGrid m_Grid;
    CPrintInfo m_Info;
};

// Checks each piece of the layout at pixel positions worked out from the page, the offset and the
// row heights.
TEST_F(PrintGridDraw, CellsAppearWhereTheLayoutPutsThem) {
    // Row 0: a framed cell of 100 at the left, text in a share of the rest;
    // rows 1-9 fill the page below (10 + 30 + 9 x 20 = 220, the page's
    // height); row 10 goes to page 2.
    m_Grid.SetCell(0, 30, 100, 1, L"Framed");
    m_Grid.SetCell(0, 30, -1, 0, L"Left text");
    for (int r = 1; r <= 10; ++r) m_Grid.SetCell(r, 20, -1, 0, L"Row text");

    // The canvas is larger than the page, whose right and bottom edges are at 410 and 240, so ink
    // beyond the page would be seen.
    Canvas page1(420, 260);
    draw(page1, 1, 10);
    // Table left = 10 + 3 (margin); row 0 spans y 30..60.
    EXPECT_TRUE(page1.darkAt(13, 45)) << "the frame's left edge";
    // A cell 100 wide starting at 13 covers columns 13 to 112, so the frame lies inside the cell.
    EXPECT_TRUE(page1.darkAt(112, 45)) << "the frame's right edge";
    EXPECT_TRUE(page1.darkAt(60, 30)) << "the frame's top edge";
    EXPECT_GT(page1.dark(CRect(20, 32, 105, 58)), 20) << "the centred text inside the frame";
    EXPECT_GT(page1.dark(CRect(116, 32, 300, 58)), 20) << "the second cell's text";
    EXPECT_EQ(page1.dark(CRect(300, 32, 407, 58)), 0) << "left aligned: nothing at the right";
    // Row 1 starts at y 60, so row 9 covers 60 + 8 x 20 = 220 up to 240.
    EXPECT_GT(page1.dark(CRect(13, 220, 200, 240)), 10) << "row 9 ends at the page's bottom";
    EXPECT_EQ(page1.dark(CRect(0, 0, 420, 29)), 0) << "nothing above the offset";
    EXPECT_EQ(page1.dark(CRect(0, 241, 420, 260)), 0) << "row 10 is not on page 1";

    Canvas page2(420, 260);
    draw(page2, 2, 10);
    // The offset of 10 is not applied again: row 10 starts at the page's top, y 20.
    EXPECT_GT(page2.dark(CRect(13, 20, 200, 40)), 10) << "row 10 starts page 2 at its top";
    EXPECT_EQ(page2.dark(CRect(0, 41, 420, 260)), 0) << "and nothing else is on page 2";

    Canvas page3(420, 260);
    // The table counts two pages, so the range is 1 to 2 and page 3 stays white.
    draw(page3, 3, 10);
    EXPECT_EQ(page3.dark(CRect(0, 0, 420, 260)), 0) << "a page outside the table's range";
}

TEST_F(PrintGridDraw, NarrowCellsKeepTheirFrameAndTablesWithoutFormatsPrintNothing) {
    // Two margins of 3 need 6 but the cell has 5. Its frame still takes columns 13 to 17, and the
    // next cell starts at 18.
    m_Grid.SetCell(0, 30, 5, 1, L"Too wide for the cell");
    m_Grid.SetCell(0, 30, 100, 7, L"Unknown format");
    Canvas canvas(420, 240);
    draw(canvas, 1, 0);
    EXPECT_TRUE(canvas.darkAt(13, 35)) << "the frame of a cell narrower than its margins";
    EXPECT_TRUE(canvas.darkAt(17, 35));
    EXPECT_EQ(canvas.dark(CRect(14, 22, 17, 48)), 0) << "but no text in it";
    EXPECT_GT(canvas.dark(CRect(18, 22, 118, 48)), 20) << "an unknown format draws in the default one";

    // This table has no format at all, whereas the one above had some and only a wrong index. The
    // page range is set by hand so that a wrong page cannot be the reason for the empty canvas.
    CPrintGrid bare;
    bare.SetCell(0, 30, -1, 0, L"No format");
    bare.SetPageRange(1, 1);
    Canvas empty(420, 240);
    m_Info.m_nCurPage = 1;
    bare.Draw(empty.dc(), &m_Info, 0, 0);
    EXPECT_EQ(empty.dark(CRect(0, 0, 420, 240)), 0);
}

TEST_F(PrintGridDraw, FormatsPlaceAndWeighTheirText) {
    // One cell per row across the whole table (x 13..407), in formats that
    // differ in alignment and weight only.
    m_Grid.AddFormat(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_RIGHT, 3, 0);
    m_Grid.AddFormat(-16, CPrintGridFormat::STYLE_BOLD, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_LEFT, 3, 0);
    m_Grid.AddFormat(-16, 0, L"DejaVu Sans", RGB(255, 255, 255), CPrintGridFormat::ALIGN_LEFT, 3, 0);
    // The fixture's centred format has a frame, whose edges would count as ink and hide where the
    // text lies, so a frameless one is added as number 5.
    m_Grid.AddFormat(-16, 0, L"DejaVu Sans", 0, CPrintGridFormat::ALIGN_CENTER, 3, 0);
    const int formats[] = {0, 5, 2, 3, 4};  // left, centre, right, bold, white
    for (int r = 0; r < 5; ++r) m_Grid.SetCell(r, 30, -1, formats[r], L"Wavelength");
    Canvas canvas(420, 260);
    draw(canvas, 1, 0);
    // Row r covers y 20 + 30r to 50 + 30r. Two lines are left out at the top and bottom to keep
    // ink from neighbouring rows out.
    auto rowInk = [&](int r) { return canvas.inkColumns(20 + 30 * r + 2, 20 + 30 * r + 28); };
    const auto left = rowInk(0), centre = rowInk(1), right = rowInk(2);
    ASSERT_GE(left.first, 0);
    // The text area starts at 13 + 3 = 16. The further 3 allow for the gap a font leaves before
    // its first letter.
    EXPECT_LE(left.first, 13 + 3 + 3) << "left: at the margin";
    EXPECT_GE(right.second, 407 - 3 - 4) << "right: at the right margin";
    EXPECT_LE(right.second, 407 - 3);
    const int middle = (centre.first + centre.second) / 2;
    EXPECT_NEAR(middle, (13 + 407) / 2, 3) << "centred";
    EXPECT_EQ(left.second - left.first, right.second - right.first) << "the same text, moved";
    // Rows 0 and 3 hold the same left aligned text, so only the weight can change the number of
    // dark pixels.
    const CRect regular(13, 20, 407, 50), bold(13, 110, 407, 140);
    EXPECT_GT(canvas.dark(bold), canvas.dark(regular) * 5 / 4) << "bold text is heavier";
    EXPECT_EQ(canvas.dark(CRect(13, 140, 407, 170)), 0) << "white text on white";
}

TEST(PrintGridPrinter, ALongTablePrintsItsPagesOnThePagePrinter) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("kvo-printgrid-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    kvo::win::setSetting("KVO_PRINT_DPI", "50");
    CDC dc;
    ASSERT_TRUE(dc.Attach(CreateDCW(L"WINSPOOL", L"Page Printer", nullptr, nullptr)));
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));

    CPrintGrid grid;
    grid.SetTableWidth(info.m_rectDraw.Width());
    grid.SetMargin(3);
    grid.AddFormat(-50, 0, L"DejaVu Sans", 0, 0, 3, 0);
    grid.AddFormat(-50, 0, L"DejaVu Sans", 0, 1, 3, 1);
    const int rowHeight = 80;
    // Chosen so that six rows remain for page three. With a height of 1000, for example, there are
    // 25 + 3 = 28 rows: 10 fit below the offset of 200 and 12 on the second page, which leaves 6,
    // ending at 480.
    const int rows = 2 * info.m_rectDraw.Height() / rowHeight + 3;
    for (int r = 0; r < rows; ++r) {
        CString text;
        text.Format(L"Line %d", r + 1);
        grid.SetCell(r, rowHeight, -1, 0, text);
        grid.SetCell(r, rowHeight, 400, 1, L"framed");
    }
    int end = 0;
    const int pages = grid.CountPages(&dc, &info, 0, 200, end);
    ASSERT_EQ(pages, 3);
    const int firstPageRows = (info.m_rectDraw.Height() - 200) / rowHeight;
    const int pageRows = info.m_rectDraw.Height() / rowHeight;
    EXPECT_EQ(end, (rows - firstPageRows - pageRows) * rowHeight) << "the rows of the last page";
    grid.SetPageRange(1, pages);

    const fs::path first = dir / "table.png";
    // DOCINFOW keeps only a pointer to the name, so the string must outlive the StartDocW call.
    const std::wstring output = first.wstring();
    DOCINFOW doc{sizeof(DOCINFOW), L"table", output.c_str(), nullptr, 0};
    ASSERT_GT(::StartDocW(dc.m_hDC, &doc), 0);
    for (int page = 1; page <= pages; ++page) {
        // The current page counts from 1, like the range, and must be set before Draw, which reads
        // it to choose the rows.
        info.m_nCurPage = static_cast<UINT>(page);
        ASSERT_GT(::StartPage(dc.m_hDC), 0);
        grid.Draw(&dc, &info, 0, 200);
        ASSERT_GT(::EndPage(dc.m_hDC), 0);
    }
    ASSERT_GT(::EndDoc(dc.m_hDC), 0);
    // The list of files is asked for by DC handle, so this has to come before the DC is deleted.
    const auto files = kvo::gdi::printedPages(dc.m_hDC);
    ::DeleteDC(dc.Detach());
    kvo::win::setSetting("KVO_PRINT_DPI", std::nullopt);
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) EXPECT_GT(kvo_test::DarkPixels(f), 500) << f;
    // After a failure the pages stay on disk to be looked at.
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
