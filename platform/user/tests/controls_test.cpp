// The standard controls as a user and as code drive them: buttons, statics,
// edits, combo boxes, list boxes, and the clipboard behind cut and paste.
#include <thread>

#include "kvo/user/drive.h"
#include "test_support.h"

using namespace usertest;
namespace drive = kvo::user::drive;

namespace {

// Puts child controls on a recording parent window, drives them by sent messages or simulated
// input, and compares text, selection, return values and notifications. A control reports to its
// parent with WM_COMMAND; seen() holds the recorded messages and notes() picks out the codes for
// one control id. A test that checks notifications clears seen() after setup and just before the
// action it measures, so older messages do not count. The clipboard and global memory tests at
// file scope use the API directly and need no parent window.
class ControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent_ = own(makeWindow(nullptr, 0, WS_VISIBLE, L"", RECT{0, 0, 400, 300}));
    }
    // The id travels in the menu parameter, which for a child window means its control id. The
    // default of 10 matches the default of notes(), so a second control that must stay out of the
    // results needs another id. The child is destroyed along with parent_.
    HWND make(const wchar_t* cls, DWORD style, const wchar_t* text = L"", int id = 10) {
        return CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, 10, 10, 120, 100, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // Notification codes the parent received from control `id`, in order.
    std::vector<WORD> notes(int id = 10) {
        std::vector<WORD> v;
        // WM_COMMAND packs the control id in the low word of wParam and the notification code in
        // the high word.
        for (const auto& s : seen())
            if (s.hwnd == parent_ && s.msg == WM_COMMAND && LOWORD(s.wParam) == id) v.push_back(HIWORD(s.wParam));
        return v;
    }
    HWND parent_ = nullptr;
};

std::wstring windowText(HWND h) { return drive::text(h); }

}  // namespace

TEST_F(ControlTest, ButtonClicksFollowTheirStyle) {
    struct Case {
        DWORD style;
        int clicks;
        UINT checkAfter;
    };
    // BS_CHECKBOX and BS_RADIOBUTTON report the click but leave the state to the parent, so they
    // stay unchecked. BS_AUTO3STATE goes from unchecked to checked, indeterminate and back: two
    // clicks end at indeterminate, three at unchecked. A second click on an auto radio button
    // leaves it checked.
    for (auto c : {Case{BS_PUSHBUTTON, 1, BST_UNCHECKED}, Case{BS_CHECKBOX, 1, BST_UNCHECKED},
                   Case{BS_AUTOCHECKBOX, 1, BST_CHECKED}, Case{BS_AUTOCHECKBOX, 2, BST_UNCHECKED},
                   Case{BS_AUTO3STATE, 2, BST_INDETERMINATE}, Case{BS_AUTO3STATE, 3, BST_UNCHECKED},
                   Case{BS_RADIOBUTTON, 1, BST_UNCHECKED}, Case{BS_AUTORADIOBUTTON, 2, BST_CHECKED}}) {
        HWND b = make(L"Button", c.style | WS_TABSTOP);
        ASSERT_TRUE(b);
        seen().clear();
        for (int i = 0; i < c.clicks; ++i) EXPECT_TRUE(drive::click(b));
        EXPECT_EQ(drive::checkState(b), c.checkAfter) << "style " << c.style << " clicks " << c.clicks;
        // The expected vector repeats BN_CLICKED once per click, so an additional code of another
        // kind fails the test as well.
        EXPECT_EQ(notes(), std::vector<WORD>(c.clicks, BN_CLICKED)) << "style " << c.style;
        EXPECT_EQ(GetFocus(), b) << "a click focuses the button";
        DestroyWindow(b);
    }
}

TEST_F(ControlTest, DisabledButtonsIgnoreClicks) {
    HWND b = make(L"Button", BS_AUTOCHECKBOX);
    EnableWindow(b, FALSE);
    seen().clear();
    EXPECT_FALSE(drive::click(b));
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(drive::checkState(b), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(notes().empty());
}

TEST_F(ControlTest, AutoRadioButtonsClearTheirGroupOnly) {
    // WS_GROUP opens a group that runs until the next sibling with that style, so a and b belong
    // together and c does not.
    HWND a = make(L"Button", BS_AUTORADIOBUTTON | WS_GROUP, L"a", 1);
    HWND b = make(L"Button", BS_AUTORADIOBUTTON, L"b", 2);
    HWND c = make(L"Button", BS_AUTORADIOBUTTON | WS_GROUP, L"c", 3);  // starts the next group
    // c is checked first so that the later clicks on a and b would reveal clearing that crosses
    // the group border.
    drive::click(c);
    drive::click(a);
    drive::click(b);
    EXPECT_EQ(drive::checkState(a), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(drive::checkState(b), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(drive::checkState(c), static_cast<UINT>(BST_CHECKED));
    // BM_SETCHECK from code checks without touching the others.
    SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(drive::checkState(b), static_cast<UINT>(BST_CHECKED));
    // Checks id 1 and unchecks the rest of the range 1 to 2. b was still checked up to here, so
    // its unchecked state below comes from this call.
    EXPECT_TRUE(CheckRadioButton(parent_, 1, 2, 1));
    EXPECT_EQ(IsDlgButtonChecked(parent_, 2), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(ControlTest, ButtonStateImageAndDialogCodes) {
    HWND b = make(L"Button", BS_PUSHBUTTON);
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageW(b, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    HANDLE img = reinterpret_cast<HANDLE>(0x5678);
    // BM_SETIMAGE answers the image it replaces, which is zero for a button that had none.
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, 0, reinterpret_cast<LPARAM>(img)), 0);
    EXPECT_EQ(reinterpret_cast<HANDLE>(SendMessageW(b, BM_GETIMAGE, 0, 0)), img);
    DestroyWindow(b);
    struct Case {
        DWORD style;
        LRESULT code;
    };
    // The dialog manager uses these codes to tell default buttons and radio buttons from others. A
    // group box answers as a static although its class is Button.
    for (auto c : {Case{BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                   Case{BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON}, Case{BS_AUTOCHECKBOX, DLGC_BUTTON},
                   Case{BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON}, Case{BS_GROUPBOX, DLGC_STATIC}}) {
        HWND h = make(L"Button", c.style);
        EXPECT_EQ(SendMessageW(h, WM_GETDLGCODE, 0, 0), c.code) << c.style;
        DestroyWindow(h);
    }
}

TEST_F(ControlTest, OwnerDrawnButtonsAskTheParentToDraw) {
    HWND b = make(L"Button", BS_OWNERDRAW, L"", 33);
    // Messages left from creation are drained first, so a paint still pending from then cannot add
    // a second WM_DRAWITEM to the count.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    seen().clear();
    InvalidateRect(b, nullptr, TRUE);
    // UpdateWindow sends WM_PAINT directly instead of queueing it, so the drawing request has
    // arrived when it returns and no message loop is needed.
    UpdateWindow(b);
    auto draws = only({WM_DRAWITEM});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].first, parent_);
    EXPECT_EQ(seen().back().wParam, 33u);
}

TEST_F(ControlTest, StaticKeepsTextAndIcon) {
    HWND s = make(L"Static", SS_LEFT, L"Label");
    EXPECT_EQ(windowText(s), L"Label");
    HICON icon = reinterpret_cast<HICON>(0x1234);
    EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(s, STM_GETICON, 0, 0)), icon);
    EXPECT_EQ(SendMessageW(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ControlTest, EditTypingHonoursStyleAndLimit) {
    struct Case {
        DWORD style;
        int limit;
        std::wstring typed;
        std::wstring expect;
        bool changes;
    };
    // ES_NUMBER drops the letter and the dot, so 1a2.3 leaves 123. With a limit of 4, abcd fits
    // and e and f are refused. Backspace is typed as a character: ab, then a, then ac. Return
    // becomes a CR LF pair in a multiline edit and is dropped in a single-line one. The last field
    // says whether EN_CHANGE is expected.
    for (const auto& c : std::vector<Case>{
             {0, 0, L"abc", L"abc", true},
             {ES_NUMBER, 0, L"1a2.3", L"123", true},
             {ES_READONLY, 0, L"abc", L"", false},
             {0, 4, L"abcdef", L"abcd", true},
             {ES_UPPERCASE, 0, L"MiX", L"MIX", true},
             {0, 0, L"ab\bc", L"ac", true},
             {ES_MULTILINE, 0, L"a\rb", L"a\r\nb", true},
             {0, 0, L"a\rb", L"ab", true},
         }) {
        HWND e = make(L"Edit", c.style);
        // A limit of 0 in the table means the row keeps the control's own limit and skips the
        // EN_MAXTEXT check below.
        if (c.limit) SendMessageW(e, EM_LIMITTEXT, c.limit, 0);
        seen().clear();
        drive::type(e, c.typed);
        EXPECT_EQ(windowText(e), c.expect) << "typed " << std::string(c.typed.begin(), c.typed.end());
        auto n = notes();
        bool changed = std::count(n.begin(), n.end(), EN_CHANGE) > 0;
        EXPECT_EQ(changed, c.changes);
        if (c.limit) {
            EXPECT_NE(std::count(n.begin(), n.end(), EN_MAXTEXT), 0) << "the limit is reported";
        }
        DestroyWindow(e);
    }
}

TEST_F(ControlTest, EditSelectionReplaceUndoAndNotifications) {
    HWND e = make(L"Edit", ES_AUTOHSCROLL, L"hello world");
    // An end of -1 selects to the end of the text. hello world has 11 characters, so the selection
    // runs from 6 to 11.
    SendMessageW(e, EM_SETSEL, 6, -1);
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 11u);
    seen().clear();
    // TRUE makes the replacement undoable; EM_CANUNDO and EM_UNDO below depend on it.
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"there"));
    EXPECT_EQ(windowText(e), L"hello there");
    EXPECT_EQ(notes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE})) << "EN_UPDATE comes before EN_CHANGE";
    EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
    EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
    SendMessageW(e, EM_UNDO, 0, 0);
    EXPECT_EQ(windowText(e), L"hello world");
    // 100 becomes the text length 11 and the pair is put in order, giving 2 to 11.
    SendMessageW(e, EM_SETSEL, 100, 2);  // out of range clamps; order does not matter
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 11u);

    seen().clear();
    SetWindowTextW(e, L"set");
    EXPECT_EQ(notes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE})) << "WM_SETTEXT notifies too";
    EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0)) << "and resets the modified flag";

    EXPECT_TRUE(SendMessageW(e, EM_SETREADONLY, TRUE, 0));
    EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(IsWindowEnabled(e)) << "read-only stays enabled";
    drive::type(e, L"x", false);
    EXPECT_EQ(windowText(e), L"set");
    SendMessageW(e, EM_SETREADONLY, FALSE, 0);

    // Id 11 keeps this edit's own focus codes out of notes(), which filters on id 10.
    HWND other = make(L"Edit", 0, L"", 11);
    SetFocus(other);
    seen().clear();
    SetFocus(e);
    SetFocus(other);
    auto n = notes();
    EXPECT_EQ(n.back(), EN_KILLFOCUS);
    EXPECT_NE(std::find(n.begin(), n.end(), EN_SETFOCUS), n.end());
}

TEST_F(ControlTest, CutCopyPasteGoThroughTheClipboard) {
    HWND e = make(L"Edit", 0, L"abcdef");
    HWND num = make(L"Edit", ES_NUMBER, L"", 11);
    // The end position is exclusive, so characters 1 and 2, the text bc, are cut.
    SendMessageW(e, EM_SETSEL, 1, 3);
    SendMessageW(e, WM_CUT, 0, 0);
    EXPECT_EQ(windowText(e), L"adef");
    ASSERT_TRUE(OpenClipboard(parent_));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "narrow text is made from wide text";
    HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(narrow);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), "bc");
    GlobalUnlock(narrow);
    CloseClipboard();
    // An empty selection at 4, the end of adef, makes the paste insert there without replacing
    // text.
    SendMessageW(e, EM_SETSEL, 4, 4);
    SendMessageW(e, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(e), L"adefbc");
    SendMessageW(num, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(num), L"") << "a number edit refuses letters";
    // Puts a on the clipboard in place of bc. WM_CLEAR then deletes the whole text without
    // touching the clipboard, so the last paste gives a and not the deleted text.
    SendMessageW(e, EM_SETSEL, 0, 1);
    SendMessageW(e, WM_COPY, 0, 0);
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_CLEAR, 0, 0);
    EXPECT_EQ(windowText(e), L"");
    SendMessageW(e, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(e), L"a");
}

TEST(Clipboard, FormatsOwnershipAndNarrowText) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "Gr\xfc\xdf";  // single-byte ANSI text
    // sizeof text is 5, four characters and the terminator, which marks the end of CF_TEXT data
    // for its readers.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(h), text, sizeof text);
    GlobalUnlock(h);
    // On success the block belongs to the clipboard, so the test must not free it. From here on h
    // serves as a handle value to compare and query.
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
    UINT rtf = RegisterClipboardFormatW(L"Rich Text Format");
    EXPECT_GE(rtf, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(L"rich text format"), rtf) << "names compare case-insensitively";
    wchar_t name[32];
    EXPECT_GT(GetClipboardFormatNameW(rtf, name, 32), 0);
    EXPECT_STREQ(name, L"Rich Text Format");
    HGLOBAL r = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_EQ(GlobalLock(r), r) << "fixed memory is its own handle";
    GlobalUnlock(r);
    SetClipboardData(rtf, r);
    EXPECT_TRUE(CloseClipboard());

    EXPECT_FALSE(GetClipboardData(CF_TEXT)) << "reading needs the clipboard open";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    {
        // The two events make the overlap certain: opened says that the other thread holds the
        // clipboard, checked says that it may close it. The 5000 ms limits keep a failed step from
        // blocking the run for good.
        HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE checked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread other([&] {
            EXPECT_TRUE(OpenClipboard(nullptr));
            SetEvent(opened);
            WaitForSingleObject(checked, 5000);
            EXPECT_TRUE(CloseClipboard());
        });
        WaitForSingleObject(opened, 5000);
        EXPECT_FALSE(OpenClipboard(nullptr)) << "another thread has it open";
        EXPECT_FALSE(CloseClipboard()) << "nor can this thread close it";
        SetEvent(checked);
        // The thread uses both events by reference, so it is joined before their handles are
        // closed.
        other.join();
        CloseHandle(opened);
        CloseHandle(checked);
    }

    ASSERT_TRUE(OpenClipboard(nullptr));
    // This format was not stored by the test; it is derived from the CF_TEXT block. Taking the
    // expected text from fromAnsi avoids fixing a code page here.
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(wide))), kvo::win::fromAnsi(text));
    GlobalUnlock(wide);
    EXPECT_TRUE(IsClipboardFormatAvailable(rtf));
    EXPECT_EQ(GlobalSize(GetClipboardData(rtf)), 4u);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GlobalSize(h), 0u) << "emptying frees what the clipboard owned";
    CloseClipboard();
}

TEST(GlobalMemory, HandlesLocksAndSizes) {
    // GHND means moveable and zero-initialized, which the lock check and the look at p[9], the
    // last of the 10 bytes, rely on.
    HGLOBAL m = GlobalAlloc(GHND, 10);
    ASSERT_TRUE(m);
    auto* p = static_cast<BYTE*>(GlobalLock(m));
    ASSERT_TRUE(p);
    EXPECT_NE(static_cast<void*>(p), static_cast<void*>(m)) << "moveable memory is reached through a lock";
    EXPECT_EQ(p[9], 0) << "zero-initialized";
    EXPECT_EQ(GlobalHandle(p), m);
    EXPECT_EQ(GlobalSize(m), 10u);
    // GlobalUnlock returns FALSE when the lock count reaches zero. NO_ERROR tells this success
    // from a failure, so the error is read straight after the call.
    EXPECT_TRUE(GlobalUnlock(m) == FALSE && GetLastError() == NO_ERROR);
    // The handle survives the resize but the memory may move, so p must not be used after this.
    ASSERT_EQ(GlobalReAlloc(m, 100, GMEM_MOVEABLE), m);
    EXPECT_EQ(GlobalSize(m), 100u);
    EXPECT_EQ(GlobalFree(m), nullptr);
    EXPECT_EQ(GlobalSize(m), 0u);
    EXPECT_EQ(GlobalFree(m), m) << "a freed handle is refused";
}

TEST_F(ControlTest, ComboBoxRowsTable) {
    HWND cb = make(L"ComboBox", CBS_DROPDOWNLIST | CBS_SORT);
    // CBS_SORT orders them as Apple 0, apricot 1, fig 2, pear 3; the table's indexes refer to this
    // order.
    for (const wchar_t* s : {L"pear", L"Apple", L"fig", L"apricot"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    struct Case {
        UINT msg;
        WPARAM wp;
        const wchar_t* text;
        LRESULT expect;
    };
    // The rows run in order on one combo box and build on each other. A search starts after the
    // given row and wraps: ap after -1 finds 0, after 0 finds 1, after 1 comes round to 0.
    // CB_INSERTSTRING ignores the sorting, so zz becomes row 0 and pushes the selection from 3 to
    // 4. Deleting it returns the 4 rows left and moves the selection back to 3.
    for (auto c : {Case{CB_GETCOUNT, 0, nullptr, 4}, Case{CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), L"FIG", 2},
                   Case{CB_FINDSTRING, static_cast<WPARAM>(-1), L"ap", 0}, Case{CB_FINDSTRING, 0, L"ap", 1},
                   Case{CB_FINDSTRING, 1, L"ap", 0}, Case{CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), L"kiwi", CB_ERR},
                   Case{CB_GETLBTEXTLEN, 3, nullptr, 4}, Case{CB_GETLBTEXTLEN, 9, nullptr, CB_ERR},
                   Case{CB_GETCURSEL, 0, nullptr, CB_ERR}, Case{CB_SETCURSEL, 7, nullptr, CB_ERR},
                   Case{CB_SELECTSTRING, static_cast<WPARAM>(-1), L"pe", 3}, Case{CB_GETCURSEL, 0, nullptr, 3},
                   Case{CB_INSERTSTRING, 0, L"zz", 0}, Case{CB_GETCURSEL, 0, nullptr, 4},
                   Case{CB_DELETESTRING, 0, nullptr, 4}, Case{CB_GETCURSEL, 0, nullptr, 3}}) {
        EXPECT_EQ(SendMessageW(cb, c.msg, c.wp, reinterpret_cast<LPARAM>(c.text)), c.expect)
            << "message " << std::hex << c.msg;
    }
    wchar_t buf[16];
    SendMessageW(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, L"Apple") << "sorted case-insensitively";
    EXPECT_EQ(windowText(cb), L"pear") << "a drop list shows its selected row";
    SendMessageW(cb, CB_SETITEMDATA, 1, 0xBEEF);
    EXPECT_EQ(SendMessageW(cb, CB_GETITEMDATA, 1, 0), 0xBEEF);
    SendMessageW(cb, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(cb, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(windowText(cb), L"");
}

TEST_F(ControlTest, ComboSelChangeOnlyOnUserAction) {
    HWND cb = make(L"ComboBox", CBS_DROPDOWNLIST);
    for (const wchar_t* s : {L"one", L"two", L"three"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    seen().clear();
    SendMessageW(cb, CB_SETCURSEL, 1, 0);
    EXPECT_TRUE(notes().empty()) << "no notification for a change made by code";
    ASSERT_TRUE(drive::choose(cb, L"three"));
    auto n = notes();
    // Focus codes depend on where the focus was before, so they are removed and the order of the
    // rest is compared exactly.
    n.erase(std::remove_if(n.begin(), n.end(), [](WORD w) { return w == CBN_SETFOCUS || w == CBN_KILLFOCUS; }),
            n.end());
    EXPECT_EQ(n, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(drive::selection(cb), 2);
    EXPECT_EQ(drive::selectionText(cb), L"three");
    seen().clear();
    drive::pressKey(VK_UP, {}, cb);
    EXPECT_EQ(drive::selection(cb), 1);
    EXPECT_EQ(notes().front(), CBN_SELCHANGE);
    // The box has three rows, so neither index 5 nor the text four can be chosen.
    EXPECT_FALSE(drive::choose(cb, 5));
    EXPECT_FALSE(drive::choose(cb, L"four"));
}

TEST_F(ControlTest, EditableComboTakesTyping) {
    HWND cb = make(L"ComboBox", CBS_DROPDOWN);
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"alpha"));
    seen().clear();
    drive::type(cb, L"custom");
    EXPECT_EQ(windowText(cb), L"custom");
    EXPECT_EQ(drive::selection(cb), CB_ERR);
    auto n = notes();
    // custom has six letters, and typing each one changes the edit part once.
    EXPECT_EQ(std::count(n.begin(), n.end(), CBN_EDITCHANGE), 6);
    drive::choose(cb, 0);
    EXPECT_EQ(windowText(cb), L"alpha");
}

TEST_F(ControlTest, ListBoxRowsSelectionAndNotifications) {
    // Without LBS_NOTIFY a list box does not send LBN_SELCHANGE, and the counts below would be 0.
    HWND lb = make(L"ListBox", LBS_NOTIFY);
    for (const wchar_t* s : {L"red", L"green", L"blue"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT expect;
    };
    // These rows also build on each other, starting from red, green, blue. Selecting row 5 fails
    // and clears the earlier selection of row 1. Deleting row 0 returns the 2 rows left, and
    // inserting at -1 appends, so end lands at index 2.
    for (auto c : {Case{LB_GETCOUNT, 0, 0, 3}, Case{LB_GETCURSEL, 0, 0, LB_ERR}, Case{LB_SETCURSEL, 1, 0, 1},
                   Case{LB_GETSEL, 1, 0, TRUE}, Case{LB_GETSEL, 0, 0, FALSE}, Case{LB_SETCURSEL, 5, 0, LB_ERR},
                   Case{LB_GETCURSEL, 0, 0, LB_ERR}, Case{LB_DELETESTRING, 0, 0, 2}, Case{LB_DELETESTRING, 9, 0, LB_ERR},
                   Case{LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"end"), 2},
                   Case{LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"END"), 2},
                   Case{LB_SETITEMDATA, 0, 77, TRUE}, Case{LB_GETITEMDATA, 0, 0, 77}}) {
        EXPECT_EQ(SendMessageW(lb, c.msg, c.wp, c.lp), c.expect) << "message " << std::hex << c.msg;
    }
    seen().clear();
    SendMessageW(lb, LB_SETCURSEL, 0, 0);
    EXPECT_TRUE(notes().empty());
    // The table has left green, blue, end, so blue is now row 1.
    ASSERT_TRUE(drive::choose(lb, L"blue"));
    auto n = notes();
    EXPECT_EQ(std::count(n.begin(), n.end(), LBN_SELCHANGE), 1);
    EXPECT_EQ(drive::selectionText(lb), L"blue");
    EXPECT_EQ(drive::selection(lb), 1);
    seen().clear();
    drive::pressKey(VK_DOWN, {}, lb);
    EXPECT_EQ(drive::selection(lb), 2);
    drive::pressKey(VK_DOWN, {}, lb);
    EXPECT_EQ(drive::selection(lb), 2) << "already the last row";
    drive::pressKey(VK_HOME, {}, lb);
    EXPECT_EQ(drive::selection(lb), 0);
    // Three keys were pressed: 1 to 2, 2 to 2 and 2 to 0, of which two changed the row.
    n = notes();
    EXPECT_EQ(std::count(n.begin(), n.end(), LBN_SELCHANGE), 2) << "only a real change notifies";
}

TEST_F(ControlTest, MultipleSelectionListBox) {
    HWND lb = make(L"ListBox", LBS_MULTIPLESEL);
    for (const wchar_t* s : {L"a", L"b", L"c", L"d"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // LB_SETCURSEL is for single-selection lists, so it is refused here and rows are selected with
    // LB_SETSEL, which takes the row in lParam.
    EXPECT_EQ(SendMessageW(lb, LB_SETCURSEL, 1, 0), LB_ERR);
    SendMessageW(lb, LB_SETSEL, TRUE, 1);
    SendMessageW(lb, LB_SETSEL, TRUE, 3);
    drive::choose(lb, 3);  // a click toggles the row
    // Rows 1 and 3 were selected and choosing 3 switched it off, which leaves row 1.
    EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 1);
    int rows[4] = {};
    EXPECT_EQ(SendMessageW(lb, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(rows)), 1);
    EXPECT_EQ(rows[0], 1);
}

TEST_F(ControlTest, ParentMayDestroyAControlFromItsNotification) {
    // The replacement procedure must convert to a plain function pointer, so it cannot capture; a
    // static is how it reaches the old procedure.
    static WNDPROC previous;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COMMAND && (HIWORD(wp) == BN_CLICKED || HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == EN_CHANGE))
                DestroyWindow(reinterpret_cast<HWND>(lp));
            return CallWindowProcW(previous, h, m, wp, lp);
        })));
    HWND b = make(L"Button", BS_AUTOCHECKBOX);
    // The button is still handling BM_CLICK when the parent destroys it, so this checks that the
    // call returns normally with its window gone.
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(b));
    HWND cb = make(L"ComboBox", CBS_DROPDOWNLIST);
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"x"));
    // Nothing is selected yet, so Down picks row 0, and that change sends CBN_SELCHANGE.
    SendMessageW(cb, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(IsWindow(cb));
    HWND e = make(L"Edit", 0);
    SendMessageW(e, WM_CHAR, L'a', 0);
    EXPECT_FALSE(IsWindow(e));
    // The parent gets its former procedure back before the fixture is torn down.
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}
