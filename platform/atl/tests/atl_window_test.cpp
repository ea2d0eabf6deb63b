// Windows and dialogs of the framework: message maps with chaining and
// alternate maps, the window-to-object binding over a window's life,
// subclassing, reflection and dialogs from the module's resources.
#include <string>
#include <vector>

#include "atl_test_support.h"

namespace {

using namespace atltest;
namespace drive = kvo::user::drive;

// A base class map that the derived map chains to.
class CBaseHandlers : public CMessageMap {
public:
    // One log for the base and the derived handlers, so a test can compare the order of calls
    // across the chained maps.
    std::vector<std::string> log;
    // Adds 100 so that the reply identifies the handler: a wParam of 1 comes back as 101.
    LRESULT OnUser1(UINT, WPARAM wParam, LPARAM, BOOL&) {
        log.push_back("base user+1");
        return static_cast<LRESULT>(wParam + 100);
    }
    // Chaining enters the default map, numbered 0. The second entry belongs to map 1, so WM_USER +
    // 2 goes unhandled although the same function is listed for it.
    BEGIN_MSG_MAP(CBaseHandlers)
    MESSAGE_HANDLER(WM_USER + 1, OnUser1)
    ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_USER + 2, OnUser1)
    END_MSG_MAP()
};

class CRecorder : public CWindowImpl<CRecorder>, public CBaseHandlers {
public:
    DECLARE_WND_CLASS(L"AtlTestRecorder")

    std::vector<HWND> finalMessages;
    // Starts as a value that is not null, so finding null afterwards proves both that
    // OnFinalMessage ran and that the handle had been cleared by then.
    HWND handleAtFinal = reinterpret_cast<HWND>(1);

    LRESULT OnUser(UINT, WPARAM wParam, LPARAM, BOOL&) { return static_cast<LRESULT>(wParam * 2); }
    // Clears bHandled: the message goes on to the default procedure.
    LRESULT OnUserDeclined(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        CBaseHandlers::log.push_back("declined");
        // With this the search goes on and the 77 is dropped; the sender gets the answer of the
        // default procedure, 0.
        bHandled = FALSE;
        return 77;
    }
    LRESULT OnApply(WORD code, WORD id, HWND, BOOL&) {
        CBaseHandlers::log.push_back("apply " + std::to_string(id) + "/" + std::to_string(code));
        return 0;
    }
    LRESULT OnAnyFromEdit(WORD code, WORD, HWND, BOOL&) {
        CBaseHandlers::log.push_back("edit code " + std::to_string(code));
        return 0;
    }
    LRESULT OnNotify(int id, LPNMHDR hdr, BOOL&) {
        CBaseHandlers::log.push_back("notify " + std::to_string(id) + " " + std::to_string(static_cast<int>(hdr->code)));
        return 5;
    }
    // The argument is the one place where the old handle is still available, since m_hWnd is
    // already null when this is called.
    void OnFinalMessage(HWND hWnd) override {
        finalMessages.push_back(hWnd);
        handleAtFinal = m_hWnd;
    }

    // Entries are tried from top to bottom and the chained map comes last, so the base class sees
    // what nothing above it has handled. A message that falls through everything goes to the
    // default procedure.
    BEGIN_MSG_MAP(CRecorder)
    MESSAGE_HANDLER(WM_USER, OnUser)
    MESSAGE_HANDLER(WM_USER + 3, OnUserDeclined)
    COMMAND_HANDLER(IDC_FIRST, BN_CLICKED, OnApply)
    COMMAND_ID_HANDLER(IDC_EDIT, OnAnyFromEdit)
    NOTIFY_HANDLER(IDC_LAST, -12, OnNotify)
    CHAIN_MSG_MAP(CBaseHandlers)
    END_MSG_MAP()
};

// Compares the number of windows before and after each test, so a test has to destroy whatever it
// creates, including windows whose object is already gone.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testModule();
        m_baseline = kvo::user::windowCount();
    }
    void TearDown() override {
        drive::pump();
        EXPECT_EQ(kvo::user::windowCount(), m_baseline) << "windows leaked by the test";
    }
    std::size_t m_baseline = 0;
};

TEST_F(WindowTest, MessageMapRoutesByMessageCommandAndNotificationAndChains) {
    CRecorder w;
    RECT r{0, 0, 200, 100};
    ASSERT_NE(w.Create(nullptr, r, L"recorder", WS_POPUP), nullptr);
    // The table stores a plain void*, so the address has to be that of the base subobject the
    // framework binds. CRecorder has several bases, and its own address need not be the same.
    EXPECT_EQ(kvo::atl::boundObject(w.m_hWnd), static_cast<void*>(static_cast<CWindowImplBaseT<>*>(&w)));
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    EXPECT_STREQ(cls, L"AtlTestRecorder");

    EXPECT_EQ(w.SendMessage(WM_USER, 21), 42);
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 1), 101);  // the chained map
    EXPECT_EQ(w.SendMessage(WM_USER + 2, 1), 0);    // only in the alternate map: not handled
    EXPECT_EQ(w.SendMessage(WM_USER + 3), 0);       // declined, so the default procedure's answer

    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIRST, BN_CLICKED));
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIRST, BN_SETFOCUS));  // another code: not this handler
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EDIT, EN_CHANGE));
    // NOTIFY_HANDLER matches on the id and the code together. The second send keeps the id and
    // changes the code to -2, which no entry takes, so the answer is 0.
    NMHDR hdr{nullptr, IDC_LAST, static_cast<UINT>(-12)};
    EXPECT_EQ(w.SendMessage(WM_NOTIFY, IDC_LAST, reinterpret_cast<LPARAM>(&hdr)), 5);
    hdr.code = static_cast<UINT>(-2);
    EXPECT_EQ(w.SendMessage(WM_NOTIFY, IDC_LAST, reinterpret_cast<LPARAM>(&hdr)), 0);

    // The absentees matter as much as the entries: BN_SETFOCUS and the -2 notification left no
    // line. 768 is EN_CHANGE, which the id-only handler accepts like any other code.
    std::vector<std::string> want = {"base user+1", "declined", "apply 1001/0", "edit code 768", "notify 1003 -12"};
    EXPECT_EQ(w.CBaseHandlers::log, want);

    HWND h = w.m_hWnd;
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.m_hWnd, nullptr);
    ASSERT_EQ(w.finalMessages.size(), 1u);
    EXPECT_EQ(w.finalMessages[0], h);
    EXPECT_EQ(w.handleAtFinal, nullptr);  // cleared before the final call
    EXPECT_EQ(kvo::atl::boundObject(h), nullptr);
}

TEST_F(WindowTest, ObjectDestroyedBeforeItsWindowLeavesNoBinding) {
    HWND h = nullptr;
    {
        // The object ends with this block while its window lives on, so the destructor has to take
        // the binding out of the table.
        CRecorder w;
        RECT r{0, 0, 50, 50};
        h = w.Create(nullptr, r, L"short-lived", WS_POPUP);
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(kvo::atl::boundObject(h), nullptr);
    // A recorder would have answered 42, so 0 shows that the old object is no longer asked.
    EXPECT_EQ(SendMessageW(h, WM_USER, 21, 0), 0);  // reaches the default procedure, not freed memory
    DestroyWindow(h);
}

TEST_F(WindowTest, FailedCreationLeavesNoPendingObjectForTheNextWindow) {
    CRecorder child;
    RECT r{0, 0, 10, 10};
    // A child without a parent cannot be created.
    EXPECT_EQ(child.Create(nullptr, r, L"orphan", WS_CHILD), nullptr);
    // Create puts the object on the thread's pending list for the new window to pick up. If a
    // failed creation left it there, the next window on this thread could be bound to the wrong
    // object.
    EXPECT_EQ(kvo::atl::extractCreateWndData(), nullptr);
    CRecorder other;
    ASSERT_NE(other.Create(nullptr, r, L"other", WS_POPUP), nullptr);
    EXPECT_EQ(other.SendMessage(WM_USER, 4), 8);
    other.DestroyWindow();
}

// Subclassing a button: our map first, the button's own procedure after.
class CButtonHook : public CWindowImpl<CButtonHook> {
public:
    int reflected = 0;
    int clicksSeen = 0;
    // The parent sends the button's WM_COMMAND back to it as OCM_COMMAND with the same wParam, so
    // the notification code is still in the high word.
    LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM, BOOL&) {
        if (HIWORD(wParam) == BN_CLICKED) ++reflected;
        return 0;
    }
    LRESULT OnClick(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ++clicksSeen;
        bHandled = FALSE;  // the button still clicks
        return 0;
    }
    BEGIN_MSG_MAP(CButtonHook)
    MESSAGE_HANDLER(OCM_COMMAND, OnReflectedCommand)
    MESSAGE_HANDLER(BM_CLICK, OnClick)
    END_MSG_MAP()
};

class CReflectingParent : public CWindowImpl<CReflectingParent> {
public:
    BEGIN_MSG_MAP(CReflectingParent)
    REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

TEST_F(WindowTest, SubclassedChildGetsItsReflectedNotificationsAndUnsubclasses) {
    CReflectingParent parent;
    RECT r{0, 0, 200, 100};
    ASSERT_NE(parent.Create(nullptr, r, L"parent", WS_POPUP | WS_VISIBLE), nullptr);
    HWND button = CreateWindowExW(0, L"BUTTON", L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 60, 20, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FIRST)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // Read before subclassing, so that the test can check that exactly this procedure is put back.
    WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_WNDPROC));
    CButtonHook hook;
    ASSERT_TRUE(hook.SubclassWindow(button));
    EXPECT_FALSE(hook.SubclassWindow(button));  // already holds a window

    EXPECT_TRUE(drive::click(button));
    EXPECT_EQ(hook.reflected, 1);

    EXPECT_EQ(hook.UnsubclassWindow(), button);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_WNDPROC)), original);
    // The button still works, and its parent still reflects the click, but the message no longer
    // passes through the hook, so the counter stays at 1.
    EXPECT_TRUE(drive::click(button));
    EXPECT_EQ(hook.reflected, 1);  // no longer ours
    parent.DestroyWindow();
}

class CAskDialog : public CDialogImpl<CAskDialog> {
public:
    enum { IDD = IDD_ASK };
    bool initialised = false;
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
        // The value given to DoModal or Create arrives as the lParam of WM_INITDIALOG; 1234 shows
        // that it came through unchanged.
        initialised = lParam == 1234;
        return TRUE;
    }
    LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&) {
        // 7 and 8 differ from IDOK and IDCANCEL, so the result of DoModal shows that this handler
        // ended the dialog.
        EndDialog(id == IDOK ? 7 : 8);
        return 0;
    }
    BEGIN_MSG_MAP(CAskDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
    COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
    END_MSG_MAP()
};

TEST_F(WindowTest, ModalDialogFromTheModuleResourcesEndsThroughItsMap) {
    CAskDialog dlg;
    drive::Script script;
    // Set up beforehand, because DoModal does not return until the dialog has ended, and something
    // has to press OK in the meantime.
    script.dialog([](HWND h) { drive::click(GetDlgItem(h, IDOK)); });
    EXPECT_EQ(dlg.DoModal(nullptr, 1234), 7);
    EXPECT_TRUE(dlg.initialised);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class CMissingDialog : public CDialogImpl<CMissingDialog> {
public:
    enum { IDD = IDD_MISSING };
    BEGIN_MSG_MAP(CMissingDialog)
    END_MSG_MAP()
};

TEST_F(WindowTest, DialogWhoseTemplateIsNowhereFailsCleanly) {
    CMissingDialog missing;
    // Cleared so that the error checked below must come from this Create and not from an earlier
    // call.
    SetLastError(0);
    EXPECT_EQ(missing.Create(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(missing.DoModal(nullptr), -1);
    // Covers both failures above, modeless and modal: neither may leave its object waiting for the
    // next window.
    EXPECT_EQ(kvo::atl::extractCreateWndData(), nullptr);

    CAskDialog modeless;
    HWND h = modeless.Create(nullptr, 1234);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(modeless.initialised);
    EXPECT_EQ(kvo::atl::boundObject(h), static_cast<void*>(static_cast<CDialogImplBase*>(&modeless)));
    // A modeless dialog is ended by destroying its window, not with EndDialog, and the binding has
    // to go with it.
    modeless.DestroyWindow();
    EXPECT_EQ(kvo::atl::boundObject(h), nullptr);
}

}  // namespace
