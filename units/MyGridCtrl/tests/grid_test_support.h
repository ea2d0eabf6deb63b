// Shared fixture of the grid tests: a modeless dialog from the test
// program's resources whose grid is bound with DDX_Control, an owner that
// records the end-of-edit notifications, and a click on a cell as the
// mouse makes it. Every test leaves no window and no message behind.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "GridCellCheck.h"
#include "GridCellCombo.h"
#include "GridCtrl.h"
#include "InPlaceEdit.h"
#include "grid_test_ids.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace gridtest {

namespace drive = kvo::user::drive;

// A table as the modules derive one: its own checks of edited texts.
class CTestGrid : public CGridCtrl {
public:
    // Texts the table refuses, and the edits it saw changing a cell.
    CString m_refuse = L"bad";
    std::vector<CString> m_changed;
    std::vector<CString> m_ended;

    BOOL ValidateEdit(int nRow, int nCol, CString& str) override {
        if (!CGridCtrl::ValidateEdit(nRow, nCol, str)) return FALSE;
        if (str == m_refuse) return FALSE;
        str.Trim();  // the table stores what it means, not the blanks around it
        return TRUE;
    }
    void OnCellChanged(int nRow, int nCol, const CString& str) override { m_changed.push_back(str); }
    void OnCellEditEnd(int nRow, int nCol, const CString& str) override { m_ended.push_back(str); }
};

struct EndEdit {
    int row;
    int col;
    CString text;
    LPARAM key;
};

class CTableDlg : public CDialog {
public:
    CTableDlg() : CDialog(IDD_GRID) {}
    CTestGrid m_grid;
    std::vector<EndEdit> m_ends;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_GRID, m_grid); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_grid.SetColumnCount(4);
        m_grid.SetRowCount(5);
        m_grid.SetFixedRowCount(1);
        m_grid.SetFixedColumnCount(1);
        const wchar_t* headers[] = {L"", L"Name", L"Value", L"Use"};
        for (int c = 0; c < 4; ++c) m_grid.SetItemText(0, c, headers[c]);
        for (int r = 1; r < 5; ++r) {
            m_grid.SetItemTextFmt(r, 0, L"%c", L'A' + r - 1);
            m_grid.SetItemTextFmt(r, 1, L"name %d", r);
            m_grid.SetItemTextFmt(r, 2, L"%.2lf", r * 1.5);
        }
        return TRUE;
    }
    void OnGridEndEdit(NMHDR* pNMHDR, LRESULT* pResult) {
        auto* info = reinterpret_cast<GV_DISPINFO*>(pNMHDR);
        m_ends.push_back({info->item.row, info->item.col, info->item.strText, info->item.lParam});
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = kvo::user::windowCount();
        ASSERT_TRUE(dlg_.Create(IDD_GRID));
        dlg_.ShowWindow(SW_SHOW);
        drive::pump();
    }
    void TearDown() override {
        if (dlg_.GetSafeHwnd()) dlg_.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
    }

    CTestGrid& grid() { return dlg_.m_grid; }

    // Press and release the left button in the middle of a cell.
    void clickCell(int row, int col, UINT message = WM_LBUTTONDOWN) {
        CRect rect;
        ASSERT_TRUE(grid().GetCellRect(row, col, &rect));
        const LPARAM at = MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y);
        grid().SendMessage(message, MK_LBUTTON, at);
        if (message == WM_LBUTTONDOWN) grid().SendMessage(WM_LBUTTONUP, 0, at);
        drive::pump();
    }
    HWND editor() { return drive::findById(grid().GetSafeHwnd(), IDC_INPLACE_CONTROL); }

    CTableDlg dlg_;

private:
    std::size_t baseline_ = 0;
};

}  // namespace gridtest
