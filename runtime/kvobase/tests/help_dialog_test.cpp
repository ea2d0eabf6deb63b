// The help dialog and the help page driven as a person would: F1 over
// controls, the Help button, tooltips, Enter on buttons, and a page that
// is walked read-only, activated and deactivated.
#include <gtest/gtest.h>

#include <afxwin.h>

#include "HelpComPage.h"
#include "HelpDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/resource.h"

namespace {

namespace drive = kvo::user::drive;
using kvo::base::HelpCapture;
using kvo::res::DialogControl;
using kvo::res::DialogTemplate;

// kCheck, kLabel and kNoHelp have no entry in kHelpIDs; kNoHelp stands for such controls in the
// tests below.
enum : int { kEdit = 1500, kCombo = 1501, kButton = 1502, kCheck = 1503, kLabel = 1504, kNoHelp = 1505 };
constexpr UINT kTemplate = 2605;

// Builds one template entry. A combo box gets a height of 60 because that height includes its
// dropped list; other classes get 12. WS_TABSTOP is added whatever the class, so the label carries
// it too.
DialogControl control(const wchar_t* cls, int id, DWORD style, short y, const wchar_t* text = L"") {
    DialogControl c;
    c.className = cls;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    c.x = 5;
    c.y = y;
    c.cx = 80;
    c.cy = std::wstring(cls) == L"COMBOBOX" ? 60 : 12;
    c.text = text;
    return c;
}

// The same six controls serve a popup dialog and a child page; the style passed in decides which.
// DS_SETFONT makes the font size and face part of the template.
DialogTemplate pageTemplate(DWORD style) {
    DialogTemplate t;
    t.style = style | DS_SETFONT;
    t.cx = 140;
    t.cy = 120;
    t.caption = L"Detector Setup";
    t.fontSize = 8;
    t.fontFace = L"MS Shell Dlg";
    t.controls = {
        control(L"EDIT", kEdit, WS_BORDER, 5),
        control(L"COMBOBOX", kCombo, CBS_DROPDOWNLIST, 20),
        control(L"BUTTON", kButton, BS_PUSHBUTTON, 40, L"Test"),
        control(L"BUTTON", kCheck, BS_AUTOCHECKBOX, 55, L"Enable"),
        control(L"STATIC", kLabel, SS_LEFT, 70, L"Port :"),
        control(L"BUTTON", kNoHelp, BS_PUSHBUTTON, 85, L"Other"),
    };
    return t;
}

// A dialog the pages live in, shown so that its children count as visible.
DialogTemplate hostTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.cx = 200;
    t.cy = 150;
    return t;
}

// Help strings come from the resources of the chain; the test program has
// none, so the tables name ids that resolve to nothing and the popup
// carries the id alone. What matters here is which id is asked for.
const DWORD kHelpIDs[] = {kEdit, 1203, kCombo, 1205, kButton, 1206, 0, 0};

// Dialog with a help table, a tooltip text for kButton alone and an exchange that refuses the name
// "bad". Other controls leave the tooltip text untouched, which leads to the resource lookup.
class CSetupDlg : public CHelpDlg {
public:
    CSetupDlg() : CHelpDlg(kTemplate) { SetHelpIDs(kHelpIDs); }
    void GetToolTipText(UINT id, CString& text) override {
        if (id == kButton) text = L"Tries to read the device identification.";
    }
    CString m_name;
    int m_flag = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kEdit, m_name);
        DDX_Check(pDX, kCheck, m_flag);
        // Fail throws, so nothing after it in the exchange would run. DDX_Text has already filled
        // m_name by this point.
        if (pDX->m_bSaveAndValidate && m_name == L"bad") pDX->Fail();
    }
};

// Page that counts how often its controls are loaded and saved, so that the tests can tell a
// reload or a save from a mere activation. An empty name is refused on saving.
class CSetupPage : public CHelpComPage {
public:
    // 2301 is the page's own help id and differs from the template id. No help table is passed, so
    // a test that needs one calls SetHelpIDs.
    CSetupPage() : CHelpComPage(kTemplate, 2301, nullptr) {}
    int m_loads = 0;
    int m_saves = 0;
    CString m_name;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kEdit, m_name);
        (pDX->m_bSaveAndValidate ? m_saves : m_loads)++;
        // The counter is raised before this check, so a refused save counts as well.
        if (pDX->m_bSaveAndValidate && m_name.IsEmpty()) pDX->Fail();
    }
};

// Records help requests for each test and demands that the test destroys the windows it has
// created. A dialog left open shows up as a window count above the baseline.
class HelpDialogTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = kvo::user::windowCount(); }
    void TearDown() override {
        // Pending messages are handled and temporary CWnd wrappers dropped before the windows are
        // counted.
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
    }
    // Builds the record that WM_HELP carries for F1 on a control, with the id read back from the
    // window itself.
    static HELPINFO helpFor(HWND control) {
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = GetDlgCtrlID(control);
        info.hItemHandle = control;
        return info;
    }

    // Requests add up until clear() is called, so a test that expects exactly one has to empty it
    // between steps.
    HelpCapture help_;
    std::size_t baseline_ = 0;
};

TEST_F(HelpDialogTest, HelpMessagesFollowTheTable) {
    CSetupDlg dlg;
    DialogTemplate t = pageTemplate(WS_POPUP | WS_CAPTION);
    // CreateIndirect makes a modeless dialog and returns at once, so the test can send messages to
    // it and must destroy it itself.
    ASSERT_TRUE(dlg.CreateIndirect(&t));

    struct Case {
        int control;
        UINT command;
        DWORD_PTR context;
    };
    // Controls in the table give their popup; the rest open the dialog's topic.
    const Case cases[] = {
        {kEdit, kvo::base::kHelpContextPopup, 1203},
        {kCombo, kvo::base::kHelpContextPopup, 1205},
        {kButton, kvo::base::kHelpContextPopup, 1206},
        {kNoHelp, kvo::base::kHelpContext, HID_BASE_RESOURCE + kTemplate},
    };
    for (const Case& c : cases) {
        help_.clear();
        HWND item = ::GetDlgItem(dlg.m_hWnd, c.control);
        HELPINFO info = helpFor(item);
        // SendMessage returns after the dialog has handled the message, so the request can be read
        // without pumping.
        dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        auto requests = help_.requests();
        ASSERT_EQ(requests.size(), 1u) << c.control;
        EXPECT_EQ(requests[0].command, c.command) << c.control;
        EXPECT_EQ(requests[0].context, c.context) << c.control;
    }

    // The Help button asks for the topic; a dialog without help asks nothing.
    help_.clear();
    // The template has no Help button; the command alone, without a control handle, is enough to
    // reach the handler.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
    ASSERT_EQ(help_.requests().size(), 1u);
    EXPECT_EQ(help_.requests()[0].window, dlg.m_hWnd);
    dlg.DestroyWindow();
}

TEST_F(HelpDialogTest, RoutinesRefuseWhatTheyCannotUse) {
    HELPINFO info{};
    info.iCtrlId = -1;
    EXPECT_FALSE(KvoHandleHelpMessage(&info, kHelpIDs, 0)) << "windows without an id";
    info.iCtrlId = kEdit;
    EXPECT_FALSE(KvoHandleHelpMessage(&info, nullptr, 0));
    EXPECT_FALSE(KvoHandleHelpMessage(nullptr, kHelpIDs, 0));
    // An id missing from the table, with 0 as the last argument, opens nothing. The check below
    // covers all four refused calls at once.
    info.iCtrlId = 4711;
    EXPECT_FALSE(KvoHandleHelpMessage(&info, kHelpIDs, 0));
    EXPECT_TRUE(help_.requests().empty());

    EXPECT_EQ(KvoFindHelpID(kHelpIDs, kCombo), 1205u);
    EXPECT_EQ(KvoFindHelpID(kHelpIDs, 0), 0u) << "0 closes the table; it is no control";
    const DWORD empty[] = {0, 0};
    EXPECT_EQ(KvoFindHelpID(empty, kEdit), 0u);

    NMHDR other{};
    other.code = static_cast<UINT>(NM_CLICK);
    // Set to 7 so that an output left alone can be told from one written with 0.
    UINT id = 7;
    UINT extra = 7;
    EXPECT_FALSE(KvoNotifyQueryHelp(&other, &id, &extra));
    EXPECT_EQ(id, 7u);
    // Text and control id are both usable here; the notification code alone causes the refusal.
    EXPECT_FALSE(KvoNotifyShowHelp(&other, 1, kEdit, CString(L"x"), kHelpIDs, 0));
}

TEST_F(HelpDialogTest, TooltipsTakeTheDialogsTextFirst) {
    CSetupDlg dlg;
    DialogTemplate t = pageTemplate(WS_POPUP | WS_CAPTION);
    ASSERT_TRUE(dlg.CreateIndirect(&t));
    HWND button = ::GetDlgItem(dlg.m_hWnd, kButton);

    // Tool given as a window: the control's id is looked up from it.
    NMTTDISPINFOW wide{};
    wide.hdr.code = TTN_NEEDTEXTW;
    wide.hdr.idFrom = reinterpret_cast<UINT_PTR>(button);
    wide.uFlags = TTF_IDISHWND;
    UINT id = 0;
    UINT extra = 0;
    ASSERT_TRUE(KvoNotifyQueryHelp(&wide.hdr, &id, &extra));
    EXPECT_EQ(id, static_cast<UINT>(kButton));
    // The extra value tells the two text forms apart, 1 for the wide record here and 0 for the
    // ANSI one below, and is handed on to KvoNotifyShowHelp.
    EXPECT_EQ(extra, 1u);

    LRESULT handled = dlg.SendMessage(WM_NOTIFY, kButton, reinterpret_cast<LPARAM>(&wide));
    EXPECT_EQ(handled, 1);
    ASSERT_NE(wide.lpszText, nullptr);
    EXPECT_STREQ(wide.lpszText, L"Tries to read the device identification.");

    // ANSI form, and a text too long for the record's own buffer.
    NMTTDISPINFOA narrow{};
    narrow.hdr.code = TTN_NEEDTEXTA;
    narrow.hdr.idFrom = kEdit;
    ASSERT_TRUE(KvoNotifyQueryHelp(&narrow.hdr, &id, &extra));
    EXPECT_EQ(id, static_cast<UINT>(kEdit));
    EXPECT_EQ(extra, 0u);
    // The record's own szText holds 80 characters, so lpszText has to lead to other storage for
    // all 200 to arrive.
    CString longText(L'x', 200);
    ASSERT_TRUE(KvoNotifyShowHelp(&narrow.hdr, extra, id, longText, kHelpIDs, 0));
    EXPECT_EQ(std::string(narrow.lpszText), std::string(200, 'x'));

    // No text of the dialog's and none in the resources: not handled.
    NMTTDISPINFOW none{};
    none.hdr.code = TTN_NEEDTEXTW;
    none.hdr.idFrom = kNoHelp;
    // kNoHelp gets no text from GetToolTipText, so the result 0 tells the sender that nobody
    // answered.
    EXPECT_EQ(dlg.SendMessage(WM_NOTIFY, kNoHelp, reinterpret_cast<LPARAM>(&none)), 0);
    dlg.DestroyWindow();
}

TEST_F(HelpDialogTest, EnterClicksOnlyEnabledVisiblePushButtons) {
    CSetupDlg dlg;
    DialogTemplate t = pageTemplate(WS_POPUP | WS_CAPTION);
    ASSERT_TRUE(dlg.CreateIndirect(&t));
    // IsWindowVisible is false for a child of a hidden window, whatever the child's own style, so
    // the dialog is shown before the button is tested.
    dlg.ShowWindow(SW_SHOW);
    HWND button = ::GetDlgItem(dlg.m_hWnd, kButton);
    EXPECT_TRUE(KvoIsButtonWindow(button));
    EXPECT_FALSE(KvoIsButtonWindow(::GetDlgItem(dlg.m_hWnd, kCheck))) << "a check box is no push button";
    EXPECT_FALSE(KvoIsButtonWindow(::GetDlgItem(dlg.m_hWnd, kEdit)));
    EXPECT_FALSE(KvoIsButtonWindow(nullptr));
    ::EnableWindow(button, FALSE);
    EXPECT_FALSE(KvoIsButtonWindow(button));
    ::EnableWindow(button, TRUE);
    ::ShowWindow(button, SW_HIDE);
    // The button is enabled again by now, so hiding alone must cause the refusal.
    EXPECT_FALSE(KvoIsButtonWindow(button));
    dlg.DestroyWindow();
    // The variable still holds the old handle value, which no longer names a window.
    EXPECT_FALSE(KvoIsButtonWindow(button)) << "a destroyed window";
}

TEST_F(HelpDialogTest, PageWalksActivationAndReadOnly) {
    CDialog hostDlg;
    DialogTemplate host = hostTemplate();
    ASSERT_TRUE(hostDlg.CreateIndirect(&host));
    hostDlg.ShowWindow(SW_SHOW);

    CSetupPage page;
    EXPECT_FALSE(page.IsReadOnly());
    // Activation fails without a window, while leaving succeeds, so a page that was never created
    // cannot block a change of page.
    EXPECT_FALSE(page.OnSetActive()) << "no window yet";
    EXPECT_TRUE(page.OnKillActive()) << "nothing to validate without a window";
    DialogTemplate t = pageTemplate(WS_CHILD | DS_CONTROL);
    ASSERT_TRUE(page.CreateIndirect(&t, &hostDlg));
    EXPECT_EQ(page.GetCaption(), CString(L"Detector Setup"));
    // CreateIndirect runs OnInitDialog before it returns, hence one load already.
    EXPECT_EQ(page.m_loads, 1) << "OnInitDialog loads the controls";

    // First activation: shown, not reloaded. Later ones reload.
    EXPECT_TRUE(page.OnSetActive());
    EXPECT_TRUE(drive::isVisible(page.m_hWnd));
    EXPECT_EQ(page.m_loads, 1);

    // Leaving an editable page validates: an empty name keeps it.
    kvo::user::drive::Script script;
    // The answer is queued ahead of the call because the message box runs its own modal loop, and
    // the test could not reply from outside it.
    script.answer(IDOK);  // the validation message
    EXPECT_FALSE(page.OnKillActive());
    drive::type(::GetDlgItem(page.m_hWnd, kEdit), L"Channel A");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.m_name, CString(L"Channel A"));
    // The member changes while the edit still shows "Channel A". The next activation loads from
    // the member, which takes m_loads from 1 to 2 and puts "Changed" in the edit.
    page.m_name = L"Changed";
    EXPECT_TRUE(page.OnSetActive());
    EXPECT_EQ(page.m_loads, 2);
    EXPECT_EQ(drive::text(::GetDlgItem(page.m_hWnd, kEdit)), L"Changed");

    // Read-only: left without validation even while the edit is empty.
    page.SetReadOnly(true);
    EXPECT_TRUE(page.m_bReadOnly);
    // The same empty name kept the page active above, so success now shows that read-only skips
    // the save. No answer is scripted for this step either.
    drive::type(::GetDlgItem(page.m_hWnd, kEdit), L"");
    const int saves = page.m_saves;
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.m_saves, saves) << "a read-only page is not saved";
    page.SetReadOnly(false);
    EXPECT_FALSE(page.IsReadOnly());

    // The page goes first; destroying the host would take its child windows along.
    page.DestroyWindow();
    hostDlg.DestroyWindow();
}

TEST_F(HelpDialogTest, F1InsideThePageAsksForTheFocusedControl) {
    CDialog hostDlg;
    DialogTemplate host = hostTemplate();
    ASSERT_TRUE(hostDlg.CreateIndirect(&host));
    hostDlg.ShowWindow(SW_SHOW);

    CSetupPage page;
    // The constructor gave the base no table, so the combo box gets its 1205 entry from here.
    page.SetHelpIDs(kHelpIDs);
    DialogTemplate t = pageTemplate(WS_CHILD | WS_VISIBLE | DS_CONTROL);
    ASSERT_TRUE(page.CreateIndirect(&t, &hostDlg));
    HWND combo = ::GetDlgItem(page.m_hWnd, kCombo);
    ::SetFocus(combo);

    // The key message is built by hand and passed straight to the page, since no message loop runs
    // in this test. TRUE means the page has consumed it.
    MSG f1{};
    f1.hwnd = combo;
    f1.message = WM_KEYDOWN;
    f1.wParam = VK_F1;
    EXPECT_TRUE(page.PreTranslateMessage(&f1));
    auto requests = help_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].context, 1205u);
    // The request names the focused control, not the page around it.
    EXPECT_EQ(requests[0].window, combo);

    // F1 from outside the page is not the page's.
    MSG outside = f1;
    outside.hwnd = hostDlg.m_hWnd;
    page.PreTranslateMessage(&outside);
    // The count stays at 1, so the key sent to the host has added no request.
    EXPECT_EQ(help_.requests().size(), 1u);

    // The page's own topic is its help context.
    help_.clear();
    page.SendMessage(WM_COMMANDHELP, 0, 0);
    ASSERT_EQ(help_.requests().size(), 1u);
    // The topic is built from the 2301 given to the constructor, not from template 2605, which
    // CSetupDlg falls back on in the first test.
    EXPECT_EQ(help_.requests()[0].context, HID_BASE_RESOURCE + 2301);

    page.DestroyWindow();
    hostDlg.DestroyWindow();
}

}  // namespace
