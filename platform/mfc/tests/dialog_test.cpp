// Dialogs from the resource script driven as a user would: data exchange
// loads the controls, typed input goes back through validation, a failed
// validation keeps the dialog open with the focus on the culprit, a modal
// dialog opened from a button handler and a popup menu choice.
#include <cmath>

#include "mfc_test_ids.h"
#include "mfc_window_support.h"

using namespace mfctest;

namespace {

class CDetailsDlg : public CDialog {
public:
    CDetailsDlg() : CDialog(IDD_DETAILS) {}
    CString m_note;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_NOTE, m_note); }
};

// The member defaults double as the values that loading must show. The exchanged fields cover text
// as string, int, double and BYTE, plus a check box, radio group, combo box and list box. The
// counters and the details members are written by handlers and read by the test once the dialog
// has closed.
class CSettingsDlg : public CDialog {
public:
    CSettingsDlg() : CDialog(IDD_SETTINGS) {}

    CString m_name = L"pump";
    int m_count = 5;
    double m_ratio = 0.25;
    BYTE m_level = 7;
    int m_enabled = 0;
    // Index within the radio group, so 1 is IDC_MODE_B.
    int m_mode = 1;
    int m_unit = 1;
    CString m_sample = L"beta";
    // Attached to the IDC_UNIT window by DDX_Control for as long as that window exists.
    CComboBox m_unitCombo;

    int m_unitChanges = 0;
    int m_nameChanges = 0;
    INT_PTR m_detailsResult = 0;
    CString m_detailsNote;

protected:
    // Fills the lists before calling the base class, which loads the controls through
    // DoDataExchange. In the other order, index 1 and beta would be looked for in empty lists and
    // nothing would be selected.
    BOOL OnInitDialog() override {
        for (const wchar_t* u : {L"ml/min", L"ul/min", L"l/h"}) SendDlgItemMessage(IDC_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u));
        for (const wchar_t* s : {L"alpha", L"beta", L"gamma"})
            SendDlgItemMessage(IDC_SAMPLES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return CDialog::OnInitDialog();
    }
    // Runs for loading and for saving alike. A range check must directly follow the DDX call of
    // its own field, since a failure puts the focus on the control exchanged last. A refusal
    // throws, so later fields are not read: with 500 in the count, m_count is stored but m_ratio
    // and those after it stay as they were.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_UNIT, m_unitCombo);
        DDX_Text(pDX, IDC_NAME, m_name);
        DDV_MaxChars(pDX, m_name, 12);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 100);
        DDX_Text(pDX, IDC_RATIO, m_ratio);
        DDV_MinMaxDouble(pDX, m_ratio, 0.0, 1.0);
        DDX_Text(pDX, IDC_LEVEL, m_level);
        DDX_Check(pDX, IDC_ENABLED, m_enabled);
        DDX_Radio(pDX, IDC_MODE_A, m_mode);
        DDX_CBIndex(pDX, IDC_UNIT, m_unit);
        DDX_LBString(pDX, IDC_SAMPLES, m_sample);
    }
    void OnMore() {
        CDetailsDlg details;
        details.m_note = L"first";
        m_detailsResult = details.DoModal();
        // Copied out because details is destroyed when the handler returns.
        m_detailsNote = details.m_note;
    }
    void OnUnitChange() { ++m_unitChanges; }
    void OnNameChange() { ++m_nameChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
    ON_BN_CLICKED(IDC_MORE, &CSettingsDlg::OnMore)
    ON_CBN_SELCHANGE(IDC_UNIT, &CSettingsDlg::OnUnitChange)
    ON_EN_CHANGE(IDC_NAME, &CSettingsDlg::OnNameChange)
END_MESSAGE_MAP()

HWND item(HWND dlg, int id) { return drive::findById(dlg, id); }

using DialogTest = FrameworkTest;

TEST_F(DialogTest, ModalDialogExchangesValidatesAndEndsWithOk) {
    CSettingsDlg dlg;
    bool settingsSeen = false, detailsSeen = false;
    int focusAfterRefusal = 0;
    bool openAfterRefusal = false;
    drive::Script script;
    // Steps are queued in the order the windows appear: the settings dialog, the message box
    // refusing 500, then the details dialog. The last two come up while the first lambda is still
    // running.
    script
        .dialog([&](HWND h) {
            settingsSeen = true;
            // Loading: every member reached its control.
            EXPECT_EQ(drive::text(item(h, IDC_NAME)), L"pump");
            EXPECT_EQ(drive::text(item(h, IDC_COUNT)), L"5");
            EXPECT_EQ(drive::text(item(h, IDC_RATIO)), L"0.25");
            EXPECT_EQ(drive::text(item(h, IDC_LEVEL)), L"7");
            EXPECT_EQ(drive::checkState(item(h, IDC_ENABLED)), BST_UNCHECKED);
            EXPECT_EQ(drive::checkState(item(h, IDC_MODE_B)), BST_CHECKED);
            EXPECT_EQ(drive::selectionText(item(h, IDC_UNIT)), L"ul/min");
            EXPECT_EQ(drive::selectionText(item(h, IDC_SAMPLES)), L"beta");
            // A permanent match shows that the member itself is attached, not a temporary wrapper
            // for the handle.
            EXPECT_EQ(CWnd::FromHandlePermanent(item(h, IDC_UNIT)), &dlg.m_unitCombo);

            // Out of range: refused with a message, the dialog stays, focus on the field.
            EXPECT_TRUE(drive::type(item(h, IDC_COUNT), L"500"));
            EXPECT_TRUE(drive::click(item(h, IDOK)));
            openAfterRefusal = IsWindow(h) && IsWindowVisible(h);
            focusAfterRefusal = GetDlgCtrlID(GetFocus());

            // A nested modal dialog from a button handler.
            EXPECT_TRUE(drive::click(item(h, IDC_MORE)));

            EXPECT_TRUE(drive::type(item(h, IDC_NAME), L"valve"));
            // Replaces the refused 500; otherwise the final OK would be refused as well.
            EXPECT_TRUE(drive::type(item(h, IDC_COUNT), L"42"));
            EXPECT_TRUE(drive::type(item(h, IDC_RATIO), L"0.5"));
            EXPECT_TRUE(drive::type(item(h, IDC_LEVEL), L"200"));
            EXPECT_TRUE(drive::click(item(h, IDC_ENABLED)));
            EXPECT_TRUE(drive::click(item(h, IDC_MODE_C)));
            EXPECT_TRUE(drive::choose(item(h, IDC_UNIT), 2));
            EXPECT_TRUE(drive::choose(item(h, IDC_SAMPLES), std::wstring_view(L"gamma")));
            EXPECT_TRUE(drive::click(item(h, IDOK)));
        })
        .answer(IDOK)
        .dialog([&](HWND h) {
            detailsSeen = true;
            EXPECT_EQ(drive::text(item(h, IDC_NOTE)), L"first");
            EXPECT_TRUE(drive::type(item(h, IDC_NOTE), L"second"));
            EXPECT_TRUE(drive::click(item(h, IDOK)));
        });

    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(settingsSeen);
    EXPECT_TRUE(detailsSeen);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());

    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(focusAfterRefusal, IDC_COUNT);
    auto boxes = kvo::user::messageBoxLog();
    // One box in all: the 500 was refused, and the corrected values passed without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Please enter an integer between 1 and 100.");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));

    EXPECT_EQ(dlg.m_detailsResult, IDOK);
    EXPECT_EQ(dlg.m_detailsNote, L"second");
    EXPECT_EQ(dlg.m_name, L"valve");
    EXPECT_EQ(dlg.m_count, 42);
    EXPECT_DOUBLE_EQ(dlg.m_ratio, 0.5);
    EXPECT_EQ(dlg.m_level, 200);
    EXPECT_EQ(dlg.m_enabled, 1);
    EXPECT_EQ(dlg.m_mode, 2);
    EXPECT_EQ(dlg.m_unit, 2);
    EXPECT_EQ(dlg.m_sample, L"gamma");
    // Setting the selection by message while loading raises no CBN_SELCHANGE, so only the user's
    // choice counts. Text changes can notify several times, hence the looser check below.
    EXPECT_EQ(dlg.m_unitChanges, 1);
    EXPECT_GE(dlg.m_nameChanges, 1);
    // The window is gone and the objects let go of it.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_unitCombo.m_hWnd, nullptr);
}

TEST_F(DialogTest, CancelLeavesMembersAndCloseBoxCancels) {
    for (bool closeBox : {false, true}) {
        CSettingsDlg dlg;
        drive::Script script;
        script.dialog([&](HWND h) {
            // 77 lies within 1 to 100, so m_count keeps 5 because cancelling does not save, not
            // because the value was refused.
            drive::type(item(h, IDC_COUNT), L"77");
            if (closeBox)
                SendMessageW(h, WM_CLOSE, 0, 0);
            else
                drive::click(item(h, IDCANCEL));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << closeBox;
        EXPECT_EQ(dlg.m_count, 5);
    }
}

TEST_F(DialogTest, MissingTemplateAnswersMinusOne) {
    // No template has this number, so no window is created and DoModal reports -1, which differs
    // from both IDOK and IDCANCEL.
    CDialog dlg(4711u);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// One exchange routine on a live dialog: the text in the control, the
// direction, and what comes out.
class ExchangeTest : public FrameworkTest {
protected:
    // The base class is set up first and torn down last, so the window lives entirely within the
    // test environment.
    void SetUp() override {
        FrameworkTest::SetUp();
        // A plain CDialog has no exchange of its own, so a test calls just the DDX and DDV
        // routines it wants to check.
        ASSERT_TRUE(dlg_.Create(IDD_SETTINGS));
    }
    void TearDown() override {
        dlg_.DestroyWindow();
        FrameworkTest::TearDown();
    }
    // Runs `routine` saving; answers whether it refused (CUserException).
    template <class F>
    bool refusedSaving(int id, const wchar_t* text, F routine) {
        dlg_.SetDlgItemText(id, text);
        // TRUE means saving, from control to variable. Only a refusal is caught below; another
        // kind of exception passes through to the test.
        CDataExchange dx(&dlg_, TRUE);
        try {
            routine(&dx);
        } catch (CUserException* e) {
            e->Delete();
            return true;
        }
        return false;
    }
    CDialog dlg_;
};

TEST_F(ExchangeTest, NumbersAreReadWholeOrRefused) {
    struct Case {
        const wchar_t* text;
        bool intOk;
        int intValue;
        bool uintOk;
        bool byteOk;
        bool doubleOk;
        double doubleValue;
    };
    // One text is read as four types. 256 fits int and UINT but not BYTE; 2147483648 is one above
    // the largest int yet fits UINT; 4294967296 is one above the largest UINT, so only the double
    // takes it. Blanks around a number are accepted, trailing letters and empty text are not.
    const Case cases[] = {
        {L"42", true, 42, true, true, true, 42.0},
        {L"  -17 ", true, -17, false, false, true, -17.0},
        {L"+8", true, 8, true, true, true, 8.0},
        {L"256", true, 256, true, false, true, 256.0},
        {L"12abc", false, 0, false, false, false, 0},
        {L"", false, 0, false, false, false, 0},
        {L"2147483648", false, 0, true, false, true, 2147483648.0},
        {L"1.5e3", false, 0, false, false, true, 1500.0},
        {L"4294967296", false, 0, false, false, true, 4294967296.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << CStringA(c.text).GetString() << "'");
        // Starts at a value that no accepted row expects, so a routine that stores nothing is
        // noticed.
        int i = -1;
        EXPECT_EQ(refusedSaving(IDC_COUNT, c.text, [&](CDataExchange* dx) { DDX_Text(dx, IDC_COUNT, i); }), !c.intOk);
        if (c.intOk) {
            EXPECT_EQ(i, c.intValue);
        }
        UINT u = 0;
        EXPECT_EQ(refusedSaving(IDC_COUNT, c.text, [&](CDataExchange* dx) { DDX_Text(dx, IDC_COUNT, u); }), !c.uintOk);
        BYTE b = 0;
        EXPECT_EQ(refusedSaving(IDC_COUNT, c.text, [&](CDataExchange* dx) { DDX_Text(dx, IDC_COUNT, b); }), !c.byteOk);
        double d = -1;
        EXPECT_EQ(refusedSaving(IDC_COUNT, c.text, [&](CDataExchange* dx) { DDX_Text(dx, IDC_COUNT, d); }), !c.doubleOk);
        if (c.doubleOk) {
            EXPECT_DOUBLE_EQ(d, c.doubleValue);
        }
    }
    // Each refusal told the user once.
    for (const auto& box : kvo::user::messageBoxLog()) EXPECT_FALSE(box.text.empty());
}

TEST_F(ExchangeTest, LoadingWritesTextsAndRangesOnlyCheckWhenSaving) {
    CDataExchange load(&dlg_, FALSE);
    // 0.1 has no exact binary form, so this also checks that the text is rounded and shows no
    // stray digits.
    double d = 0.1;
    DDX_Text(&load, IDC_RATIO, d);
    EXPECT_EQ(drive::text(dlg_.GetDlgItem(IDC_RATIO)->m_hWnd), L"0.1");
    int big = 1000;
    DDX_Text(&load, IDC_COUNT, big);
    DDV_MinMaxInt(&load, big, 1, 100);  // loading never refuses
    EXPECT_EQ(drive::text(dlg_.GetDlgItem(IDC_COUNT)->m_hWnd), L"1000");
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());

    EXPECT_TRUE(refusedSaving(IDC_RATIO, L"1.5", [&](CDataExchange* dx) {
        DDX_Text(dx, IDC_RATIO, d);
        DDV_MinMaxDouble(dx, d, 0.0, 1.0);
    }));
    auto boxes = kvo::user::messageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, L"Please enter a number between 0 and 1.");
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_RATIO);

    // A value that is not a number lies outside every range.
    double nan = std::nan("");
    CDataExchange save(&dlg_, TRUE);
    try {
        // Comparisons with NaN are false, so a check for below the minimum or above the maximum
        // would let it through; the check has to ask whether the value lies inside.
        DDV_MinMaxDouble(&save, nan, 0.0, 1.0);
        ADD_FAILURE() << "NaN accepted";
    } catch (CUserException* e) {
        e->Delete();
    }
}

TEST_F(ExchangeTest, MissingControlIsAProgrammingError) {
    CDataExchange dx(&dlg_, TRUE);
    CString s;
    try {
        // Expected to throw a different type from a refusal, since the user can't correct a
        // missing control; refusedSaving would not catch it.
        DDX_Text(&dx, 4242, s);
        ADD_FAILURE() << "no exception";
    } catch (CNotSupportedException* e) {
        e->Delete();
    }
    // UpdateData reports it and answers FALSE instead of letting it escape.
    struct Broken : CDialog {
        Broken() : CDialog(IDD_DETAILS) {}
        void DoDataExchange(CDataExchange* pDX) override {
            CString t;
            DDX_Text(pDX, 4242, t);
        }
    } broken;
    ASSERT_TRUE(broken.Create(IDD_DETAILS));
    EXPECT_FALSE(broken.UpdateData(TRUE));
    EXPECT_FALSE(kvo::user::messageBoxLog().empty());
    broken.DestroyWindow();
}

// A window of the program's own class with a context menu.
class CMenuHost : public CWnd {
public:
    // Command IDs in order of arrival.
    std::vector<UINT> commands;
    BOOL trackResult = FALSE;

protected:
    // ASSERT_TRUE returns from the function on failure, which works here because the handler
    // returns void. popup belongs to menu and goes with it when the handler returns, so it must
    // not be kept.
    void OnContextMenu(CWnd*, CPoint pos) {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDM_POPUP));
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        trackResult = popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, this);
    }
    void OnCopy() { commands.push_back(ID_POPUP_COPY); }
    void OnClear() { commands.push_back(ID_POPUP_CLEAR); }
    // Present so that a command from the grayed item would be recorded and fail the test instead
    // of vanishing.
    void OnDisabled() { commands.push_back(ID_POPUP_DISABLED); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuHost, CWnd)
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_POPUP_COPY, &CMenuHost::OnCopy)
    ON_COMMAND(ID_POPUP_CLEAR, &CMenuHost::OnClear)
    ON_COMMAND(ID_POPUP_DISABLED, &CMenuHost::OnDisabled)
END_MESSAGE_MAP()

TEST_F(DialogTest, PopupMenuChoiceArrivesAsCommand) {
    CMenuHost host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    struct Case {
        UINT choice;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {ID_POPUP_CLEAR, {ID_POPUP_CLEAR}},
        {ID_POPUP_COPY, {ID_POPUP_COPY}},
        {ID_POPUP_DISABLED, {}},  // a grayed item cannot be chosen
        {0, {}},                  // dismissed
    };
    for (const auto& c : cases) {
        // The host is shared by the rows, so an earlier choice would otherwise remain in the list.
        host.commands.clear();
        drive::Script script;
        script.menu(c.choice);
        host.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(host.m_hWnd), MAKELPARAM(20, 30));
        // The choice arrives as a posted WM_COMMAND, so it is not in commands until the queue has
        // been pumped.
        pumpAll();
        EXPECT_EQ(host.commands, c.expected) << c.choice;
        EXPECT_TRUE(script.finished());
    }
    host.DestroyWindow();
    EXPECT_EQ(host.m_hWnd, nullptr);
}

}  // namespace
