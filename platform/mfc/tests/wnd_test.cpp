// Handle maps (permanent and temporary objects, attach and subclass) and
// message-map dispatch (derived maps chained to their bases, commands,
// notifications, reflection, module state at every entry).
#include <map>
#include <string>

#include "mfc_test_ids.h"
#include "mfc_window_support.h"

using namespace mfctest;

namespace {

using WndTest = FrameworkTest;

// ---- handle maps ------------------------------------------------------------------

TEST_F(WndTest, TemporaryObjectsMatchTheControlClass) {
    // The dialog object is permanent, but none of its controls has an object of its own.
    // GetDlgItem therefore has to make temporary wrappers, whose class is expected to follow the
    // control's window class.
    CDialog gallery;
    ASSERT_TRUE(gallery.Create(IDD_GALLERY));
    struct Case {
        int id;
        CRuntimeClass* expected;
    };
    const Case cases[] = {
        {IDC_G_STATIC, RUNTIME_CLASS(CStatic)},   {IDC_G_EDIT, RUNTIME_CLASS(CEdit)},
        {IDC_G_PUSH, RUNTIME_CLASS(CButton)},     {IDC_G_COMBO, RUNTIME_CLASS(CComboBox)},
        {IDC_G_LIST, RUNTIME_CLASS(CListBox)},    {IDC_G_REPORT, RUNTIME_CLASS(CListCtrl)},
        {IDC_G_TAB, RUNTIME_CLASS(CTabCtrl)},     {IDC_G_SPIN, RUNTIME_CLASS(CSpinButtonCtrl)},
        {IDC_G_RICH, RUNTIME_CLASS(CRichEditCtrl)},
    };
    for (const auto& c : cases) {
        CWnd* w = gallery.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_TRUE(w->IsKindOf(c.expected)) << c.id << " is " << w->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(CWnd::FromHandlePermanent(w->m_hWnd), nullptr) << "temporary objects are not permanent";
        // A second lookup must return the same pointer, so a wrapper is kept and found again
        // rather than made for each call.
        EXPECT_EQ(gallery.GetDlgItem(c.id), w) << "one temporary object per handle and thread";
    }
    // The dialog itself is permanent; its parent (none) answers null.
    EXPECT_EQ(CWnd::FromHandle(gallery.m_hWnd), &gallery);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    CWnd* edit = gallery.GetDlgItem(IDC_G_EDIT);
    EXPECT_EQ(edit->GetParent(), &gallery);

    // Typed use of a temporary wrapper reaches the control.
    auto* combo = static_cast<CComboBox*>(gallery.GetDlgItem(IDC_G_COMBO));
    // The cast relies on the wrapper really being a CComboBox, as the table above has checked. The
    // answer 0 is the index of the first string.
    EXPECT_EQ(combo->AddString(L"one"), 0);
    EXPECT_EQ(combo->GetCount(), 1);

    gallery.DestroyWindow();
    // Destroying the window clears the handle in the object, which itself lives on until the end
    // of the test.
    EXPECT_EQ(gallery.m_hWnd, nullptr);
    // Temporary objects of dead windows are swept; nothing dangles.
    CWnd::DeleteTempMap();
}

TEST_F(WndTest, TemporaryObjectsOfDeadWindowsAreSwept) {
    CDialog host;
    ASSERT_TRUE(host.Create(IDD_DETAILS));
    // Enough rounds of short-lived children to make the map sweep several
    // times; each wrapper stays usable while its window lives.
    for (int round = 0; round < 4; ++round) {
        std::vector<HWND> children;
        for (int i = 0; i < 24; ++i) {
            // For a child window the menu argument carries the control id, here 500 to 523.
            HWND c = CreateWindowExW(0, L"STATIC", L"x", WS_CHILD, 0, 0, 5, 5, host.m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(500 + i)), nullptr, nullptr);
            ASSERT_NE(c, nullptr);
            children.push_back(c);
            CWnd* w = CWnd::FromHandle(c);
            ASSERT_NE(w, nullptr);
            // Window handles can be reused after a destroy, so a wrapper left over from an earlier
            // round must not be returned with a wrong handle or id.
            EXPECT_EQ(w->m_hWnd, c);
            EXPECT_EQ(w->GetDlgCtrlID(), 500 + i);
        }
        // The children are destroyed through the plain API and not through their wrappers, which
        // leaves 24 wrappers of dead windows in each round.
        for (HWND c : children) DestroyWindow(c);
    }
    host.DestroyWindow();
}

TEST_F(WndTest, AttachDetachAndSubclassTable) {
    CDialog host;
    ASSERT_TRUE(host.Create(IDD_DETAILS));
    HWND edit = ::GetDlgItem(host.m_hWnd, IDC_NOTE);
    ASSERT_NE(edit, nullptr);

    struct Case {
        const char* name;
        // Both ways enter the object in the permanent map. Subclassing also puts AfxWndProc in
        // place of the control's procedure, which is the only difference the table expects.
        bool subclass;  // SubclassDlgItem rather than Attach
    };
    for (const Case& c : {Case{"attach", false}, Case{"subclass", true}}) {
        SCOPED_TRACE(c.name);
        CEdit wrapper;
        BOOL ok = c.subclass ? wrapper.SubclassDlgItem(IDC_NOTE, &host) : wrapper.Attach(edit);
        ASSERT_TRUE(ok);
        EXPECT_EQ(wrapper.m_hWnd, edit);
        EXPECT_EQ(CWnd::FromHandlePermanent(edit), &wrapper);
        // The dialog's lookup now finds the permanent object and returns it in place of a
        // temporary one.
        EXPECT_EQ(host.GetDlgItem(IDC_NOTE), &wrapper);
        // A second object cannot take the same handle.
        CWnd other;
        // The handle already belongs to wrapper, and one handle maps to one permanent object. The
        // refused object stays without a window, so its destructor leaves the control alone.
        EXPECT_FALSE(other.Attach(edit));
        EXPECT_EQ((GetWindowLongPtrW(edit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc)), c.subclass);
        // The control still works through its original procedure.
        wrapper.SetWindowText(L"typed");
        CString text;
        wrapper.GetWindowText(text);
        EXPECT_EQ(text, L"typed");
        // The handle must be released before wrapper leaves the scope. A CWnd destroys the window
        // it still holds, and the second round needs the same edit control alive.
        HWND released = c.subclass ? wrapper.UnsubclassWindow() : wrapper.Detach();
        EXPECT_EQ(released, edit);
        EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
        // After a subclass this shows that the earlier procedure is back; after a plain attach it
        // was never replaced.
        EXPECT_NE(GetWindowLongPtrW(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
        EXPECT_TRUE(IsWindow(edit)) << "letting go does not destroy";
    }
    // The dialog has no control with this id, so there is nothing to subclass and the call must
    // report failure.
    EXPECT_FALSE(CWnd().SubclassDlgItem(4242, &host));
    host.DestroyWindow();
}

TEST_F(WndTest, DestroyingAnObjectDestroysItsWindow) {
    HWND h = nullptr;
    {
        CWnd w;
        ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"owned", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        // The handle is copied out because the object is gone by the time the checks after the
        // block need it.
        h = w.m_hWnd;
        EXPECT_EQ(CWnd::FromHandlePermanent(h), &w);
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// Refuses its own creation and counts how often the final clean-up hook runs, so that a second run
// or a missed one would be noticed.
class CFailingWnd : public CWnd {
public:
    int postNcDestroys = 0;

protected:
    // Answering -1 to WM_CREATE makes the system destroy the window and the creating call fail.
    int OnCreate(LPCREATESTRUCT) { return -1; }
    // Runs at the end of WM_NCDESTROY handling. An object that deleted itself here would be
    // destroyed twice if the hook ran twice, hence the check for exactly one run.
    void PostNcDestroy() override { ++postNcDestroys; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFailingWnd, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(WndTest, CreationThroughTheFramework) {
    // A refused WM_CREATE ends the object once, through WM_NCDESTROY.
    CFailingWnd failing;
    EXPECT_FALSE(failing.CreateEx(0, AfxRegisterWndClass(0), L"no", WS_POPUP, CRect(0, 0, 5, 5), nullptr, 0));
    EXPECT_EQ(failing.m_hWnd, nullptr);
    EXPECT_EQ(failing.postNcDestroys, 1);

    // A control of a system class is subclassed once made.
    CDialog host;
    ASSERT_TRUE(host.Create(IDD_DETAILS));
    CButton button;
    ASSERT_TRUE(button.Create(L"Made", BS_PUSHBUTTON | WS_VISIBLE, CRect(2, 2, 60, 20), &host, 77));
    EXPECT_EQ(host.GetDlgItem(77), &button);
    // The system class brings its own window procedure, so the framework can take over only after
    // the window exists. From then on messages reach the button's message map first.
    EXPECT_EQ(GetWindowLongPtrW(button.m_hWnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
    CString text;
    button.GetWindowText(text);
    EXPECT_EQ(text, L"Made");
    button.SetCheck(BST_CHECKED);  // a push button has no check state
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
    // The parent takes its children with it. The button's handle is cleared on the way, so its
    // destructor finds no window left to destroy.
    host.DestroyWindow();
    EXPECT_EQ(button.m_hWnd, nullptr) << "the child's object let go with its parent";
}

// ---- message maps ---------------------------------------------------------------------

struct Log {
    std::vector<std::string> calls;
};

// Logs each message it handles under the prefix "base", so a test can tell whether an entry of
// this map or of the derived one has run.
class CBaseWnd : public CWnd {
public:
    // Borrowed, and it must be set before CreateEx: OnCreate writes to it while the window is
    // still being made.
    Log* log = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        log->calls.push_back("base create");
        // The base class's answer is passed on, since a -1 from here would cancel the creation.
        return CWnd::OnCreate(cs);
    }
    void OnSize(UINT, int cx, int cy) { log->calls.push_back("base size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    void OnTimer(UINT_PTR id) { log->calls.push_back("base timer " + std::to_string(id)); }
    void OnCommandA() { log->calls.push_back("base A"); }
    void OnCommandB() { log->calls.push_back("base B"); }
    LRESULT OnUser(WPARAM w, LPARAM) {
        log->calls.push_back("base user " + std::to_string(w));
        // The value comes back to the sender as the result of SendMessage, which lets the table
        // check it along with the log.
        return 10;
    }
    DECLARE_MESSAGE_MAP()
};

// Holds the command 101, which the derived map lacks, and 102, which it repeats. Together they
// show both the fallback to the base and the override.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_COMMAND(101, &CBaseWnd::OnCommandA)
    ON_COMMAND(102, &CBaseWnd::OnCommandB)
    ON_MESSAGE(WM_USER + 1, &CBaseWnd::OnUser)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    // Records which module state is current inside a handler, since it can be observed only while
    // the handler runs.
    AFX_MODULE_STATE* stateSeen = nullptr;

protected:
    void OnCommandB2() { log->calls.push_back("derived B"); }
    void OnRange(UINT id) { log->calls.push_back("derived range " + std::to_string(id)); }
    void OnEditChange() { log->calls.push_back("derived edit change"); }
    void OnListClick(NMHDR* hdr, LRESULT* result) {
        // Notification codes are negative numbers kept in an unsigned field. The cast restores the
        // sign, so NM_CLICK is logged as -2.
        log->calls.push_back("derived notify " + std::to_string(static_cast<int>(hdr->code)));
        *result = 7;
    }
    void OnRangeNotify(UINT id, NMHDR*, LRESULT* result) {
        log->calls.push_back("derived notify range " + std::to_string(id));
        *result = 8;
    }
    LRESULT OnUser2(WPARAM, LPARAM) {
        // Read inside the handler, because the state that was current before the call is back as
        // soon as the call returns.
        stateSeen = AfxGetModuleState();
        log->calls.push_back("derived user2");
        return 20;
    }
    void OnLButtonDown(UINT, CPoint p) { log->calls.push_back("derived down " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    DECLARE_MESSAGE_MAP()
};

// Names CBaseWnd as its base, so a message without a match here is looked up there next. Entries
// of this map come first, which is why 102 ends in OnCommandB2.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_COMMAND(102, &CDerivedWnd::OnCommandB2)
    ON_COMMAND_RANGE(200, 210, &CDerivedWnd::OnRange)
    ON_EN_CHANGE(300, &CDerivedWnd::OnEditChange)
    ON_NOTIFY(NM_CLICK, 301, &CDerivedWnd::OnListClick)
    ON_NOTIFY_RANGE(NM_DBLCLK, 400, 410, &CDerivedWnd::OnRangeNotify)
    ON_MESSAGE(WM_USER + 2, &CDerivedWnd::OnUser2)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST_F(WndTest, DerivedMapChainsToBase) {
    // Declared before the window so that it outlives it, as handlers may still write to it while
    // the window is going.
    Log log;
    CDerivedWnd w;
    w.log = &log;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), L"maps", WS_POPUP, CRect(0, 0, 50, 40), nullptr, 0));
    ASSERT_FALSE(log.calls.empty());
    // Only the first entry is checked, because creating a window can send further messages that
    // this class logs, such as WM_SIZE.
    EXPECT_EQ(log.calls.front(), "base create") << "the object sees its own creation";

    // The sender is left null: these entries match on the code and the control id. The second
    // header has the right code but an id outside the map, and the third falls inside the range
    // 400 to 410.
    NMHDR click{nullptr, 301, static_cast<UINT>(NM_CLICK)};
    NMHDR otherId{nullptr, 302, static_cast<UINT>(NM_CLICK)};
    NMHDR inRange{nullptr, 404, static_cast<UINT>(NM_DBLCLK)};
    // One message with the handler it should reach and the result the sender should get. A handled
    // command answers 1, a notification answers what its handler stored, and an unmatched one
    // answers 0.
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::string expected;  // "" = not handled by the map
        LRESULT result;
    };
    // The range 200 to 210 includes both ends, so 205 is handled and 211 is not. Coordinates
    // travel packed with the first value in the low word: 30 and 20 arrive as "30x20".
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(101, 0), 0, "base A", 1},
        {WM_COMMAND, MAKEWPARAM(102, 0), 0, "derived B", 1},  // the derived entry wins
        {WM_COMMAND, MAKEWPARAM(205, 0), 0, "derived range 205", 1},
        {WM_COMMAND, MAKEWPARAM(211, 0), 0, "", 0},
        // A control's notification names the control; a plain command does not.
        {WM_COMMAND, MAKEWPARAM(300, EN_CHANGE), reinterpret_cast<LPARAM>(w.m_hWnd), "derived edit change", 1},
        {WM_COMMAND, MAKEWPARAM(300, EN_KILLFOCUS), reinterpret_cast<LPARAM>(w.m_hWnd), "", 0},
        {WM_NOTIFY, 301, reinterpret_cast<LPARAM>(&click), "derived notify " + std::to_string(static_cast<int>(NM_CLICK)), 7},
        {WM_NOTIFY, 302, reinterpret_cast<LPARAM>(&otherId), "", 0},
        {WM_NOTIFY, 404, reinterpret_cast<LPARAM>(&inRange), "derived notify range 404", 8},
        {WM_USER + 1, 3, 0, "base user 3", 10},
        {WM_USER + 2, 0, 0, "derived user2", 20},
        {WM_SIZE, 0, MAKELPARAM(30, 20), "base size 30x20", 0},
        {WM_TIMER, 9, 0, "base timer 9", 0},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(4, 5), "derived down 4,5", 0},
    };
    for (const auto& c : cases) {
        // Clearing first discards what creation and the previous row have logged.
        log.calls.clear();
        LRESULT r = w.SendMessage(c.msg, c.wParam, c.lParam);
        std::string got = log.calls.empty() ? "" : log.calls.back();
        EXPECT_EQ(got, c.expected) << "message " << c.msg << " wParam " << c.wParam;
        // At most one handler may run for a message. Two entries would mean that a derived handler
        // had run and its base entry as well.
        EXPECT_LE(log.calls.size(), 1u);
        EXPECT_EQ(r, c.result) << "message " << c.msg << " wParam " << c.wParam;
    }
    w.DestroyWindow();
}

// A window belongs to the module state that was current when its object was constructed. Entering
// its procedure switches to that state, whatever state the sender runs in, and leaving it switches
// back.
TEST_F(WndTest, EveryEntryRunsInTheCreatorsModuleState) {
    AFX_MODULE_STATE moduleState(TRUE);
    // The handles are taken from the host before the switch, so the new state differs from the
    // host's only as an object and not in its instance.
    moduleState.m_hCurrentInstanceHandle = moduleState.m_hCurrentResourceHandle = AfxGetInstanceHandle();
    Log log;
    CDerivedWnd* w = nullptr;
    {
        AFX_MANAGE_STATE(&moduleState);
        // Only the construction happens inside the scope. Creation and sending happen under the
        // host's state, so the handler can see moduleState only if the object has remembered it.
        w = new CDerivedWnd;  // constructed under the module's state
    }
    w->log = &log;
    ASSERT_TRUE(w->CreateEx(0, AfxRegisterWndClass(0), L"state", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    AFX_MODULE_STATE* host = AfxGetModuleState();
    // Without this check the test could pass trivially, with both states being the same one.
    ASSERT_NE(host, &moduleState);
    w->SendMessage(WM_USER + 2);
    EXPECT_EQ(w->stateSeen, &moduleState);
    EXPECT_EQ(AfxGetModuleState(), host) << "the caller's state is back";
    w->DestroyWindow();
    // The object does not delete itself when its window goes, so the test frees it, after the
    // window is destroyed.
    delete w;
}

// A control that handles its own notifications; the parent sees only what
// the control lets through.
class CSelfButton : public CButton {
public:
    int clicks = 0;
    int draws = 0;
    // Reached when the parent receives WM_DRAWITEM and hands it back to the control it concerns.
    void DrawItem(LPDRAWITEMSTRUCT) override { ++draws; }

protected:
    // A plain reflected handler consumes the notification, so the parent's own entry for this
    // button is not tried afterwards.
    void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CSelfButton::OnClicked)
END_MESSAGE_MAP()

class CReflectDlg : public CDialog {
public:
    CReflectDlg() : CDialog(IDD_GALLERY) {}
    int parentClicks = 0;
    int parentChecks = 0;
    // Has no window until the test subclasses the dialog's button with it, which can happen only
    // after the dialog has been created.
    CSelfButton push;

protected:
    void OnPush() { ++parentClicks; }
    void OnCheck() { ++parentChecks; }
    DECLARE_MESSAGE_MAP()
};

// The parent listens to the push button too. Its count of 0 therefore shows that the control kept
// the click, and not merely that nobody was listening.
BEGIN_MESSAGE_MAP(CReflectDlg, CDialog)
    ON_BN_CLICKED(IDC_G_PUSH, &CReflectDlg::OnPush)
    ON_BN_CLICKED(IDC_G_CHECK, &CReflectDlg::OnCheck)
END_MESSAGE_MAP()

TEST_F(WndTest, ControlNotificationsAndOwnerDrawAreReflected) {
    CReflectDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_GALLERY));
    dlg.ShowWindow(SW_SHOW);
    // Reflection needs a permanent object for the control, which exists from here on. The check
    // box gets none, so its click goes to the dialog as usual.
    ASSERT_TRUE(dlg.push.SubclassDlgItem(IDC_G_PUSH, &dlg));
    EXPECT_TRUE(drive::click(dlg.push.m_hWnd));
    EXPECT_TRUE(drive::click(::GetDlgItem(dlg.m_hWnd, IDC_G_CHECK)));
    EXPECT_EQ(dlg.push.clicks, 1);
    EXPECT_EQ(dlg.parentClicks, 0) << "the control handled its own click";
    EXPECT_EQ(dlg.parentChecks, 1);

    // The message is made by hand and sent straight to the dialog, so the test does not depend on
    // painting. The other fields may stay zero because DrawItem only counts.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = IDC_G_PUSH;
    dis.hwndItem = dlg.push.m_hWnd;
    EXPECT_EQ(dlg.SendMessage(WM_DRAWITEM, IDC_G_PUSH, reinterpret_cast<LPARAM>(&dis)), TRUE);
    EXPECT_EQ(dlg.push.draws, 1);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.push.m_hWnd, nullptr) << "the control's object let go when its window went";
}

// Exceptions thrown by a handler are reported and do not cross the window system.
class CThrowingWnd : public CWnd {
protected:
    // No return value is needed, since the throwing call does not come back.
    LRESULT OnUser(WPARAM, LPARAM) { AfxThrowInvalidArgException(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_MESSAGE(WM_USER, &CThrowingWnd::OnUser)
END_MESSAGE_MAP()

TEST_F(WndTest, HandlerExceptionsAreReportedNotPropagated) {
    CThrowingWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), L"throws", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // The framework catches the exception before it leaves the window procedure, so the sender
    // simply gets 0 and the error is found in the message box log.
    EXPECT_EQ(w.SendMessage(WM_USER), 0);
    auto boxes = kvo::user::messageBoxLog();
    // Exactly one box is expected because the fixture empties the log before each test. The
    // assertion also guards the index in the next line.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.empty());
    w.DestroyWindow();
}

TEST_F(WndTest, ReportErrorShowsAMessageBox) {
    // While it lives, this object is the current application, and that is where the caption of the
    // box comes from.
    CWinApp app(L"Reporter");
    // The exception lives on the stack, so it is created with FALSE and must not be freed through
    // Delete.
    CInvalidArgException e(FALSE);
    EXPECT_EQ(e.ReportError(MB_OK), IDOK);
    auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].caption, L"Reporter") << "the application's name is the caption";
    wchar_t text[256] = {};
    ASSERT_TRUE(e.GetErrorMessage(text, 256));
    // The box must show the same text that GetErrorMessage returns, so both ways of asking agree.
    EXPECT_EQ(boxes[0].text, text);
}

// A drawing object deletes its handle in its destructor. The handle is kept outside the block so
// that it can be examined once the object is gone.
TEST_F(WndTest, DrawingObjectsOwnTheirHandles) {
    HGDIOBJ pen = nullptr;
    {
        CPen p(PS_SOLID, 1, RGB(255, 0, 0));
        pen = p.m_hObject;
        EXPECT_EQ(CGdiObject::FromHandle(pen), &p);
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 8, 8));
        // Drawing needs a bitmap in the memory context. The object it replaces is remembered, so
        // that it can be put back before the new one is deleted.
        CBitmap* oldBmp = dc.SelectObject(&bmp);
        CPen* old = dc.SelectObject(&p);
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(old->IsKindOf(RUNTIME_CLASS(CPen))) << "the previous pen comes back as a pen";
        dc.MoveTo(0, 3);
        // A line leaves out its end point, so going from 0 to 8 paints the pixels 0 to 7 of row 3,
        // the full width of the bitmap.
        dc.LineTo(8, 3);
        EXPECT_EQ(dc.GetPixel(4, 3), RGB(255, 0, 0));
        dc.FillSolidRect(0, 0, 2, 2, RGB(0, 0, 255));
        EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
        // The earlier objects go back in before the block ends. The destructors run in reverse
        // order, with the bitmap before the context, and a bitmap or pen should not be deleted
        // while it is still selected.
        dc.SelectObject(old);
        dc.SelectObject(oldBmp);
    }
    // GetObjectType answers 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(pen), 0u) << "the pen was deleted with its object";
}

// No module state or application object is set up here, so the lookup runs with the host's own
// resource handle. An unknown id must be reported as a failure.
TEST_F(WndTest, StringsComeFromTheResourceChain) {
    CString s;
    EXPECT_TRUE(s.LoadString(IDS_GREETING));
    EXPECT_EQ(s, L"Hello from the test program");
    EXPECT_FALSE(s.LoadString(4242));
}

}  // namespace
