// Windows and classes: registration, creation and destruction order, the
// tree and z-order, window longs, state and geometry.
#include "test_support.h"

using namespace usertest;

namespace {

// Checks window classes and windows through the public Win32 calls, comparing return values, the
// last error and the messages that recordingProc logs. That log, seen(), is shared: the fixture
// clears it before a test, and a test clears it again before a step whose messages it counts.
// Windows passed to own() are destroyed by the fixture; others have to go with a parent or owner
// or be destroyed by the test, because the fixture compares the window count at the end. Class
// tests register under made-up module handles and remove their classes themselves.
LRESULT CALLBACK otherProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The handle serves as a key and is not dereferenced here: 1 gives 0x7001000 and 2 gives
// 0x7002000, so different numbers are different modules.
HINSTANCE fakeModule(int n) { return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x7000000 + n * 0x1000)); }

// Answers 0 when registration fails and leaves the last error as RegisterClassExW set it, so a
// caller that checks the error clears it first.
ATOM registerIn(HINSTANCE module, const wchar_t* name, UINT style = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = otherProc;
    wc.hInstance = module;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

}  // namespace

TEST_F(WindowTest, ClassRegistrationIsKeyedByModuleAndName) {
    HINSTANCE a = fakeModule(1), b = fakeModule(2);
    ASSERT_NE(registerIn(a, L"Twin"), 0);
    ASSERT_NE(registerIn(b, L"twin"), 0) << "another module's class of the same name is a second class";
    // Cleared so that the error read afterwards must come from this call and not from an earlier
    // one.
    SetLastError(0);
    EXPECT_EQ(registerIn(a, L"TWIN"), 0) << "names compare case-insensitively within one module";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // Both lookups match by name in either casing; hInstance tells which of the two classes was
    // found.
    ASSERT_TRUE(GetClassInfoExW(a, L"twin", &info));
    EXPECT_EQ(info.hInstance, a);
    ASSERT_TRUE(GetClassInfoExW(b, L"Twin", &info));
    EXPECT_EQ(info.hInstance, b);
    EXPECT_FALSE(GetClassInfoExW(fakeModule(3), L"Twin", &info)) << "a third module sees neither local class";

    // System classes are found from any module; a global class from any module too.
    EXPECT_TRUE(GetClassInfoExW(fakeModule(3), L"button", &info));
    // CS_GLOBALCLASS opens the class to other modules, but the information still names the module
    // that registered it.
    ASSERT_NE(registerIn(a, L"SharedGlobal", CS_GLOBALCLASS), 0);
    EXPECT_TRUE(GetClassInfoExW(fakeModule(3), L"SharedGlobal", &info));
    EXPECT_EQ(info.hInstance, a);

    // The module argument picks between the two classes named Twin, here the one of b.
    HWND w = CreateWindowExW(0, L"Twin", L"", 0, 0, 0, 10, 10, nullptr, nullptr, b, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetClassLongPtrW(w, GCLP_HMODULE)), b);
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(L"Twin", b)) << "a class with windows stays";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(w);
    // Classes outlive the windows and the test, so they are removed here; a leftover would make
    // the same registration fail if the test ran again in this process. The window of b's class
    // had to be destroyed first.
    for (auto [m, n] : {std::pair{a, L"Twin"}, {b, L"Twin"}, {a, L"SharedGlobal"}}) EXPECT_TRUE(UnregisterClassW(n, m));
    EXPECT_FALSE(UnregisterClassW(L"Twin", a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, UnknownClassFailsWithItsError) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 1407u);
}

TEST_F(WindowTest, SystemClassesExist) {
    // Nothing here registers these names, so they must already exist; they are looked up with a
    // null module.
    for (const wchar_t* name : {L"Button", L"Edit", L"Static", L"ComboBox", L"ListBox", L"SysListView32",
                                L"SysTabControl32", L"msctls_updown32", L"RICHEDIT", L"RichEdit20W", L"#32770"}) {
        WNDCLASSW wc{};
        EXPECT_TRUE(GetClassInfoW(nullptr, name, &wc)) << name;
    }
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
    HWND parent = makeWindow();
    ASSERT_TRUE(parent);
    HWND child = makeWindow(parent, 7, WS_VISIBLE);
    HWND grandChild = makeWindow(child, 8);
    ASSERT_TRUE(child && grandChild);

    using P = std::vector<std::pair<HWND, UINT>>;
    EXPECT_EQ(only({WM_NCCREATE, WM_CREATE}),
              (P{{parent, WM_NCCREATE}, {parent, WM_CREATE}, {child, WM_NCCREATE}, {child, WM_CREATE},
                 {grandChild, WM_NCCREATE}, {grandChild, WM_CREATE}}));
    // The parent hears about its new child.
    auto notes = only({WM_PARENTNOTIFY});
    // The grandchild's creation may add a later entry, so only the first one is compared: it
    // belongs to the child and reaches the parent.
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().first, parent);

    seen().clear();
    // The focus is put inside the subtree about to go, below the window that is destroyed, so the
    // check further down covers a focused descendant too.
    SetFocus(grandChild);
    ASSERT_EQ(GetFocus(), grandChild);
    ASSERT_TRUE(DestroyWindow(child));
    // WM_DESTROY runs from the top down and WM_NCDESTROY from the bottom up, so a window gets its
    // last message after its children have had theirs.
    EXPECT_EQ(only({WM_DESTROY, WM_NCDESTROY}),
              (P{{child, WM_DESTROY}, {grandChild, WM_DESTROY}, {grandChild, WM_NCDESTROY}, {child, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandChild));
    EXPECT_EQ(GetFocus(), parent) << "focus leaves a destroyed window for its parent";
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    DestroyWindow(parent);
}

TEST_F(WindowTest, CreateFailsWhenCreateAnswersMinusOne) {
    // The text "fail" makes recordingProc answer -1 to WM_CREATE.
    HWND h = makeWindow(nullptr, 0, 0, L"fail");
    EXPECT_EQ(h, nullptr);
    auto msgs = only({WM_CREATE, WM_DESTROY, WM_NCDESTROY});
    // The half-made window still gets both destruction messages, so a procedure can release what
    // it set up. The caller has only a null handle; the dead one is taken from the log.
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_FALSE(IsWindow(msgs[0].first));
}

TEST_F(WindowTest, HandlesAreNotReusedRightAway) {
    std::vector<HWND> many;
    for (int i = 0; i < 8; ++i) many.push_back(makeWindow());
    for (HWND h : many) {
        EXPECT_NE(h, GetDesktopWindow());
        DestroyWindow(h);
    }
    // Destroyed right before the next creation, the moment when a handle would most easily be
    // given out again.
    HWND first = makeWindow();
    DestroyWindow(first);
    HWND second = own(makeWindow());
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    // A live window of this class would answer 1 * 2 = 2, so 0 shows that the message did not
    // reach the procedure.
    EXPECT_EQ(SendMessageW(first, WM_USER, 1, 0), 0) << "a dead handle answers nothing";
}

TEST_F(WindowTest, SiblingZOrderFollowsSetWindowPos) {
    HWND parent = own(makeWindow());
    HWND a = makeWindow(parent, 1), b = makeWindow(parent, 2), c = makeWindow(parent, 3);
    // Walks the children from the top of the z-order down.
    auto order = [&] {
        std::vector<HWND> v;
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) v.push_back(h);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<HWND>{a, b, c})) << "children keep creation order";
    struct Case {
        HWND moved;
        HWND after;
        std::vector<HWND> expect;
    };
    // The rows build on each other: from a, b, c the moves give c, a, b, then a, b, c, then b, a,
    // c and last b, c, a. Reordering them breaks the expected lists, and the neighbour checks
    // below rely on the last order.
    for (const auto& k : std::vector<Case>{{c, HWND_TOP, {c, a, b}},
                                           {c, HWND_BOTTOM, {a, b, c}},
                                           {a, b, {b, a, c}},
                                           {c, b, {b, c, a}}}) {
        ASSERT_TRUE(SetWindowPos(k.moved, k.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
        EXPECT_EQ(order(), k.expect);
    }
    EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetTopWindow(parent), b);
    EXPECT_EQ(GetDlgItem(parent, 3), c);
    EXPECT_EQ(GetDlgCtrlID(c), 3);
    EXPECT_EQ(GetParent(c), parent);
    // The new window is top-level, not a child of parent, so it cannot serve as the position to
    // insert after.
    EXPECT_FALSE(SetWindowPos(a, own(makeWindow()), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        << "insert-after must be a sibling";
}

TEST_F(WindowTest, WindowLongsAndExtraBytes) {
    HWND h = own(makeWindow(nullptr, 0, WS_CAPTION));
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recordingProc));
    // The value needs more than 32 bits, so a slot of LONG size would cut it.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0x1234567890LL);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0x1234567890LL);
    // The class reserves 16 extra bytes: an 8-byte value at offset 8 ends exactly at 16, while one
    // at offset 9 would end at 17.
    SetWindowLongPtrW(h, 8, -5);
    EXPECT_EQ(GetWindowLongPtrW(h, 8), -5);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(h, 9), 0) << "beyond cbWndExtra";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // Setting a long returns the value it replaces, here the style the window was created with.
    LONG old = SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_BORDER));
    EXPECT_EQ(static_cast<DWORD>(old) & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), static_cast<DWORD>(WS_POPUP | WS_BORDER));
    // Subclassing: the new procedure answers, the old one is reachable through CallWindowProc.
    static WNDPROC previous;
    // A lambda converted to a plain function pointer cannot capture, so the old procedure is kept
    // in a static variable.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER) return CallWindowProcW(previous, w, m, wp, lp) + 1;
            return CallWindowProcW(previous, w, m, wp, lp);
        })));
    // recordingProc doubles 10 to 20 and the new procedure adds 1.
    EXPECT_EQ(SendMessageW(h, WM_USER, 10, 0), 21);
}

TEST_F(WindowTest, TextEnableAndShowState) {
    HWND parent = own(makeWindow(nullptr, 0, 0, L"Top"));
    HWND child = makeWindow(parent, 1, WS_VISIBLE, L"Child");
    wchar_t buf[8];
    EXPECT_EQ(GetWindowTextW(parent, buf, 8), 3);
    EXPECT_STREQ(buf, L"Top");
    ASSERT_TRUE(SetWindowTextW(child, L"A longer text"));
    EXPECT_EQ(GetWindowTextLengthW(child), 13);
    // Eight elements hold seven characters and the terminator.
    EXPECT_EQ(GetWindowTextW(child, buf, 8), 7) << "cut to the buffer";
    EXPECT_STREQ(buf, L"A longe");
    wchar_t cls[32];
    EXPECT_EQ(GetClassNameW(child, cls, 32), 12);
    EXPECT_STREQ(cls, L"KvoRecording");

    // The child has WS_VISIBLE itself; visibility also asks the ancestors, and the parent was
    // created without it.
    EXPECT_FALSE(IsWindowVisible(child)) << "a hidden parent hides its children";
    seen().clear();
    EXPECT_FALSE(ShowWindow(parent, SW_SHOWNOACTIVATE));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(parent, SW_SHOWNOACTIVATE)) << "answers the previous visibility";
    EXPECT_EQ(only({WM_SHOWWINDOW}).size(), 1u) << "no message without a change";

    seen().clear();
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_TRUE(EnableWindow(child, FALSE)) << "answers whether it was disabled";
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_EQ(only({WM_ENABLE}).size(), 1u);
    SetFocus(child);
    EnableWindow(child, TRUE);
    // The focus is asked for again once the child is enabled, since a disabled window cannot take
    // it.
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    EnableWindow(child, FALSE);
    EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus";
}

TEST_F(WindowTest, GeometryOfFramedWindowsAndChildren) {
    HWND top = own(CreateWindowExW(0, recordingClass(), L"", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, 100, 50, 400,
                                   300, nullptr, nullptr, nullptr, nullptr));
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.right - wr.left, 400);
    // With a frame of 4 pixels the width is 400 - 2 * 4 = 392; the caption takes height only.
    // AdjustWindowRectEx below goes the other way, from 392 back to 400.
    EXPECT_EQ(cr.right, 400 - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(cr.bottom, 300 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
    RECT adj{0, 0, cr.right, cr.bottom};
    AdjustWindowRectEx(&adj, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, FALSE, 0);
    // Sizes are compared, not edges, because the frame grows the rectangle to the left and above
    // zero as well.
    EXPECT_EQ(adj.right - adj.left, 400);
    EXPECT_EQ(adj.bottom - adj.top, 300);

    // The rectangle gives 50 by 20 at 10, 20, so the move to 30, 40 with 80 by 60 changes both
    // position and size.
    HWND child = makeWindow(top, 1, WS_BORDER, L"", RECT{10, 20, 60, 40});
    seen().clear();
    ASSERT_TRUE(MoveWindow(child, 30, 40, 80, 60, TRUE));
    auto sizes = only({WM_SIZE, WM_MOVE});
    ASSERT_EQ(sizes.size(), 2u) << "a move that also sizes gives WM_MOVE and WM_SIZE";
    RECT childScreen;
    GetWindowRect(child, &childScreen);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(childScreen.left, origin.x + 30);
    EXPECT_EQ(childScreen.top, origin.y + 40);
    POINT p{5, 5};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, origin.x + 30 + 1 + 5) << "a child's client area starts inside its border";
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 5);
    POINT pts[2] = {{0, 0}, {10, 10}};
    MapWindowPoints(child, top, pts, 2);
    // The child's client origin lies at its position plus the 1-pixel border: 30 + 1 = 31 across,
    // and 40 + 1 + 10 = 51 down for the second point.
    EXPECT_EQ(pts[0].x, 31);
    EXPECT_EQ(pts[1].y, 51);

    seen().clear();
    // The zeros are ignored because the flags keep position, size and order.
    SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(only({WM_SIZE, WM_MOVE}).empty()) << "nothing changed, nothing reported";
}

TEST(SystemMetrics, FixedScreenAndClassicColours) {
    struct Case {
        int index;
        int value;
    };
    for (auto c : {Case{SM_CXSCREEN, 1920}, Case{SM_CYSCREEN, 1080}, Case{SM_CYCAPTION, 19}, Case{SM_CXBORDER, 1},
                   Case{SM_CXDLGFRAME, 3}, Case{SM_CXFRAME, 4}, Case{SM_CXEDGE, 2}, Case{SM_CXVSCROLL, 17}})
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_NE(GetSysColorBrush(COLOR_BTNFACE), nullptr);
    // Asking twice gives the same handle: a system colour's brush is shared, so a caller must not
    // delete it.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
}

TEST_F(WindowTest, OwnedWindowsGoWithTheirOwner) {
    HWND owner = makeWindow();
    // With WS_POPUP the parent argument names the owner, and the popup does not become a child.
    HWND popup = CreateWindowExW(0, recordingClass(), L"", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(popup);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner) << "GetParent answers the owner of a popup";
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowTest, SetParentMovesAWindowAndRefusesCycles) {
    HWND a = own(makeWindow());
    HWND b = own(makeWindow());
    HWND child = makeWindow(a, 5);
    EXPECT_EQ(SetParent(child, b), a);
    EXPECT_EQ(GetParent(child), b);
    EXPECT_EQ(GetDlgItem(a, 5), nullptr);
    EXPECT_EQ(GetDlgItem(b, 5), child);
    // child now lies under b, so putting b under child would close a loop; the refused call
    // answers null.
    EXPECT_EQ(SetParent(b, child), nullptr) << "a window cannot become its own descendant's child";
}
