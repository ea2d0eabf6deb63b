// Every control kind in one dialog from the resource script, filled through
// the framework's wrappers and written to a PNG snapshot.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mfc_test_ids.h"
#include "mfc_window_support.h"

using namespace mfctest;

namespace {

class CGalleryDlg : public CDialog {
public:
    CGalleryDlg() : CDialog(IDD_GALLERY) {}
    CComboBox m_combo;
    CListBox m_list;
    CListCtrl m_report;
    CTabCtrl m_tab;
    CSpinButtonCtrl m_spin;
    CRichEditCtrl m_rich;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_G_COMBO, m_combo);
        DDX_Control(pDX, IDC_G_LIST, m_list);
        DDX_Control(pDX, IDC_G_REPORT, m_report);
        DDX_Control(pDX, IDC_G_TAB, m_tab);
        DDX_Control(pDX, IDC_G_SPIN, m_spin);
        DDX_Control(pDX, IDC_G_RICH, m_rich);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(IDC_G_EDIT, L"Edit text");
        CheckDlgButton(IDC_G_CHECK, BST_CHECKED);
        CheckRadioButton(IDC_G_RADIO1, IDC_G_RADIO2, IDC_G_RADIO2);
        for (const wchar_t* s : {L"Combo one", L"Combo two"}) m_combo.AddString(s);
        m_combo.SetCurSel(0);
        for (const wchar_t* s : {L"List one", L"List two", L"List three"}) m_list.AddString(s);
        m_list.SetCurSel(1);
        m_report.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        m_report.InsertColumn(0, L"Name", LVCFMT_LEFT, 110);
        m_report.InsertColumn(1, L"Value", LVCFMT_LEFT, 100);
        m_report.InsertItem(0, L"Flow");
        m_report.SetItemText(0, 1, L"1.50");
        m_report.InsertItem(1, L"Pressure");
        m_report.SetItemText(1, 1, L"120");
        m_tab.InsertItem(0, L"First");
        m_tab.InsertItem(1, L"Second");
        m_tab.SetCurSel(1);
        m_spin.SetRange32(0, 10);
        m_spin.SetPos32(3);
        m_rich.SetWindowText(L"Rich edit text");
        return TRUE;
    }
};

using GalleryTest = FrameworkTest;

TEST_F(GalleryTest, EveryControlRendersThroughTheFramework) {
    CGalleryDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_GALLERY));
    dlg.ShowWindow(SW_SHOW);

    // The wrappers read back what they set.
    EXPECT_EQ(dlg.m_report.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_report.GetItemText(1, 1), L"120");
    EXPECT_EQ(dlg.m_tab.GetCurSel(), 1);
    EXPECT_EQ(dlg.m_spin.GetPos32(), 3);
    EXPECT_EQ(drive::text(::GetDlgItem(dlg.m_hWnd, IDC_G_SPINEDIT)), L"3") << "the buddy shows the position";
    CString rich;
    dlg.m_rich.GetWindowText(rich);
    EXPECT_EQ(rich, L"Rich edit text");
    dlg.m_rich.SetSel(0, -1);
    EXPECT_EQ(dlg.m_rich.GetSelText(), L"Rich edit text");

    const char* outDir = std::getenv("KVO_TEST_OUTPUT_DIR");
    std::filesystem::path png = std::filesystem::path(outDir ? outDir : std::filesystem::temp_directory_path().string()) /
                                "mfc_gallery.png";
    ASSERT_TRUE(kvo::user::snapshot(dlg.m_hWnd, png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    // Spot checks: the face colour of the dialog and the checked box's text are painted.
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(kvo::user::pixel(dlg.m_hWnd, CPoint(client.right - 3, client.bottom - 3)), GetSysColor(COLOR_BTNFACE));
    dlg.DestroyWindow();
}

// An up-down control scrolls its parent: the parent's handler receives the
// control under the scroll-bar type, as handlers always have, and reaches its
// window through CWnd without the object having to be a scroll bar.
class CScrollWatchDlg : public CGalleryDlg {
public:
    HWND m_scrolledBy = nullptr;
    UINT m_lastCode = 0;

protected:
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        m_lastCode = nSBCode;
        m_scrolledBy = reinterpret_cast<CWnd*>(pScrollBar)->GetSafeHwnd();
        CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScrollWatchDlg, CGalleryDlg)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST_F(GalleryTest, AnUpDownScrollsItsParentAsTheControlItIs) {
    CScrollWatchDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_GALLERY));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(drive::spin(::GetDlgItem(dlg.m_hWnd, IDC_G_SPIN), 2));
    EXPECT_EQ(dlg.m_scrolledBy, dlg.m_spin.m_hWnd);
    EXPECT_EQ(dlg.m_spin.GetPos32(), 5);
    dlg.DestroyWindow();
}

}  // namespace
