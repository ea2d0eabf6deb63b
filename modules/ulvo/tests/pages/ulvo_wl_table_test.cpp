// The wavelength program's grid over a method part: what it shows, the
// edits as its cell editor ends them (validation, adding and removing rows
// from the entry row, sorting), the table it leaves behind - always in the
// grid's ascending order - the menu commands and the 100-row limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <afxwin.h>

#include "UlvoCommonDetectorMethod.h"
#include "WLTableCtrl.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "ulvo_pages_ids.h"

namespace {

namespace drive = kvo::user::drive;
using UlvoWLRows = std::vector<std::pair<std::wstring, std::wstring>>;

// Each test drives a real grid window bound to one method. SetProgram fills the method's table
// directly, Attach shows it, and Edit or the row calls change it. Shown and Stored then read the
// grid and the table separately, so a change that reaches only one of them fails.
class UlvoWLTableTest : public ::testing::Test {
protected:
    UlvoWLTableTest() {
        m_Parent.CreateEx(0, L"STATIC", L"page", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr);
        m_Grid.Create(CRect(0, 0, 400, 300), &m_Parent, IDC_ULVO_WL_TABLE);
        m_Method.SetDefault();
    }
    // The windows go while their CWnd objects are still whole, child before parent. The pump then
    // runs messages still queued, and the temporary handle map is emptied so that nothing carries
    // over into the next test.
    ~UlvoWLTableTest() override {
        if (m_Grid.GetSafeHwnd()) m_Grid.DestroyWindow();
        if (m_Parent.GetSafeHwnd()) m_Parent.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // Writes only to the method, not to the grid, so Attach has to follow before the rows can be
    // seen.
    void SetProgram(std::initializer_list<std::pair<double, double>> rows) {
        CWLTable& table = m_Method.m_WLTable;
        table.SetCount(static_cast<long>(rows.size()));
        int i = 0;
        for (const auto& [time, wavelength] : rows) {
            table.GetRow(i).m_dTime = time;
            table.GetRow(i).m_dWavelength = wavelength;
            ++i;
        }
    }
    // The range is set after the method is attached. The defaults of 190 to 600 nm are the limits
    // that the clamping cases and the first row of an empty program rely on.
    void Attach(double minimum = 190, double maximum = 600) {
        m_Grid.AttachMethod(&m_Method);
        m_Grid.SetWavelengthRange(minimum, maximum);
    }
    // The grid's data and entry rows: time and wavelength texts.
    UlvoWLRows Shown() const {
        // Starts at 1 to leave out the header but keeps the entry row, so the result is one row
        // longer than Stored for the same program.
        UlvoWLRows rows;
        for (int r = 1; r < m_Grid.GetRowCount(); ++r)
            rows.emplace_back(m_Grid.GetItemText(r, 1).GetString(), m_Grid.GetItemText(r, 2).GetString());
        return rows;
    }
    std::vector<std::pair<double, double>> Stored() const {
        std::vector<std::pair<double, double>> rows;
        for (int i = 0; i < m_Method.m_WLTable.GetCount(); ++i)
            rows.emplace_back(m_Method.m_WLTable.GetRow(i).m_dTime, m_Method.m_WLTable.GetRow(i).m_dWavelength);
        return rows;
    }
    // The end of an in-place edit of a cell, as its editor reports it.
    void Edit(int row, int col, const wchar_t* text) { m_Grid.OnEndEditCell(row, col, text); }

    CWnd m_Parent;
    CWLTableCtrl m_Grid;
    CUlvoCommonDetectorMethod m_Method;
};

TEST_F(UlvoWLTableTest, ShowsTheProgramWithNumbersHeadersAndAnEntryRow) {
    SetProgram({{1.0, 254.7}, {5.25, 280}});
    Attach();
    ASSERT_EQ(m_Grid.GetRowCount(), 4) << "header, two rows, entry row";
    EXPECT_EQ(m_Grid.GetColumnCount(), 3);
    EXPECT_EQ(m_Grid.GetItemText(0, 1), L"Time [min.]");
    EXPECT_EQ(m_Grid.GetItemText(0, 2), L"Wavelength [nm]");
    // The fraction of a wavelength is cut off, not rounded: 254.7 reads 254. Times carry two
    // decimals.
    EXPECT_EQ(Shown(), (UlvoWLRows{{L"1.00", L"254"}, {L"5.25", L"280"}, {L"", L""}}));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(m_Grid.GetItemText(r, 0), std::to_wstring(r).c_str());
}

TEST_F(UlvoWLTableTest, EditsAreValidatedAndReachTheTable) {
    struct Case {
        const char* name;
        int row, col;
        const wchar_t* typed;
        UlvoWLRows shown;
        std::vector<std::pair<double, double>> stored;
    };
    const UlvoWLRows start = {{L"1.00", L"254"}, {L"5.00", L"280"}, {L"9.00", L"230"}, {L"", L""}};
    // Gives the start rows with one replaced. The index counts from 0 without the header, so an
    // edit of grid row 2 is expected at with(1, ...).
    auto with = [&](int row, std::pair<std::wstring, std::wstring> shown) {
        UlvoWLRows rows = start;
        rows[static_cast<std::size_t>(row)] = std::move(shown);
        return rows;
    };
    // The program has three rows, so grid row 4 is the entry row. A new time there is stored with
    // wavelength 0 while its cell stays empty. In the last case 1 min becomes 7 and the row moves
    // behind 5 min, taking its 254 nm along.
    const Case cases[] = {
        {"a time is written with two decimals", 1, 1, L"0.5", with(0, {L"0.50", L"254"}),
         {{0.5, 254}, {5, 280}, {9, 230}}},
        {"an emptied first time reads 0.00", 1, 1, L"", with(0, {L"0.00", L"254"}), {{0, 254}, {5, 280}, {9, 230}}},
        {"a wavelength above the range is clamped", 2, 2, L"1000", with(1, {L"5.00", L"600"}),
         {{1, 254}, {5, 600}, {9, 230}}},
        {"a wavelength below the range is clamped", 3, 2, L"20", with(2, {L"9.00", L"190"}),
         {{1, 254}, {5, 280}, {9, 190}}},
        {"the entry row takes no wavelength", 4, 2, L"300", start, {{1, 254}, {5, 280}, {9, 230}}},
        {"a time in the entry row adds a row", 4, 1, L"12",
         {{L"1.00", L"254"}, {L"5.00", L"280"}, {L"9.00", L"230"}, {L"12.00", L""}, {L"", L""}},
         {{1, 254}, {5, 280}, {9, 230}, {12, 0}}},
        {"emptying the last time removes its row", 3, 1, L"", {{L"1.00", L"254"}, {L"5.00", L"280"}, {L"", L""}},
         {{1, 254}, {5, 280}}},
        {"a later time sorts the row into place", 1, 1, L"7",
         {{L"5.00", L"280"}, {L"7.00", L"254"}, {L"9.00", L"230"}, {L"", L""}}, {{5, 280}, {7, 254}, {9, 230}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same program, because the edit before it changed the table.
        // Attaching again brings the grid back in step.
        SetProgram({{1, 254}, {5, 280}, {9, 230}});
        Attach();
        Edit(c.row, c.col, c.typed);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Stored(), c.stored);
        for (int r = 1; r < m_Grid.GetRowCount(); ++r)
            EXPECT_EQ(m_Grid.GetItemText(r, 0), std::to_wstring(r).c_str()) << "row numbers follow the rows";
    }
}

// The program the instrument follows must be ascending: a row typed with a
// time before the others is stored where the grid sorted it.
TEST_F(UlvoWLTableTest, TheTableKeepsTheGridsSortedOrder) {
    SetProgram({{1, 254}, {5, 280}});
    Attach();
    // Row 3 is the entry row of a two-row program. The new time of 3 min sorts between 1 and 5, so
    // the row ends up as grid row 2, and the next edit has to address it there.
    Edit(3, 1, L"3");
    EXPECT_EQ(Shown(), (UlvoWLRows{{L"1.00", L"254"}, {L"3.00", L""}, {L"5.00", L"280"}, {L"", L""}}));
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{1, 254}, {3, 0}, {5, 280}}));
    Edit(2, 2, L"300");
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{1, 254}, {3, 300}, {5, 280}}));
    double wavelength = 0;
    // At 4 min the row of 3 min still holds. The wavelength changes in steps: interpolating
    // between 300 at 3 min and 280 at 5 min would give 290.
    ASSERT_TRUE(m_Method.GetWavelengthAt(4.0, wavelength));
    EXPECT_EQ(wavelength, 300) << "the run follows the row the user sees at 3 min";
}

TEST_F(UlvoWLTableTest, CompareTimeCellsPutsEmptyTimesLast) {
    CGridCell a, b;
    auto compare = [&](const wchar_t* x, const wchar_t* y) {
        a.SetText(x);
        b.SetText(y);
        // The comparison takes its cells as pointers packed into LPARAMs, so both cells must
        // outlive the call. They are reused for each pair of texts.
        return CWLTableCtrl::CompareTimeCells(reinterpret_cast<LPARAM>(&a), reinterpret_cast<LPARAM>(&b), 0);
    };
    EXPECT_EQ(compare(L"1.00", L"2.00"), -1);
    EXPECT_EQ(compare(L"10.00", L"9.00"), 1) << "by value, not by text";
    EXPECT_EQ(compare(L"3.00", L"3"), 0);
    // An empty time ranks behind any number, which keeps the entry row at the bottom after a sort.
    EXPECT_EQ(compare(L"", L"99.00"), 1);
    EXPECT_EQ(compare(L"", L""), 0);
}

TEST_F(UlvoWLTableTest, InsertAndRemoveRows) {
    SetProgram({{1, 254}, {5, 280}});
    Attach();
    // The new row copies the one it is inserted at: grid row 2 holds 5 min and 280 nm, and both
    // values are doubled.
    ASSERT_TRUE(m_Grid.InsertRow(2));
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{1, 254}, {5, 280}, {5, 280}}));
    ASSERT_TRUE(m_Grid.InsertRow(-1));
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_EQ(Stored().back(), (std::pair<double, double>{5, 280})) << "a row at the end copies the last";
    // Grid row 1 is the row of 1 min, so only the three equal rows of 5 min remain and row 4
    // becomes the entry row.
    ASSERT_TRUE(m_Grid.RemoveRow(1));
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{5, 280}, {5, 280}, {5, 280}}));
    EXPECT_FALSE(m_Grid.RemoveRow(4)) << "the entry row is none of the program's";
    EXPECT_FALSE(m_Grid.RemoveRow(0));
    // Three program rows plus the entry row: the two refused removals changed nothing.
    EXPECT_EQ(Shown().size(), 4u);

    m_Grid.ClearRows();
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Shown(), (UlvoWLRows{{L"", L""}}));
    // After clearing, row 1 is the entry row and cannot be removed.
    EXPECT_FALSE(m_Grid.RemoveRow(1));
    // The first row of an empty program starts at 0 min within the range.
    ASSERT_TRUE(m_Grid.InsertRow(-1));
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{0, 190}}));
}

TEST_F(UlvoWLTableTest, TheProgramHoldsAtMostAHundredRows) {
    CWLTable& table = m_Method.m_WLTable;
    // Fills the table to the limit directly, with times from 0 to 99, so that the next row is the
    // one too many.
    table.SetCount(CWLTableCtrl::MAX_ROWS);
    for (int i = 0; i < CWLTableCtrl::MAX_ROWS; ++i) {
        table.GetRow(i).m_dTime = i;
        table.GetRow(i).m_dWavelength = 254;
    }
    Attach();
    EXPECT_FALSE(m_Grid.InsertRow(-1));
    EXPECT_FALSE(m_Grid.InsertRow(5));
    // With 100 program rows the entry row is grid row 101. The typed time must neither add a row
    // nor stay visible in the cell.
    Edit(101, 1, L"500");
    EXPECT_EQ(table.GetCount(), 100);
    EXPECT_EQ(m_Grid.GetItemText(101, 1), L"") << "the full program's entry row shows no time";
    EXPECT_EQ(table.GetRow(99).m_dTime, 99.0);
}

TEST_F(UlvoWLTableTest, ContextMenuOffersRowCommandsOnDataRowsOnly) {
    SetProgram({{1, 254}, {5, 280}});
    Attach();
    auto ids = [&](int row) {
        std::vector<int> list;
        for (const auto& [text, id] : m_Grid.GetMenuEntries(row)) list.push_back(id);
        return list;
    };
    // The -1 entry is the one that shows up below as an empty menu text, between the row commands
    // and "hide menu".
    EXPECT_EQ(ids(1), (std::vector<int>{10001, 10002, 10003, -1, 0}));
    EXPECT_EQ(ids(0), (std::vector<int>{10001, -1, 0})) << "the header";
    EXPECT_EQ(ids(3), (std::vector<int>{10001, -1, 0})) << "the entry row";
    EXPECT_EQ(m_Grid.GetMenuEntries(1)[2].first, L"Remove row");

    // A right click on row 2 offers the menu; "Insert row" copies that row.
    std::vector<std::wstring> offered;
    // The responder answers the popup menu in place of a user: it notes the texts and returns the
    // command to choose. Texts are read by position because the separator has no command id to
    // look up.
    auto previous = kvo::user::setModalResponder([&](const kvo::user::ModalEvent& e) {
        if (e.kind != kvo::user::ModalKind::PopupMenu) return 0;
        for (int i = 0; i < ::GetMenuItemCount(e.menu); ++i) {
            wchar_t text[64] = {};
            ::GetMenuStringW(e.menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            offered.emplace_back(text);
        }
        return static_cast<int>(CWLTableCtrl::ID_INSERT_ROW);
    });
    CRect cell;
    ASSERT_TRUE(m_Grid.GetCellRect(2, 1, &cell));
    const LPARAM at = MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y);
    m_Grid.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at);
    m_Grid.SendMessage(WM_RBUTTONUP, 0, at);
    // Lets queued messages run before the table is checked.
    drive::pump();
    // The responder refers to local variables, so the previous one is put back before they go out
    // of scope.
    kvo::user::setModalResponder(previous);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"Add row", L"Insert row", L"Remove row", L"", L"hide menu"}));
    EXPECT_EQ(Stored(), (std::vector<std::pair<double, double>>{{1, 254}, {5, 280}, {5, 280}}));

    // A grid that cannot be edited offers nothing.
    m_Grid.SetEditable(FALSE);
    bool asked = false;
    // Notes a call of any kind, so no other dialog may appear in place of the menu either.
    previous = kvo::user::setModalResponder([&](const kvo::user::ModalEvent&) {
        asked = true;
        return 0;
    });
    m_Grid.SendMessage(WM_RBUTTONUP, 0, at);
    kvo::user::setModalResponder(previous);
    EXPECT_FALSE(asked);
}

TEST_F(UlvoWLTableTest, RangeAndAttachmentRules) {
    // Nothing is attached here, so the range works without a method. The maximum of 300 is raised
    // to 400, which leaves 400 as the only value, and 100 is clamped up to it.
    m_Grid.SetWavelengthRange(400, 300);
    EXPECT_EQ(m_Grid.GetMaxWavelength(), 400) << "a maximum below the minimum is raised";
    EXPECT_EQ(m_Grid.ClampWavelength(100), 400);

    kvo::base::AssertCapture capture;
    m_Grid.AttachMethod(nullptr);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"_pMethod != 0");
    // The line number is part of the expectation: moving the assertion within its source means
    // changing this number too.
    EXPECT_EQ(capture.reports()[0].line, 42);
    EXPECT_FALSE(m_Grid.InsertRow(-1)) << "no method attached";
}

}  // namespace
