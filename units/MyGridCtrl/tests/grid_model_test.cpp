// The grid's table operations: sorting by a callback, rows in and out,
// cell kinds, sizes from text metrics, the numeric syntax of the editor,
// and printed pages with their header and footer.
#include <clocale>
#include <cmath>
#include <string>
#include <limits>

#include "grid_test_support.h"
#include "kvo/mfc/print_info.h"

using namespace gridtest;

namespace {

// Times as a time table compares them: an empty text sorts last.
int CALLBACK compareTimes(LPARAM a, LPARAM b, LPARAM) {
    // The sort passes cells as LPARAMs, so each is cast back to read its text. Infinity puts an
    // empty text after every finite time when ascending and, the order being reversed, first when
    // descending.
    auto value = [](LPARAM cell) {
        const CString text = reinterpret_cast<CGridCellBase*>(cell)->GetText();
        return text.IsEmpty() ? std::numeric_limits<double>::infinity() : std::wcstod(text, nullptr);
    };
    const double x = value(a), y = value(b);
    // Two empty texts compare equal here, since infinity equals infinity; taking the difference x
    // - y instead would give a NaN.
    return x == y ? 0 : (x > y ? 1 : -1);
}

// Reads from the first row below the fixed ones, so the header never shows up in the expected
// lists.
std::vector<CString> column(const CGridCtrl& grid, int col) {
    std::vector<CString> texts;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) texts.push_back(grid.GetItemText(r, col));
    return texts;
}

void fillTimes(CGridCtrl& grid, std::initializer_list<const wchar_t*> times) {
    // One row more than the times, for the header in row 0.
    grid.SetRowCount(1 + static_cast<int>(times.size()));
    int r = 1;
    for (const wchar_t* t : times) {
        // Column 0 takes the row's number before any sort, which later tells where a whole row
        // went.
        grid.SetItemTextFmt(r, 0, L"%d", r);
        grid.SetItemText(r, 1, t);
        ++r;
    }
}

}  // namespace

TEST_F(GridTest, SortsRowsByTheCallbackAndTheFocusFollowsItsRow) {
    fillTimes(grid(), {L"5.00", L"1.00", L"", L"3.00"});
    grid().SetFocusCell(1, 1);  // on "5.00"
    ASSERT_TRUE(grid().SortItems(compareTimes, 1, TRUE));
    EXPECT_EQ(column(grid(), 1), (std::vector<CString>{L"1.00", L"3.00", L"5.00", L""}));
    // The rows were numbered 1 to 4 for 5.00, 1.00, empty and 3.00, so the ascending order 1.00,
    // 3.00, 5.00, empty reads 2, 4, 1, 3. The focused row 1 is now the third data row, hence cell
    // (3, 1).
    EXPECT_EQ(column(grid(), 0), (std::vector<CString>{L"2", L"4", L"1", L"3"})) << "whole rows move";
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 1));
    EXPECT_EQ(grid().GetItemText(0, 1), CString(L"Name")) << "the fixed row stays on top";

    ASSERT_TRUE(grid().SortItems(compareTimes, 1, FALSE));
    EXPECT_EQ(column(grid(), 1), (std::vector<CString>{L"", L"5.00", L"3.00", L"1.00"}));
    EXPECT_FALSE(grid().SortItems(compareTimes, 9, TRUE)) << "no such column";
}

TEST_F(GridTest, SortOnEditResortsAfterTheChangeIsReported) {
    fillTimes(grid(), {L"1.00", L"5.00"});
    grid().SetCompareFunction(compareTimes);
    grid().SetSortColumn(1);
    grid().SetSortOnEdit(TRUE);
    // Adds row 3 below the two times. Its text is empty and sorts last, so the table is already in
    // order before the edit.
    grid().SetRowCount(4);
    grid().SetItemText(3, 1, L"");
    grid().SetFocusCell(3, 1);
    clickCell(3, 1);
    drive::type(editor(), L"3");
    drive::pressKey(VK_RETURN);
    // The test grid's OnCellChanged records each report; the sort that follows the edit must not
    // add another.
    ASSERT_EQ(grid().m_changed.size(), 1u);
    // The new 3 belongs between 1.00 and 5.00, so the edited row moves from 3 to 2 and takes the
    // focus along.
    EXPECT_EQ(column(grid(), 1), (std::vector<CString>{L"1.00", L"3", L"5.00"}));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 1)) << "the focus stays on the edited cell";
}

TEST_F(GridTest, InsertAndDeleteRowsKeepFocusAndFixedRows) {
    // The focus is followed through the whole test: the insertion at 2 pushes it from row 3 to 4,
    // deleting row 2 brings it back to 3, and deleting row 3 removes it.
    grid().SetFocusCell(3, 1);
    EXPECT_EQ(grid().InsertRow(L"new", 2), 2);
    EXPECT_EQ(grid().GetRowCount(), 6);
    EXPECT_EQ(grid().GetItemText(2, 0), CString(L"new"));
    EXPECT_EQ(grid().GetItemText(3, 1), CString(L"name 2"));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 1)) << "the focus moved with its row";
    EXPECT_EQ(grid().InsertRow(L"end"), 6) << "no position appends";
    // A position past the end appends as well; it is not refused, unlike an out-of-range row given
    // to DeleteRow.
    EXPECT_EQ(grid().InsertRow(L"far", 99), 7);
    EXPECT_EQ(grid().GetFixedRowCount(), 1);

    EXPECT_TRUE(grid().DeleteRow(2));
    EXPECT_EQ(grid().GetItemText(2, 1), CString(L"name 2"));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 1));
    EXPECT_TRUE(grid().DeleteRow(3));
    EXPECT_FALSE(grid().GetFocusCell().IsValid()) << "the focused row is gone";
    EXPECT_FALSE(grid().DeleteRow(99));
    EXPECT_FALSE(grid().DeleteRow(-1));
    // Five rows, three inserted and two deleted leave six; the two refused calls took nothing.
    EXPECT_EQ(grid().GetRowCount(), 6);
    EXPECT_TRUE(grid().DeleteNonFixedRows());
    EXPECT_EQ(grid().GetRowCount(), 1);
}

TEST_F(GridTest, CellKindsComeFromRunTimeClasses) {
    // Data and format are set before the kind changes, so the checks below see whether they were
    // carried over.
    grid().SetItemData(1, 2, 77);
    grid().SetItemFormat(1, 2, DT_RIGHT);
    ASSERT_TRUE(grid().SetCellType(1, 2, RUNTIME_CLASS(CGridCellCheck)));
    // The run-time class of an object is fixed, so a new kind means a new cell object; fetch the
    // pointer after SetCellType, not before.
    CGridCellBase* cell = grid().GetCell(1, 2);
    EXPECT_TRUE(cell->IsKindOf(RUNTIME_CLASS(CGridCellCheck)));
    EXPECT_EQ(grid().GetItemData(1, 2), 77) << "values survive the change of kind";
    EXPECT_EQ(grid().GetItemFormat(1, 2), static_cast<UINT>(DT_RIGHT));
    EXPECT_FALSE(grid().SetCellType(1, 2, RUNTIME_CLASS(CWnd))) << "not a cell class";
    EXPECT_FALSE(grid().SetCellType(9, 2, RUNTIME_CLASS(CGridCell)));
    EXPECT_TRUE(grid().IsCellFixed(0, 2));
    EXPECT_TRUE(grid().GetItemState(0, 2) & GVIS_FIXEDROW);
    EXPECT_FALSE(grid().IsCellEditable(0, 2));
}

TEST_F(GridTest, AutoSizeMeasuresTextsInTheGridsFont) {
    grid().SetItemText(0, 2, L"Reference WL [nm]");
    grid().SetItemText(0, 3, L"");
    grid().SetItemText(0, 1, L"Start Time\n[min]");
    grid().AutoSizeColumns(GVS_HEADER);

    CClientDC dc(&grid());
    // Text extents depend on the font selected in the DC, so the expected widths hold only with
    // the grid's own font in place.
    CFont* old = dc.SelectObject(grid().GetGridFont());
    const int margin = static_cast<int>(grid().GetCell(0, 2)->GetMargin());
    // The margin counts twice, once on each side of the text.
    EXPECT_EQ(grid().GetColumnWidth(2), dc.GetTextExtent(CString(L"Reference WL [nm]")).cx + 2 * margin);
    EXPECT_EQ(grid().GetColumnWidth(1), dc.GetTextExtent(CString(L"Start Time")).cx + 2 * margin)
        << "the widest line of a broken header";
    // Measured while the grid's font is still selected; the next line puts the old one back before
    // the DC goes away.
    const int lineHeight = dc.GetTextExtent(CString(L"Xy")).cy;
    dc.SelectObject(old);
    EXPECT_EQ(grid().GetColumnWidth(3), 0) << "an empty header asks for no width";

    ASSERT_TRUE(grid().AutoSizeRow(0));
    EXPECT_EQ(grid().GetRowHeight(0), 2 * lineHeight + 2 * margin) << "two lines of header";

    // The free width goes to the scrollable columns that show.
    grid().SetColumnWidth(3, 20);
    // Column 3 was sized to 0 and has just been given a width so that it shows and can take its
    // share. The fixed column's width is kept to prove that expanding leaves it alone.
    const int fixedWidth = grid().GetColumnWidth(0);
    grid().ExpandToFit(FALSE);
    CRect client;
    grid().GetClientRect(&client);
    EXPECT_EQ(grid().GetColumnWidth(0), fixedWidth);
    // The widths must add up to the client width exactly, so pixels left over from dividing the
    // free space have to be handed out too.
    EXPECT_EQ(grid().GetVirtualWidth(), client.Width());
}

TEST(InPlaceEditSyntax, NumericKindsAsTheEditorFiltersThem) {
    // Kinds are given as plain numbers. In these cases 1 and 3 take a leading minus while 2 and 4
    // refuse it, 3 and 4 take one decimal point, 5 takes hex digits without a 0x prefix and 6
    // refuses the digit 8. An empty text passes for kind 1, so an editor can be emptied while
    // typing.
    struct Case {
        int kind;
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {0, L"any text", true},   {1, L"-5", true},     {1, L"5-", false},   {1, L"+-5", false},
        {2, L"-1", false},        {2, L"+1", true},     {2, L"1+", false},   {3, L"-1.5", true},
        {3, L"1.5.1", false},     {4, L"-1.5", false},  {4, L".5", true},    {5, L"aF09", true},
        {5, L"0x1", false},       {6, L"0777", true},   {6, L"8", false},    {7, L"-12", true},
        {9, L"1.5", false},       {-1, L"x", true},     {1, L"", true},      {2, L"1 2", false},
    };
    // All cases share this line, so the message names the kind and the text of the one that
    // failed.
    for (const Case& c : cases) EXPECT_EQ(CInPlaceEdit::IsValidText(c.text, c.kind), c.valid ? TRUE : FALSE) << c.kind << " " << CStringA(c.text).GetString();
    EXPECT_FALSE(CInPlaceEdit::IsValidText(nullptr, 0)) << "a null text fails even for plain text";
}

TEST(InPlaceEditSyntax, TheDecimalPointIsTheLocalesOwn) {
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Systems spell the locale's name differently. A failed setlocale changes nothing, so skipping
    // here needs no restoring.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    // The answers are collected first and checked only after the saved locale is back, so the
    // checks themselves run under the usual one.
    const BOOL comma = CInPlaceEdit::IsValidText(L"1,5", CInPlaceEdit::kindDouble);
    const BOOL stop = CInPlaceEdit::IsValidText(L"1.5", CInPlaceEdit::kindDouble);
    const BOOL twice = CInPlaceEdit::IsValidText(L"1,5,", CInPlaceEdit::kindUDouble);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(comma);
    EXPECT_FALSE(stop) << "a full stop is no decimal point there";
    EXPECT_FALSE(twice);
}

namespace {

// Notes the page number of each header and footer call. The header still prints through the base
// class, while the footer draws nothing.
class CPrintingGrid : public CTestGrid {
public:
    std::vector<UINT> headers;
    std::vector<UINT> footers;
    int PrintHeader(CDC* pDC, CPrintInfo* pInfo) override {
        headers.push_back(pInfo->m_nCurPage);
        return CGridCtrl::PrintHeader(pDC, pInfo);
    }
    int PrintFooter(CDC* pDC, CPrintInfo* pInfo) override {
        footers.push_back(pInfo->m_nCurPage);
        return 0;  // prints nothing, as some tables want
    }
};

}  // namespace

TEST(GridPrint, PagesHoldWholeRowsAndEachHasHeaderAndFooter) {
    CPrintingGrid grid;
    grid.SetColumnCount(3);
    // One header row and 40 data rows, each 20 high.
    grid.SetRowCount(41);
    grid.SetFixedRowCount(1);
    for (int r = 0; r < 41; ++r) grid.SetRowHeight(r, 20);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    // A new memory DC holds only a 1 x 1 monochrome bitmap, so it needs one of the page's size to
    // draw on.
    ASSERT_TRUE(bitmap.CreateBitmap(400, 300, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    CPrintInfo info;
    info.m_rectDraw.SetRect(0, 0, 400, 300);
    grid.OnBeginPrinting(&dc, &info);
    // 300 - two bands - the repeated header row leaves room for whole rows only.
    const int band = [&] {
        // Selects the grid's font just long enough to measure; a band is two text lines high.
        CFont* f = dc.SelectObject(grid.GetGridFont());
        const int h = dc.GetTextExtent(CString(L"Xy")).cy * 2;
        dc.SelectObject(f);
        return h;
    }();
    // With a text height of 16, a band is 32 and (300 - 64 - 20) / 20 gives 10 rows a page.
    const int perPage = (300 - 2 * band - 20) / 20;
    // Rounds up, so a partly filled last page counts: 40 rows at 10 a page make (40 + 9) / 10 = 4
    // pages.
    const int pages = (40 + perPage - 1) / perPage;
    EXPECT_EQ(grid.GetPrintPageCount(), pages);
    EXPECT_EQ(info.GetMaxPage(), static_cast<UINT>(pages));
    for (UINT page = 1; page <= static_cast<UINT>(pages); ++page) {
        // Pages count from 1, and OnPrint takes the page to draw from this field.
        info.m_nCurPage = page;
        grid.OnPrint(&dc, &info);
    }
    EXPECT_EQ(grid.headers.size(), static_cast<size_t>(pages));
    EXPECT_EQ(grid.footers.back(), static_cast<UINT>(pages));
    // A bitmap still selected into a DC cannot be deleted, and `bitmap` is destroyed before `dc`.
    dc.SelectObject(old);
}
