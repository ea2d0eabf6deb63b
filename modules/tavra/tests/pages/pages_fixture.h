// What the page tests share: a top-level window that stands where the
// property control's sheet holds the pages, a grid driven as the mouse and
// keyboard drive it, and the message boxes the exchanges showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <afxwin.h>

#include "GridCtrl.h"
#include "InPlaceEdit.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace pages_test {

namespace drive = kvo::user::drive;

// The sheet's place: a visible top-level window the pages are children of.
class HostWindow {
public:
    HostWindow() { m_Wnd.CreateEx(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr); }
    ~HostWindow() {
        if (m_Wnd.GetSafeHwnd()) m_Wnd.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
    }
    CWnd* get() { return &m_Wnd; }

private:
    CWnd m_Wnd;
};

// A click in the middle of a cell (the first one focuses it, a click on the
// focused cell opens its editor or toggles a check cell).
inline void clickCell(CGridCtrl& grid, int row, int col) {
    CRect rect;
    ASSERT_TRUE(grid.GetCellRect(row, col, &rect)) << row << "," << col;
    const LPARAM at = MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y);
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    grid.SendMessage(WM_LBUTTONUP, 0, at);
    drive::pump();
}

inline HWND cellEditor(CGridCtrl& grid) { return drive::findById(grid.GetSafeHwnd(), IDC_INPLACE_CONTROL); }

// Opens the cell's editor (or drop list) as a user does: a click that
// focuses the cell and a second one on the focused cell. Null when none
// opened.
inline HWND openCellEditor(CGridCtrl& grid, int row, int col) {
    grid.SetFocusCell(-1, -1);
    clickCell(grid, row, col);
    clickCell(grid, row, col);
    return cellEditor(grid);
}

// Types `text` into the cell's editor and ends the edit with Enter.
inline void typeIntoCell(CGridCtrl& grid, int row, int col, const wchar_t* text) {
    HWND edit = openCellEditor(grid, row, col);
    ASSERT_NE(edit, nullptr) << "no editor on " << row << "," << col;
    ASSERT_TRUE(drive::type(edit, text));
    drive::pressKey(VK_RETURN);
}

// Chooses option `index` in a drop-list cell.
inline void chooseInCell(CGridCtrl& grid, int row, int col, int index) {
    HWND list = openCellEditor(grid, row, col);
    ASSERT_NE(list, nullptr) << "no drop list on " << row << "," << col;
    ASSERT_TRUE(drive::choose(list, index));
    drive::pump();
}

inline std::vector<std::wstring> messageTexts() {
    std::vector<std::wstring> texts;
    for (const auto& record : kvo::user::messageBoxLog()) texts.push_back(record.text);
    return texts;
}

inline std::wstring str(const CString& s) { return std::wstring(s.GetString()); }

}  // namespace pages_test
