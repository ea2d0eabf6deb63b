// The runtime's dialog bases driven through modal runs as the station runs
// them: configuration dialogs over a fake module's device (OK keeps the
// edit, Cancel restores), the about box, the status display, and the
// texts and configuration a method carries.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <filesystem>

#include "InfoTexts.h"
#include "SDKDialogs.h"
#include "StatusDisplay.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/resource.h"
#include "../resources/kvosdk_resource.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

namespace drive = kvo::user::drive;
namespace fs = std::filesystem;

// Module dialogs are made of the help dialog and the runtime's part; these
// use the runtime's about template, whose OK button is all they need.
class CTestRWDlg : public CHelpDlg, public CRWConfigDlg {
public:
    // The window side takes the template and the configuration side takes the device, so a null
    // device still gives a constructible dialog whose configuration pointers are null.
    explicit CTestRWDlg(CDevice* device) : CHelpDlg(IDD_SDK_ABOUT), CRWConfigDlg(device) {}
    // The call names its base because an unqualified DoModal would call this override again
    // without end.
    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }

protected:
    void OnOK() override {
        // The dialog closes only after ConfirmConfig has brought the kept copy up to the edited
        // configuration. When it returns false, as it does without a device, the base OnOK is not
        // reached and the dialog stays open.
        if (ConfirmConfig()) CHelpDlg::OnOK();
    }
    void OnCancel() override {
        // The kept copy is written back to the device's configuration before the window closes. A
        // failed restore leaves the dialog open, so a cancel that undid nothing cannot pass for
        // one that did.
        if (RestoreConfig()) CHelpDlg::OnCancel();
    }
};

// The read-only counterpart has nothing to confirm or restore, so OK and Cancel keep their
// inherited handling. Its work is to put the values held by the configuration base into the
// window's items when the window is created.
class CTestRODlg : public CHelpDlg, public CROConfigDlg {
public:
    explicit CTestRODlg(CDevice* device) : CHelpDlg(IDD_SDK_ABOUT), CROConfigDlg(device) {}
    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override {
        // The base runs first, then the texts are set, so they overwrite what the template put
        // into the caption and the two items.
        CHelpDlg::OnInitDialog();
        SetWindowText(GetTitle());
        // The cast yields null for a missing configuration or one of another class, and the item
        // then keeps the template's text.
        if (auto* config = dynamic_cast<FakeROConfig*>(m_pConfig)) SetDlgItemText(IDC_SDK_ABOUT_MODEL, config->m_strSerial);
        SetDlgItemText(IDC_SDK_ABOUT_DRIVER, GetConnectionText());
        // TRUE leaves the choice of the first focused control to the dialog manager.
        return TRUE;
    }
};

class DialogBasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The count is taken before the device is added, so windows that the device or a test
        // creates and leaves open show up as a difference in TearDown.
        baseline_ = kvo::user::windowCount();
        device_ = module_.addDevice(1);
        ASSERT_NE(device_, nullptr);
        ASSERT_NE(device_->GetFakeConfig(), nullptr);
    }
    void TearDown() override {
        // Messages still queued are handled before the count, so a window whose closing is pending
        // is not reported as left behind. The temporary CWnd wrappers are dropped as well.
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
    }

    FakeModule module_{"dialogs"};
    // Borrowed from module_; the fixture does not delete it.
    FakeDevice* device_ = nullptr;
    std::size_t baseline_ = 0;
};

// Each round compares three things after the modal run: the dialog's result, the device's
// configuration and the kept copy. The last two agree in both rounds, since OK carries the edit
// into the copy and Cancel carries the copy back into the device.
TEST_F(DialogBasesTest, SetupDialogKeepsConfirmedEditsAndUndoesCancelledOnes) {
    AFX_MANAGE_STATE(&module_.state);
    FakeRWConfig* config = device_->GetFakeConfig();

    struct Case {
        const char* name;
        UINT button;
        INT_PTR result;
        const wchar_t* deviceAfter;
    };
    const Case cases[] = {
        {"ok", IDOK, 1, L"edited"},
        {"cancel", IDCANCEL, IDCANCEL, L"before"},
    };
    for (const Case& c : cases) {
        // Both values are reset before the dialog is constructed, because its constructor takes
        // the kept copy. Without the reset the cancel round would start from the "edited" and 5
        // that the OK round left, and a restore could not be told from an edit.
        config->m_strTitle = L"before";
        config->m_nDetectors = 2;
        CTestRWDlg dlg(device_);
        auto* kept = dynamic_cast<FakeRWConfig*>(dlg.GetRWOriginalConfig());
        ASSERT_NE(kept, nullptr) << "the kept copy has the module's class";
        EXPECT_EQ(kept->m_strTitle, CString(L"before"));
        EXPECT_EQ(dlg.GetRWConfig(), config) << "the dialog edits the device's own configuration";

        // The script has to be in place before DoModal, which does not return until the callback
        // has closed the window.
        drive::Script script;
        script.dialog([&](HWND hwnd) {
            // The user's edits land in the device's configuration at once.
            config->m_strTitle = L"edited";
            config->m_nDetectors = 5;
            ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_TRUE(script.finished()) << c.name;
        EXPECT_EQ(config->m_strTitle, CString(c.deviceAfter)) << c.name;
        // The edit sets 5 over the starting 2, so OK must leave 5 and Cancel must bring back 2.
        EXPECT_EQ(config->m_nDetectors, c.button == IDOK ? 5 : 2) << c.name;
        EXPECT_EQ(kept->m_strTitle, CString(c.deviceAfter)) << c.name;
    }
}

TEST_F(DialogBasesTest, SetupDialogWithoutConfigurationStaysOpen) {
    AFX_MANAGE_STATE(&module_.state);
    // The two calls below are expected to report failed assertions; the capture collects them so
    // that they can be counted here.
    kvo::base::AssertCapture asserts;
    CTestRWDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetRWConfig(), nullptr);
    EXPECT_EQ(dlg.GetRWOriginalConfig(), nullptr);
    EXPECT_FALSE(dlg.ConfirmConfig());
    EXPECT_FALSE(dlg.RestoreConfig());
    // One report comes from ConfirmConfig and one from RestoreConfig, which makes two; the getters
    // above return null without reporting.
    auto reports = asserts.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"GetRWConfig() && GetRWOriginalConfig()");
}

TEST_F(DialogBasesTest, HardwareDialogShowsItsOwnCopyAndTheConnection) {
    AFX_MANAGE_STATE(&module_.state);
    device_->GetFakeConfig()->m_Tcp.SetAddress(127, 0, 0, 31, 10001);
    CTestRODlg dlg(device_);
    auto* copy = dynamic_cast<FakeROConfig*>(dlg.m_pConfig);
    ASSERT_NE(copy, nullptr) << "made by the module's factory";
    copy->m_strSerial = L"SN-4711";
    // GetTitle hands out a reference to the stored title, so it can be assigned before the window
    // exists and OnInitDialog picks it up.
    dlg.GetTitle() = L"Hardware Configuration";
    EXPECT_EQ(dlg.GetConnectionText(), CString(L"TCP 127.0.0.31:10001"));
    // A text set explicitly replaces the one derived from the device's TCP address, and it is this
    // one the window must show.
    dlg.SetConnectionText(L"COM3");
    EXPECT_EQ(dlg.GetConnectionText(), CString(L"COM3"));

    drive::Script script;
    std::wstring caption, serial, connection;
    // The texts are copied out while the window is alive, since its items are gone once DoModal
    // returns.
    script.dialog([&](HWND hwnd) {
        caption = drive::text(hwnd);
        serial = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_MODEL));
        connection = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_DRIVER));
        drive::click(::GetDlgItem(hwnd, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(caption, L"Hardware Configuration");
    EXPECT_EQ(serial, L"SN-4711");
    EXPECT_EQ(connection, L"COM3");

    CTestRODlg alone(nullptr);
    EXPECT_TRUE(alone.GetConnectionText().IsEmpty()) << "no device, no connection";
}

class CTestAbout : public CAboutDlg {
public:
    CTestAbout() : CAboutDlg(606) {}
    LPCTSTR GetWebAddress() override { return L"www.example.test"; }
    // The target differs from the displayed address, so the test can tell the link's own text from
    // its tooltip.
    LPCTSTR GetLinkTarget() override { return L"https://www.example.test/"; }
    LPCTSTR GetDriverText() override { return L"Sdk - App Driver"; }
    LPCTSTR GetModelText() override { return L"Tavra"; }
    LPCTSTR GetExtraText() override { return L""; }
};

TEST_F(DialogBasesTest, AboutBoxShowsTheModulesTexts) {
    AFX_MANAGE_STATE(&module_.state);
    CTestAbout about;
    const fs::path png = fs::temp_directory_path() / "kvo-sdk-about.png";
    std::wstring caption, model, driver, build, link, tip;
    drive::Script script;
    script.dialog([&](HWND hwnd) {
        caption = drive::text(hwnd);
        model = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_MODEL));
        driver = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_DRIVER));
        build = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_BUILD));
        link = drive::text(::GetDlgItem(hwnd, IDC_SDK_ABOUT_LINK));
        // The tooltip text is requested directly with the notification a tooltip control would
        // send, so no mouse has to hover over the link. The returned pointer is tested before use
        // and its text copied at once.
        NMTTDISPINFOW request{};
        request.hdr.code = TTN_NEEDTEXTW;
        request.hdr.idFrom = IDC_SDK_ABOUT_LINK;
        if (::SendMessageW(hwnd, WM_NOTIFY, IDC_SDK_ABOUT_LINK, reinterpret_cast<LPARAM>(&request)) && request.lpszText)
            tip = request.lpszText;
        kvo::user::snapshot(hwnd, png);
        drive::click(::GetDlgItem(hwnd, IDOK));
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(caption, L"About Tavra");
    EXPECT_EQ(model, L"Tavra");
    EXPECT_EQ(driver, L"Sdk - App Driver");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 7 characters long, and a size above 7 means that some build text follows it.
    EXPECT_EQ(build.rfind(L"Build: ", 0), 0u) << "the runtime's build text by default";
    EXPECT_GT(build.size(), 7u);
    EXPECT_EQ(link, L"www.example.test");
    EXPECT_EQ(tip, L"https://www.example.test/");
    EXPECT_STREQ(about.GetNoticeText(), L"");
    EXPECT_TRUE(fs::exists(png));
    fs::remove(png);
}

class CTestState : public FakeState {
public:
    // Either pointer may be null. The severity and code are filled in even when the result is
    // false, so a caller has to go by the return value.
    bool GetError(long* severity, long* code) override {
        if (severity) *severity = 12;
        if (code) *code = 1043;
        return m_bError;
    }
    void GetStateText(CString& text) override { text = m_strText; }
    bool IsBusy() override { return m_bBusy; }
    bool IsReady() override { return m_bReady; }
    bool m_bError = false, m_bBusy = false, m_bReady = false;
    CString m_strText;
};

TEST_F(DialogBasesTest, StatusDisplayShowsStatesAndMessages) {
    AFX_MANAGE_STATE(&module_.state);
    kvo::res::DialogTemplate t;
    // DS_SETFONT is what makes the font size and face below part of the template.
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 30;
    t.fontSize = 8;
    t.fontFace = L"MS Shell Dlg";
    kvo::res::DialogControl item;
    item.className = L"STATIC";
    // SubclassDlgItem finds the control by this id, so the two must match.
    item.id = IDC_SDK_STATUS;
    item.style = WS_CHILD | WS_VISIBLE | SS_SUNKEN;
    item.x = 5;
    item.y = 5;
    item.cx = 190;
    item.cy = 14;
    t.controls = {item};
    CDialog host;
    ASSERT_TRUE(host.CreateIndirect(&t));

    CStatusDisplay status;
    status.SetCaption(L"Tavra Status: ");  // before the window: kept
    ASSERT_TRUE(status.SubclassDlgItem(IDC_SDK_STATUS, &host));
    status.ShowState(nullptr);
    EXPECT_EQ(drive::text(status.m_hWnd), L"Tavra Status: Not Connected");
    EXPECT_EQ(status.GetLook(), CStatusDisplay::LOOK_NONE);

    CTestState state;
    struct Case {
        bool error, busy, ready;
        const wchar_t* text;
        CStatusDisplay::Look look;
    };
    // The rows fix the precedence of the flags: error wins over busy, and busy over ready. With
    // busy and ready both set the look is LOOK_BUSY, with all three set it is LOOK_ERROR, and with
    // none set LOOK_NONE. The text comes from the state object, not from the flags.
    const Case cases[] = {
        {false, false, true, L"Ready", CStatusDisplay::LOOK_READY},
        {false, true, true, L"Busy", CStatusDisplay::LOOK_BUSY},
        {true, true, true, L"Error", CStatusDisplay::LOOK_ERROR},
        {false, false, false, L"Not Ready", CStatusDisplay::LOOK_NONE},
    };
    for (const Case& c : cases) {
        state.m_bError = c.error;
        state.m_bBusy = c.busy;
        state.m_bReady = c.ready;
        state.m_strText = c.text;
        status.ShowState(&state);
        EXPECT_EQ(drive::text(status.m_hWnd), std::wstring(L"Tavra Status: ") + c.text);
        EXPECT_EQ(status.GetLook(), c.look) << c.text;
    }

    // Messages: a runtime text by id, an unknown id by its number.
    status.ShowMessage(IDS_SDK_STATE_BUSY, CStatusDisplay::MESSAGE_WARNING);
    EXPECT_EQ(drive::text(status.m_hWnd), L"Tavra Status: Busy");
    EXPECT_EQ(status.GetLook(), CStatusDisplay::LOOK_WARNING);
    status.ShowMessage(4711, CStatusDisplay::MESSAGE_ERROR);
    EXPECT_EQ(drive::text(status.m_hWnd), L"Tavra Status: Message 4711");
    EXPECT_EQ(status.GetLook(), CStatusDisplay::LOOK_ERROR);
    EXPECT_NE(CStatusDisplay::GetLookColor(CStatusDisplay::LOOK_ERROR),
              CStatusDisplay::GetLookColor(CStatusDisplay::LOOK_READY));
    const fs::path png = fs::temp_directory_path() / "kvo-sdk-status.png";
    EXPECT_TRUE(kvo::user::snapshot(host.m_hWnd, png));
    fs::remove(png);

    // The control is detached while its window still exists, then the host is destroyed. The host
    // is modeless, so nothing else closes it before TearDown counts the windows.
    status.UnsubclassWindow();
    host.DestroyWindow();
}

TEST(MethodCarriedTexts, InfoTextsRoundTripAndReplace) {
    CKeyNode tree(L"Method");
    CInfoTextMap texts;
    EXPECT_FALSE(ReadInfoTexts(&tree, texts)) << "a tree without texts";
    EXPECT_FALSE(WriteInfoTexts(nullptr, texts, 0));

    texts.SetAt(10000, L"Tavra");
    texts.SetAt(10001, L"");
    texts.SetAt(10019, L"SN 12");
    // Three texts go in and the flag drops the empty one, 10001, so two are expected back.
    ASSERT_TRUE(WriteInfoTexts(&tree, texts, KVO_INFOTEXTS_SKIP_EMPTY));
    CInfoTextMap read;
    read.SetAt(5, L"stale");
    ASSERT_TRUE(ReadInfoTexts(&tree, read));
    EXPECT_EQ(read.GetCount(), 2) << "the empty text was left out, the stale one replaced";
    CString text;
    EXPECT_TRUE(read.Lookup(10019, text));
    EXPECT_EQ(text, CString(L"SN 12"));

    // A second write replaces the first: texts removed since are gone.
    CInfoTextMap fewer;
    // Only 10000 is written this time. If the write merged instead of replacing, 10019 would
    // survive and the count would be 2.
    fewer.SetAt(10000, L"Qor");
    ASSERT_TRUE(WriteInfoTexts(&tree, fewer, 0));
    ASSERT_TRUE(ReadInfoTexts(&tree, read));
    EXPECT_EQ(read.GetCount(), 1);
    EXPECT_TRUE(read.Lookup(10000, text));
    EXPECT_EQ(text, CString(L"Qor"));
}

TEST(MethodCarriedTexts, StoredConfigurationRoundTrip) {
    CKeyNode tree(L"Method");
    FakeRWConfig rw;
    rw.m_strTitle = L"stored";
    rw.m_nDetectors = 3;
    FakeROConfig ro;
    ro.m_strSerial = L"SN-9";
    ASSERT_TRUE(WriteStoredConfig(&tree, 2, true, &rw, &ro));

    // The starting values differ from the stored 2 and true, so a read that left them alone would
    // be noticed.
    int index = -1;
    bool flag = false;
    FakeRWConfig rwRead;
    FakeROConfig roRead;
    ASSERT_TRUE(ReadStoredConfig(&tree, index, flag, &rwRead, &roRead));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(flag);
    EXPECT_EQ(rwRead.m_strTitle, CString(L"stored"));
    EXPECT_EQ(rwRead.m_nDetectors, 3);
    EXPECT_EQ(roRead.m_strSerial, CString(L"SN-9"));

    // Written without the read-only part: asking for it fails, the rest is read.
    ASSERT_TRUE(WriteStoredConfig(&tree, 4, false, &rw, nullptr));
    // The result is false because of the missing part alone: index and flag already hold the new 4
    // and false. A caller therefore cannot take false to mean that its variables are untouched.
    EXPECT_FALSE(ReadStoredConfig(&tree, index, flag, &rwRead, &roRead));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(flag);
    // A null pointer means the read-only part is not asked for, so the same tree now reads
    // successfully.
    EXPECT_TRUE(ReadStoredConfig(&tree, index, flag, &rwRead, nullptr));

    CKeyNode empty(L"Method");
    index = 7;
    EXPECT_FALSE(ReadStoredConfig(&empty, index, flag, &rwRead, &roRead));
    EXPECT_EQ(index, 7) << "nothing stored, nothing changed";
    EXPECT_FALSE(WriteStoredConfig(nullptr, 0, false, &rw, &ro));
}

TEST(PropertyHelp, TableNamesTheRuntimesTexts) {
    const int items[] = {IDC_SDK_LOAD_METHOD, IDC_SDK_HW_CONFIG, IDC_SDK_SEND_METHOD, IDC_SDK_STATUS,
                         IDC_SDK_METHOD_TEXT};
    for (int item : items) {
        // The table maps a control id to the id of a string, and 0 means the control has no entry,
        // as for the tabs below.
        const DWORD id = KvoFindHelpID(KvoPropertyHelp, static_cast<UINT>(item));
        ASSERT_NE(id, 0u) << item;
        std::wstring text;
        EXPECT_TRUE(kvo::res::loadString(nullptr, id, text) && !text.empty()) << item;
    }
    EXPECT_EQ(KvoFindHelpID(KvoPropertyHelp, IDC_SDK_TABS), 0u);

    kvo::base::HelpCapture help;
    HELPINFO info{};
    // The control id is the one field filled in; the lookup in the table goes by it.
    info.iCtrlId = IDC_SDK_LOAD_METHOD;
    ASSERT_TRUE(KvoHandleHelpMessage(&info, KvoPropertyHelp, 0));
    ASSERT_EQ(help.requests().size(), 1u);
    EXPECT_EQ(help.requests()[0].text, L"Reads the method from the instrument into the pages.");
}

}  // namespace
