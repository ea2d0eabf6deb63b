// The fraction table's grid: what it shows of a table and reads back, and
// the edits as its cell editor ends them: adding a row from the empty row's
// name, deleting one by emptying its name, the numbers' normal form, the
// condition's disabled cells and the 100-row limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <afxwin.h>

#include "FCTableCtrl.h"
#include "GridCellBase.h"
#include "PemraMethodTexts.h"
#include "kvo/user/drive.h"

namespace {

namespace fcdrive = kvo::user::drive;
using FCGridRow = std::vector<std::wstring>;

// Works on a real grid in a real parent window: a test fills the grid, ends cell edits through its
// handler, and compares the cell texts or the rows read back. The signal and condition names go in
// before SetupGrid. Tests that loop over cases call SetupGrid and Fill again, so that each case
// starts from its own table. Row 0 holds the headers, data starts at row 1 and one empty row
// closes the table, so n data rows make n + 2 grid rows.
class PemraFCTableTest : public ::testing::Test {
protected:
    PemraFCTableTest() {
        m_Parent.CreateEx(0, L"STATIC", L"page", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr);
        m_Grid.Create(CRect(0, 0, 880, 300), &m_Parent, 2066);
        CStringArray signals, conditions;
        signals.Add(L"UV");
        signals.Add(L"RI");
        for (int c = 0; c < 8; ++c) conditions.Add(PemraChoiceText(kPemraConditionTexts, c));
        m_Grid.SetSignalNames(signals);
        m_Grid.SetConditionNames(conditions);
        m_Grid.SetupGrid();
    }
    // The grid goes before its parent, since destroying a parent window takes its children with
    // it. No MFC message loop runs here to drop the temporary CWnd objects when idle, so that is
    // done by hand.
    ~PemraFCTableTest() override {
        if (m_Grid.GetSafeHwnd()) m_Grid.DestroyWindow();
        if (m_Parent.GetSafeHwnd()) m_Parent.DestroyWindow();
        fcdrive::pump();
        CWnd::DeleteTempMap();
    }
    // The numbers that no argument sets differ from one another, so a value shown in the wrong
    // column fails the comparison. Index counts from 0: 1 is the second signal, RI.
    static FCTableRow Row(LPCTSTR name, double start, double stop, int condition = 1) {
        FCTableRow r;
        r.Name = name;
        r.StartTime = start;
        r.StopTime = stop;
        r.FracVolume = 4;
        r.Index = 1;
        r.Condition = condition;
        r.StartLevel = 20;
        r.StopLevel = 10;
        r.StartSlope = 0.5;
        r.StopSlope = -0.5;
        r.Filter = 5;
        return r;
    }
    // Column 0, the row number, is included, so a comparison also covers the numbering.
    FCGridRow Shown(int row) const {
        FCGridRow cells;
        for (int c = 0; c < CFCTableCtrl::COLUMNS; ++c) cells.push_back(m_Grid.GetItemText(row, c).GetString());
        return cells;
    }
    bool Disabled(int row, int col) const { return (m_Grid.GetItemState(row, col) & GVIS_DISABLED) != 0; }
    // The end of an in-place edit of a cell, as its editor reports it.
    void Edit(int row, int col, const wchar_t* text) { m_Grid.OnEndEditCell(row, col, text); }

    CWnd m_Parent;
    CFCTableCtrl m_Grid;
};

TEST_F(PemraFCTableTest, ShowsHeadersRowsAndTheEmptyRowAndReadsThemBack) {
    EXPECT_EQ(m_Grid.GetColumnCount(), 12);
    EXPECT_EQ(m_Grid.GetFixedRowCount(), 1);
    EXPECT_EQ(m_Grid.GetFixedColumnCount(), 1);
    EXPECT_EQ(m_Grid.GetRowHeight(0), 50);
    EXPECT_EQ(m_Grid.GetItemText(0, 4), L"Fraction\nVolume\n[ml]");
    EXPECT_EQ(m_Grid.GetItemText(0, 11), L"Filter");
    FCTableRow far = Row(L"far", 1, 2, 7);
    far.Index = 5;  // past the two signals: shown as the last
    const std::vector<FCTableRow> table = {Row(L"a", 0.5, 2.25, 2), far};
    m_Grid.Fill(table);
    ASSERT_EQ(m_Grid.GetRowCount(), 4);
    EXPECT_EQ(Shown(1), (FCGridRow{L"1", L"a", L"0.5", L"2.25", L"4", L"RI", L"Level", L"20", L"10", L"0.5", L"-0.5",
                                   L"5"}));
    EXPECT_EQ(Shown(2)[5], L"RI");
    // The empty row already carries the number it would have as a data row.
    EXPECT_EQ(Shown(3), (FCGridRow{L"3", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L""}));
    std::vector<FCTableRow> back;
    m_Grid.ReadBack(back);
    // The empty row is not read back: three rows stand below the header, two come out.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], table[0]);
    // Showing index 5 as the last signal loses it: the cell's text reads back as index 1.
    far.Index = 1;
    EXPECT_EQ(back[1], far);
}

TEST_F(PemraFCTableTest, EditsAddDeleteAndNormaliseRows) {
    struct Case {
        const char* name;
        std::vector<FCTableRow> table;
        int row, col;
        const wchar_t* typed;
        std::vector<FCGridRow> shown;  // rows 1.. including the empty row
    };
    const FCGridRow empty2 = {L"2", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L""};
    const FCGridRow empty3 = {L"3", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L""};
    // How Row(L"b", 2, 3) looks as row 1. The edits that must change nothing are compared with it
    // as a whole.
    const FCGridRow rowB = {L"1", L"b", L"2", L"3", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"5"};
    // A new row copies the one above and adds ten to its stop time: 2 to 3 becomes 2 to 13, with
    // the start kept. With no row to copy it gets 0 to 1, volume 1, the first signal and filter 1.
    // Deleting row 2 of three moves b up, and its number goes from 3 to 2. Only a name makes a
    // row: a number typed into the empty row is cleared again.
    const std::vector<Case> cases = {
        {"a name in the empty row of an empty table makes the default row", {}, 1, 1, L"first",
         {{L"1", L"first", L"0", L"1", L"1", L"UV", L"Collect All", L"0", L"0", L"0", L"0", L"1"}, empty2}},
        {"a name below a row copies it ten minutes longer", {Row(L"b", 2, 3)}, 2, 1, L"next",
         {rowB, {L"2", L"next", L"2", L"13", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"5"},
          empty3}},
        {"an emptied name deletes its row and renumbers",
         {Row(L"x", 0, 1), Row(L"y", 1, 2), Row(L"b", 2, 3)}, 2, 1, L"",
         {{L"1", L"x", L"0", L"1", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"5"},
          {L"2", L"b", L"2", L"3", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"5"}, empty3}},
        {"a start time keeps its shortest form", {Row(L"b", 2, 3)}, 1, 2, L"1.50",
         {{L"1", L"b", L"1.5", L"3", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"5"}, empty2}},
        {"a level keeps its shortest form", {Row(L"b", 2, 3)}, 1, 7, L"-07.250",
         {{L"1", L"b", L"2", L"3", L"4", L"RI", L"Collect All", L"-7.25", L"10", L"0.5", L"-0.5", L"5"}, empty2}},
        {"a filter keeps its integer form", {Row(L"b", 2, 3)}, 1, 11, L"007",
         {{L"1", L"b", L"2", L"3", L"4", L"RI", L"Collect All", L"20", L"10", L"0.5", L"-0.5", L"7"}, empty2}},
        {"a number in the empty row goes", {Row(L"b", 2, 3)}, 2, 3, L"5", {rowB, empty2}},
        {"a filter in the empty row goes", {Row(L"b", 2, 3)}, 2, 11, L"9", {rowB, empty2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Grid.SetupGrid();
        m_Grid.Fill(c.table);
        Edit(c.row, c.col, c.typed);
        std::vector<FCGridRow> shown;
        // The empty row is compared too, so a row too many or too few fails like a wrong cell.
        for (int r = 1; r < m_Grid.GetRowCount(); ++r) shown.push_back(Shown(r));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(PemraFCTableTest, AFullTableTakesNoFurtherRow) {
    m_Grid.Fill(std::vector<FCTableRow>(100, Row(L"r", 0, 1)));
    ASSERT_EQ(m_Grid.GetRowCount(), 102);
    // Rows 1 to 100 hold data, so 101 is the empty row, where a name would otherwise add a row. At
    // the limit the typed name does not stay in the cell either.
    Edit(101, 1, L"one more");
    EXPECT_EQ(m_Grid.GetRowCount(), 102);
    EXPECT_EQ(m_Grid.GetItemText(101, 1), L"");
    std::vector<FCTableRow> back;
    m_Grid.ReadBack(back);
    EXPECT_EQ(back.size(), 100u);
}

TEST_F(PemraFCTableTest, TheConditionDisablesTheCellsItIgnores) {
    struct Case {
        int condition;
        bool levels, slopes;
    };
    // Conditions 0 and 1 use neither pair of cells, 2 the levels, 3 the slopes, and 4 to 7 both.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, false, true},
                          {4, true, true},   {5, true, true},   {6, true, true},  {7, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        m_Grid.SetupGrid();
        // The row starts with condition 4, which enables all four cells, so a disabled cell comes
        // from the edit below.
        m_Grid.Fill({Row(L"r", 0, 1, 4)});
        Edit(1, CFCTableCtrl::CONDITION_COLUMN, PemraChoiceText(kPemraConditionTexts, c.condition).GetString());
        EXPECT_EQ(m_Grid.ReadRow(1).Condition, c.condition);
        // Both lines are needed: if just one cell of a pair is disabled, both expressions are
        // false, and one of the two checks fails whatever the case expects.
        EXPECT_EQ(!Disabled(1, 7) && !Disabled(1, 8), c.levels);
        EXPECT_EQ(Disabled(1, 7) && Disabled(1, 8), !c.levels);
        EXPECT_EQ(!Disabled(1, 9) && !Disabled(1, 10), c.slopes);
        EXPECT_EQ(Disabled(1, 9) && Disabled(1, 10), !c.slopes);
    }
}

}  // namespace
