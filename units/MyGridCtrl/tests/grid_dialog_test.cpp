// The grid in a dialog, driven as a user drives it: a click focuses a
// cell, a second click opens its editor, typed text and Enter end the edit
// and the owner hears of it; the table's check can refuse or rewrite the
// text; check and combo cells; the painted picture.
#include <filesystem>

#include "MemDC.h"

#include "grid_test_support.h"

using namespace gridtest;

// A numeric cell as the modules build them: the editor filters by kind.
class CUIntCell : public CGridCell {
    DECLARE_DYNCREATE(CUIntCell)
public:
    BOOL Edit(int nRow, int nCol, CRect rect, CPoint, UINT nID, UINT nChar) override {
        m_bEditing = TRUE;
        // A plain new without a delete: the editor deletes itself in PostNcDestroy. ES_RIGHT
        // aligns the number to the right, and kindUInt makes OnChar test each typed character
        // against the whole resulting text.
        m_pEditWnd = new CInPlaceEdit(GetGrid(), rect, ES_RIGHT, nID, nRow, nCol, CInPlaceEdit::kindUInt, m_strText, nChar);
        return TRUE;
    }
};

IMPLEMENT_DYNCREATE(CUIntCell, CGridCell)

TEST_F(GridTest, ClickTypeEnterEndsTheEditAndTellsTheOwner) {
    clickCell(1, 1);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(editor(), nullptr) << "the first click only focuses the cell";

    clickCell(1, 1);
    HWND edit = editor();
    ASSERT_NE(edit, nullptr) << "a click on the focused cell opens its editor";
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(drive::text(edit), L"name 1");
    EXPECT_TRUE(grid().IsEditing());

    // An editor opened by a click has its caret at the end, so the bare "pump" expected below
    // relies on drive::type replacing the old text.
    ASSERT_TRUE(drive::type(edit, L"pump"));
    drive::pressKey(VK_RETURN);

    ASSERT_EQ(dlg_.m_ends.size(), 1u);
    EXPECT_EQ(dlg_.m_ends[0].row, 1);
    EXPECT_EQ(dlg_.m_ends[0].col, 1);
    EXPECT_EQ(dlg_.m_ends[0].text, CString(L"pump"));
    // The key is the one OnChar stored in m_nLastChar before it gave the focus away.
    EXPECT_EQ(dlg_.m_ends[0].key, VK_RETURN);
    EXPECT_EQ(grid().GetItemText(1, 1), CString(L"pump"));
    EXPECT_TRUE(grid().GetModified(1, 1));
    EXPECT_EQ(editor(), nullptr) << "the editor is gone";
    EXPECT_FALSE(grid().IsEditing());
    // The editor ends by focusing its parent, so the grid itself must hold the focus afterwards.
    EXPECT_EQ(GetFocus(), grid().GetSafeHwnd());
    ASSERT_EQ(grid().m_changed.size(), 1u);
    EXPECT_EQ(grid().m_changed[0], CString(L"pump"));
}

TEST_F(GridTest, TheTablesCheckRefusesOrRewritesTheText) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* stored;
        size_t notices;
    } cases[] = {
        {L"bad", L"3.00", 0},     // refused: the old text stays and the owner hears nothing
        {L"  4.5 ", L"4.5", 1},   // rewritten by the check before it is stored
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the notice of one would be counted in the next.
        dlg_.m_ends.clear();
        grid().SetItemText(2, 2, L"3.00");
        // With the focus already on the cell, a single click is enough to open the editor.
        grid().SetFocusCell(2, 2);
        clickCell(2, 2);
        HWND edit = editor();
        ASSERT_NE(edit, nullptr);
        drive::type(edit, c.typed);
        drive::pressKey(VK_RETURN);
        EXPECT_EQ(grid().GetItemText(2, 2), CString(c.stored)) << c.typed;
        // An assertion rather than an expectation, because the first element is read next when a
        // notice is due.
        ASSERT_EQ(dlg_.m_ends.size(), c.notices) << c.typed;
        if (c.notices) {
            EXPECT_EQ(dlg_.m_ends[0].text, CString(c.stored));
        }
        EXPECT_EQ(editor(), nullptr);
    }
}

TEST_F(GridTest, EscapeKeepsTheTextAndTabMovesOn) {
    grid().SetFocusCell(1, 1);
    clickCell(1, 1);
    drive::type(editor(), L"zzz");
    // Escape puts the starting text back and then ends the edit the usual way. The grid receives
    // an unchanged text and must not count it as a change.
    drive::pressKey(VK_ESCAPE);
    EXPECT_EQ(grid().GetItemText(1, 1), CString(L"name 1"));
    EXPECT_TRUE(grid().m_changed.empty());

    // A typed key opens the editor with that key; Tab ends it and moves right.
    grid().SetFocus();
    grid().SendMessage(WM_CHAR, L'q', 1);
    // The editor selects its text and posts the typed character to itself, so the character
    // arrives only when messages are pumped.
    drive::pump();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(drive::text(editor()), L"q") << "the typed key replaced the selected text";
    drive::pressKey(VK_ESCAPE);
    grid().SendMessage(WM_CHAR, L'(', 1);  // shares its code with VK_DOWN, yet is typed
    drive::pump();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(drive::text(editor()), L"(");
    drive::type(editor(), L"q");
    drive::pressKey(VK_TAB);
    // The "(" was replaced in the open editor and never stored by itself; Tab keeps the "q" and
    // moves the focus from column 1 to column 2.
    EXPECT_EQ(grid().GetItemText(1, 1), CString(L"q"));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 2));
}

TEST_F(GridTest, NothingOpensOnFixedReadOnlyOrWhenTheGridIsNotEditable) {
    grid().SetItemState(3, 1, GVIS_READONLY);
    // The focus is set first so that the click would open an editor on an ordinary cell. Without
    // it the test would pass merely because a first click only focuses.
    grid().SetFocusCell(3, 1);
    clickCell(3, 1);
    EXPECT_EQ(editor(), nullptr) << "read-only cell";

    grid().SetEditable(FALSE);
    grid().SetFocusCell(2, 1);
    clickCell(2, 1);
    EXPECT_EQ(editor(), nullptr) << "grid not editable";

    // Made editable again, so that being a fixed cell is the only thing left to stop the editor.
    grid().SetEditable(TRUE);
    clickCell(0, 1);
    // Two clicks, as many as an ordinary cell needs to open its editor.
    clickCell(0, 1);
    EXPECT_EQ(editor(), nullptr) << "fixed header cell";
}

TEST_F(GridTest, KeyboardMovesTheFocusWithinTheScrollableCells) {
    grid().SetFocus();
    grid().SetFocusCell(1, 1);
    drive::pressKey(VK_DOWN);
    drive::pressKey(VK_RIGHT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 2));
    drive::pressKey(VK_UP);
    // The first Up goes from row 2 to row 1 and the second has to stop there, as row 0 is fixed.
    // The two Left keys do the same with column 0.
    drive::pressKey(VK_UP);
    drive::pressKey(VK_LEFT);
    drive::pressKey(VK_LEFT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1)) << "the fixed row and column are never reached";
    drive::pressKey(VK_END);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 3));
    drive::pressKey(VK_F2);
    EXPECT_NE(editor(), nullptr) << "F2 opens the editor";
    // Ends the edit so that no editor is still open when the test finishes.
    drive::pressKey(VK_RETURN);
}

TEST_F(GridTest, NumericEditorDropsKeysThatBreakTheNumber) {
    ASSERT_TRUE(grid().SetCellType(2, 2, RUNTIME_CLASS(CUIntCell)));
    // The cell object is exchanged for another class, yet the text must carry over, even one that
    // the unsigned kind would not let a user type.
    EXPECT_EQ(grid().GetItemText(2, 2), CString(L"3.00")) << "the new kind keeps the cell's values";
    grid().SetFocusCell(2, 2);
    clickCell(2, 2);
    HWND edit = editor();
    ASSERT_NE(edit, nullptr);
    // The minus is dropped because the kind is unsigned, 1 and 2 are taken, the "a" is dropped,
    // and 3 completes 123.
    drive::type(edit, L"-12a3");
    EXPECT_EQ(drive::text(edit), L"123");
    drive::pressKey(VK_RETURN);
    EXPECT_EQ(grid().GetItemText(2, 2), CString(L"123"));
}

TEST_F(GridTest, CheckCellTogglesByClickAndSpaceOnlyWhenEditable) {
    ASSERT_TRUE(grid().SetCellType(1, 3, RUNTIME_CLASS(CGridCellCheck)));
    auto* check = dynamic_cast<CGridCellCheck*>(grid().GetCell(1, 3));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->GetCheck());
    // No focus is set beforehand: unlike a text cell, a check cell reacts to its first click.
    clickCell(1, 3);
    EXPECT_TRUE(check->GetCheck()) << "a click toggles at once";
    clickCell(1, 3);
    EXPECT_FALSE(check->GetCheck());
    EXPECT_EQ(editor(), nullptr) << "a check cell opens no editor";

    grid().SetFocus();
    drive::pressKey(VK_SPACE);
    EXPECT_TRUE(check->GetCheck()) << "Space toggles the focused check cell";

    // The check is on at this point, so a click that still toggled would show as off.
    grid().SetEditable(FALSE);
    clickCell(1, 3);
    EXPECT_TRUE(check->GetCheck()) << "a grid that cannot be edited keeps its checks";
}

TEST_F(GridTest, ComboCellPicksAnOptionInItsDropList) {
    ASSERT_TRUE(grid().SetCellType(3, 2, RUNTIME_CLASS(CGridCellCombo)));
    auto* combo = dynamic_cast<CGridCellCombo*>(grid().GetCell(3, 2));
    ASSERT_NE(combo, nullptr);
    CStringArray options;
    for (const wchar_t* o : {L"0.2V/AU", L"0.5V/AU", L"1V/AU"}) options.Add(o);
    combo->SetOptions(options);
    // The cell still holds its earlier text, and setting the options does not choose one.
    EXPECT_EQ(combo->GetCurSel(), -1) << "its text is none of the options yet";
    EXPECT_TRUE(combo->SetCurSel(1));
    // Three options allow the indexes 0 to 2. The refused call must leave the text of option 1 in
    // place, as the next line checks.
    EXPECT_FALSE(combo->SetCurSel(3));
    EXPECT_EQ(grid().GetItemText(3, 2), CString(L"0.5V/AU"));

    grid().SetFocusCell(3, 2);
    clickCell(3, 2);
    HWND list = editor();
    ASSERT_NE(list, nullptr);
    // The list finds its starting selection by looking up the cell's text among the options.
    EXPECT_EQ(drive::selection(list), 1);
    ASSERT_TRUE(drive::choose(list, 2));
    // The list closes through a posted WM_CLOSE, so messages have to run before editor() can be
    // null.
    drive::pump();
    EXPECT_EQ(combo->GetCurSel(), 2);
    // Choosing can bring both CBN_SELENDOK and CBN_CLOSEUP, yet the owner must hear of one edit
    // only.
    ASSERT_EQ(dlg_.m_ends.size(), 1u);
    EXPECT_EQ(dlg_.m_ends[0].text, CString(L"1V/AU"));
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(GridTest, PaintsHeadersCellsAndSelection) {
    grid().SetFocusCell(2, 1);
    grid().SetSelectedRange(2, 1, 2, 1);
    ASSERT_TRUE(grid().SetCellType(1, 3, RUNTIME_CLASS(CGridCellCheck)));
    static_cast<CGridCellCheck*>(grid().GetCell(1, 3))->SetCheck(TRUE);
    const auto png = std::filesystem::temp_directory_path() / "kvo_grid_snapshot.png";
    ASSERT_TRUE(kvo::user::snapshot(dlg_.GetSafeHwnd(), png));
    // A low bound that tells a real picture from an empty file; the colours are checked pixel by
    // pixel below.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    CRect header, selected, plain;
    grid().GetCellRect(0, 1, &header);
    grid().GetCellRect(2, 1, &selected);
    grid().GetCellRect(4, 2, &plain);
    const HWND h = grid().GetSafeHwnd();
    // Samples lie a few pixels inside the cell, clear of its borders. The last pixel column of a
    // cell belongs to the grid line, which the final check reads at right - 1.
    EXPECT_EQ(kvo::user::pixel(h, CPoint(header.left + 2, header.top + 2)), grid().GetFixedBkColor());
    EXPECT_EQ(kvo::user::pixel(h, CPoint(selected.right - 3, selected.top + 2)), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(kvo::user::pixel(h, CPoint(plain.right - 3, plain.top + 2)), grid().GetTextBkColor());
    EXPECT_EQ(kvo::user::pixel(h, CPoint(plain.right - 1, plain.top + 2)), grid().GetGridLineColor()) << "grid line";
}

TEST_F(GridTest, ClosingTheDialogWithAnOpenEditorEndsTheEditFirst) {
    grid().SetFocusCell(1, 1);
    clickCell(1, 1);
    ASSERT_NE(editor(), nullptr);
    drive::type(editor(), L"typed");
    // The editor loses the focus before anything is destroyed: as with
    // any lost focus, the edit ends and is kept.
    dlg_.DestroyWindow();
    drive::pump();
    // The dialog object and the grid's cells outlive their windows, so both can still be read
    // here.
    ASSERT_EQ(dlg_.m_ends.size(), 1u);
    EXPECT_EQ(grid().GetItemText(1, 1), CString(L"typed"));
    EXPECT_FALSE(grid().IsEditing());
}

TEST_F(GridTest, DestroyingTheGridWithAnOpenEditorReportsToNobody) {
    grid().SetFocusCell(1, 1);
    clickCell(1, 1);
    ASSERT_NE(editor(), nullptr);
    // The focus elsewhere in the process without ending the edit (another
    // window took it through the system, not through the grid).
    CWnd* ok = dlg_.GetDlgItem(IDOK);
    // Sending the message by hand runs the grid's handler but leaves the windows standing. The
    // editor therefore still loses the focus on the next line and tries to report, which the grid
    // must by then ignore.
    grid().SendMessage(WM_DESTROY);  // as the window system does first
    ok->SetFocus();
    drive::pump();
    EXPECT_TRUE(dlg_.m_ends.empty()) << "a grid that is going takes no edit";
    EXPECT_FALSE(grid().IsEditing());
}

TEST(GridWithoutWindow, CellsAreEditableByTheirFlagsAlone) {
    // No window is ever created: the answers must come from the cell states, the fixed counts and
    // the grid's editable flag.
    CGridCtrl grid(3, 3, 1, 1);
    EXPECT_TRUE(grid.IsCellEditable(1, 1));
    EXPECT_FALSE(grid.IsCellEditable(0, 1));
    grid.SetItemState(2, 2, GVIS_DISABLED);
    EXPECT_FALSE(grid.IsCellEditable(2, 2));
    EXPECT_TRUE(grid.GetItemState(2, 2) & GVIS_DISABLED);
    grid.SetEditable(FALSE);
    EXPECT_FALSE(grid.IsCellEditable(1, 1));
}

TEST_F(GridTest, EditorWidensToItsTextButStaysInsideTheGrid) {
    // Narrow enough that the typed text needs more room than the cell gives.
    grid().SetColumnWidth(1, 40);
    grid().SetFocusCell(1, 1);
    clickCell(1, 1);
    HWND edit = editor();
    ASSERT_NE(edit, nullptr);
    CRect before, after, client;
    GetWindowRect(edit, &before);
    // FitToText runs after each accepted character and moves only the right edge, stopping at the
    // parent's client area.
    drive::type(edit, L"a rather long name for so narrow a cell, much longer than the grid is wide in any font");
    GetWindowRect(edit, &after);
    grid().GetClientRect(&client);
    // The editor's rectangles are in screen coordinates, so the client area must be too before the
    // edges are compared.
    grid().ClientToScreen(&client);
    EXPECT_GT(after.Width(), before.Width());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, client.right) << "never past the grid's right edge";
    drive::pressKey(VK_ESCAPE);
}

TEST(MemDC, DrawsOffScreenAndCopiesInOneStepWhenItEnds) {
    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(40, 30, 1, 32, nullptr));
    CBitmap* old = target.SelectObject(&bitmap);
    target.FillSolidRect(0, 0, 40, 30, RGB(0, 0, 255));
    // Yellow differs from the blue already in the bitmap, so the buffer's first fill can be told
    // from untouched pixels.
    target.SetBkColor(RGB(255, 255, 0));
    {
        // The inner block exists to end the CMemDC, since the copy to the target happens in its
        // destructor.
        const CRect area(10, 5, 30, 25);
        CMemDC mem(&target, &area);
        // Covers x 12 to 15 and y 7 to 10, so (13, 8) is red, while (25, 20) is inside the area
        // but only has the background fill.
        mem->FillSolidRect(12, 7, 4, 4, RGB(255, 0, 0));  // in the target's coordinates
        EXPECT_EQ(target.GetPixel(13, 8), RGB(0, 0, 255)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(target.GetPixel(13, 8), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(25, 20), RGB(255, 255, 0)) << "the rest of the area has the target's background";
    EXPECT_EQ(target.GetPixel(5, 5), RGB(0, 0, 255)) << "outside the area untouched";
    // The bitmap is destroyed before the DC, being declared after it, and must not be selected at
    // that moment.
    target.SelectObject(old);
}

TEST_F(GridTest, LongTablesScrollByWheelAndByTheFocus) {
    grid().SetRowCount(31);
    for (int r = 1; r < 31; ++r) grid().SetItemTextFmt(r, 1, L"row %d", r);
    CRect client;
    grid().GetClientRect(&client);
    // Counts the whole rows that fit below the header, assuming that all rows are as high as row
    // 1.
    const int shown = (client.Height() - grid().GetFixedRowHeight()) / grid().GetRowHeight(1);
    ASSERT_LT(shown, 30);

    // The wheel distance is a signed value in the high word; the cast keeps its 16 bits. One notch
    // down is expected to move three rows, from 1 to 4.
    grid().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(grid().GetTopleftNonFixedCell().row, 4);
    CRect rect;
    EXPECT_FALSE(grid().GetCellRect(2, 1, &rect)) << "scrolled out above";
    ASSERT_TRUE(grid().GetCellRect(4, 1, &rect));
    EXPECT_EQ(rect.top, grid().GetFixedRowHeight()) << "row 4 now stands under the header";
    EXPECT_EQ(grid().GetCellFromPt(rect.CenterPoint()), CCellID(4, 1));

    grid().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * 20)), 0);
    // If 10 rows fit, the top row stops at 21 and rows 21 to 30 fill the window. Twenty notches
    // ask for 60 rows, more than the table has.
    EXPECT_EQ(grid().GetTopleftNonFixedCell().row, 31 - shown) << "no further than the last row";
    grid().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120 * 20), 0);
    EXPECT_EQ(grid().GetTopleftNonFixedCell().row, 1);

    // Moving the focus down past the window scrolls it into view.
    grid().SetFocus();
    grid().SetFocusCell(1, 1);
    // From row 1, 29 steps reach row 30, the last one.
    for (int i = 0; i < 29; ++i) drive::pressKey(VK_DOWN);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(30, 1));
    EXPECT_TRUE(grid().IsCellVisible(30, 1));
}
