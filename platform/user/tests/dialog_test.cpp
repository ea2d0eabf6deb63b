// Dialogs from templates: geometry in dialog units, creation messages,
// keyboard navigation, default and cancel buttons, modal loops driven by the
// responder, message boxes, and templates found through resources.
#include "kvo/user/drive.h"
#include "kvo/win/resource.h"
#include "test_support.h"

using namespace usertest;
namespace drive = kvo::user::drive;
using kvo::res::DialogControl;
using kvo::res::DialogTemplate;

namespace {

// Builds dialogs from templates held in memory, opens them modeless or modal, and checks layout,
// focus, keys and results. settingsProc writes what it sees into the global rec, which the fixture
// resets before a test. Modeless dialogs return at once, so a test presses keys and looks at the
// window directly. A modal call does not return until the dialog ends, so a drive::Script must be
// set up beforehand; its handler runs inside the call. Message boxes are answered the same way and
// are also logged.
enum : int { kEdit = 100, kCheck = 101, kRadioA = 102, kRadioB = 103, kCombo = 104, kList = 105, kGroup = 106 };

// Adds WS_CHILD and WS_VISIBLE so that callers pass just what sets a control apart. Position and
// size are in dialog units, not pixels.
DialogControl control(const wchar_t* cls, const wchar_t* text, int id, DWORD style, short x, short y, short cx,
                      short cy) {
    DialogControl c;
    c.className = cls;
    c.text = text;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// One control of each kind, in tab order.
DialogTemplate settingsTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 10;
    t.y = 20;
    t.cx = 200;
    t.cy = 100;
    t.caption = L"Settings";
    t.fontSize = 8;
    t.fontFace = L"MS Shell Dlg";
    // The order and flags here carry the navigation tests. The label stands right before the edit
    // its mnemonic leads to. WS_GROUP on radio A and on the combo box encloses A and B as one
    // group. Radio B, the group box and the RICHEDIT control have no WS_TABSTOP, so Tab passes
    // them by.
    t.controls = {
        control(L"STATIC", L"&Name:", -1, SS_LEFT, 5, 10, 40, 8),
        control(L"EDIT", L"start", kEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 10, 100, 12),
        control(L"BUTTON", L"&Check", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 30, 60, 10),
        control(L"BUTTON", L"A", kRadioA, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 5, 45, 30, 10),
        control(L"BUTTON", L"B", kRadioB, BS_AUTORADIOBUTTON, 40, 45, 30, 10),
        control(L"COMBOBOX", L"", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 80, 30, 60, 50),
        control(L"LISTBOX", L"", kList, LBS_NOTIFY | WS_TABSTOP | WS_BORDER, 150, 30, 45, 40),
        control(L"BUTTON", L"Options", kGroup, BS_GROUPBOX, 2, 25, 75, 35),
        control(L"RICHEDIT", L"", 107, ES_MULTILINE, 5, 62, 60, 12),
        control(L"BUTTON", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 90, 80, 50, 14),
        control(L"BUTTON", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 145, 80, 50, 14),
    };
    return t;
}

// Keeps what settingsProc saw. The texts and states are copied at OK because the controls no
// longer exist once a modal call has returned.
struct DialogRecord {
    std::vector<UINT> commands;
    HWND initFocusArg = nullptr;
    int inits = 0;
    std::wstring editAtOk;
    UINT checkAtOk = 0;
};
DialogRecord rec;

INT_PTR CALLBACK settingsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        ++rec.inits;
        // For WM_INITDIALOG, wParam is the control about to get the focus. Returning TRUE below
        // lets the dialog manager set it there.
        rec.initFocusArg = reinterpret_cast<HWND>(wp);
        HWND combo = GetDlgItem(dlg, kCombo);
        for (const wchar_t* s : {L"one", L"two", L"three"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return TRUE;
    }
    case WM_COMMAND:
        // BN_CLICKED is 0, and commands made from Enter or Escape also have a zero high word, so
        // they are recorded like clicks. Edit notifications have other codes and are left out.
        if (HIWORD(wp) == BN_CLICKED) rec.commands.push_back(LOWORD(wp));
        if (LOWORD(wp) == IDOK) {
            rec.editAtOk = drive::text(GetDlgItem(dlg, kEdit));
            rec.checkAtOk = IsDlgButtonChecked(dlg, kCheck);
            // 5 differs from IDOK, so a result of 5 shows that the value passed here is what the
            // modal call returns.
            EndDialog(dlg, 5);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        rec = DialogRecord{};
        kvo::user::clearMessageBoxLog();
    }
    // The settings template has no WS_VISIBLE, so the window is shown explicitly. On failure null
    // is returned and nothing is registered with own().
    HWND modeless(const DialogTemplate& t = settingsTemplate(), HWND parent = nullptr) {
        HWND d = CreateDialogIndirectParamW(nullptr, &t, parent, settingsProc, 0);
        if (d) ShowWindow(d, SW_SHOW);
        return d ? own(d) : nullptr;
    }
};

// Focuses the starting control, then records the focus after each Tab, with Shift held when going
// back. The starting control itself appears in the result just when the walk comes round to it.
std::vector<HWND> orderOfTab(HWND dlg, HWND from, bool back, int steps) {
    std::vector<HWND> v;
    SetFocus(from);
    for (int i = 0; i < steps; ++i) {
        drive::pressKey(VK_TAB, back ? std::vector<int>{VK_SHIFT} : std::vector<int>{});
        v.push_back(GetFocus());
    }
    return v;
}

}  // namespace

TEST_F(DialogTest, TemplateGeometryIsInDialogUnits) {
    HWND d = modeless();
    ASSERT_TRUE(d);
    RECT client;
    GetClientRect(d, &client);
    // 6 x 13 base units: x * 6 / 4 and y * 13 / 8, rounded half up.
    EXPECT_EQ(client.right, 300);
    // The width is 200 * 6 / 4 = 300 exactly; the height has a fraction of one half and goes up.
    EXPECT_EQ(client.bottom, 163) << "100 * 13 / 8 = 162.5";
    HWND edit = GetDlgItem(d, kEdit);
    RECT er;
    GetWindowRect(edit, &er);
    // The client origin in screen coordinates is subtracted below, which turns the edit's screen
    // rectangle into a position inside the dialog.
    POINT o{0, 0};
    ClientToScreen(d, &o);
    EXPECT_EQ(er.left - o.x, 75);
    EXPECT_EQ(er.top - o.y, 16) << "10 * 13 / 8 = 16.25";
    EXPECT_EQ(er.right - er.left, 150);
    EXPECT_EQ(er.bottom - er.top, 20) << "12 * 13 / 8 = 19.5";
    // 10 * 6 / 4 = 15 and 20 * 13 / 8 = 32.5, rounded to 33. The values are compared with the
    // client area's origin, not with the corner of the frame.
    EXPECT_EQ(o.x, 15) << "a dialog without owner sits at its template position";
    EXPECT_EQ(o.y, 33);
    // With these numbers the mapping has no remainder: 4 * 6 / 4 = 6 and 8 * 13 / 8 = 13, then
    // twice that for the other corner.
    RECT dlu{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(d, &dlu));
    EXPECT_TRUE(EqualRect(&dlu, std::data({RECT{6, 13, 12, 26}})));
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));

    wchar_t cls[32];
    GetClassNameW(d, cls, 32);
    EXPECT_STREQ(cls, L"#32770");
    struct Case {
        int id;
        const wchar_t* cls;
    };
    // The template spells the standard classes in capitals, while GetClassNameW gives the name as
    // registered.
    for (auto c : {Case{kEdit, L"Edit"}, Case{kCheck, L"Button"}, Case{kCombo, L"ComboBox"}, Case{kList, L"ListBox"},
                   Case{107, L"RICHEDIT"}}) {
        GetClassNameW(GetDlgItem(d, c.id), cls, 32);
        EXPECT_STREQ(cls, c.cls) << c.id;
    }
    EXPECT_EQ(drive::text(d), L"Settings");
    EXPECT_EQ(drive::text(GetDlgItem(d, kEdit)), L"start");
}

TEST_F(DialogTest, InitDialogGetsTheFirstTabStopWhichTakesFocus) {
    HWND d = modeless();
    ASSERT_TRUE(d);
    EXPECT_EQ(rec.inits, 1);
    EXPECT_EQ(rec.initFocusArg, GetDlgItem(d, kEdit));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit));
    // a starts at 1, so reading 0 proves that the message wrote it. The template text start has 5
    // characters.
    DWORD a = 1, b = 0;
    SendMessageW(GetDlgItem(d, kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 5u) << "an edit that takes focus from the dialog manager has its text selected";
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(d, kCheck), WM_GETFONT, 0, 0)), font)
        << "controls get the dialog font";
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(DialogTest, TabAndShiftTabWalkTheTabStops) {
    HWND d = modeless();
    ASSERT_TRUE(d);
    auto item = [&](int id) { return GetDlgItem(d, id); };
    // Seven steps visit the six other tab stops and come back to the edit, which also proves the
    // wrap at the end.
    EXPECT_EQ(orderOfTab(d, item(kEdit), false, 7),
              (std::vector<HWND>{item(kCheck), item(kRadioA), item(kCombo), item(kList), item(IDOK), item(IDCANCEL),
                                 item(kEdit)}));
    EXPECT_EQ(orderOfTab(d, item(kEdit), true, 3), (std::vector<HWND>{item(IDCANCEL), item(IDOK), item(kList)}));
    // Disabled and hidden controls are skipped.
    EnableWindow(item(kCheck), FALSE);
    ShowWindow(item(kRadioA), SW_HIDE);
    // Radio B does not step in for the hidden A because it has no WS_TABSTOP, so the combo box is
    // next.
    EXPECT_EQ(orderOfTab(d, item(kEdit), false, 1), (std::vector<HWND>{item(kCombo)}));
}

TEST_F(DialogTest, ArrowKeysMoveWithinARadioGroupAndCheckTheTarget) {
    HWND d = modeless();
    HWND a = GetDlgItem(d, kRadioA), b = GetDlgItem(d, kRadioB);
    ASSERT_TRUE(drive::click(a));
    EXPECT_EQ(drive::checkState(a), static_cast<UINT>(BST_CHECKED));
    drive::pressKey(VK_DOWN);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(drive::checkState(b), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(drive::checkState(a), static_cast<UINT>(BST_UNCHECKED));
    // B is the last of its group, as the combo box after it begins a new one, so Down returns to
    // A.
    drive::pressKey(VK_DOWN);
    EXPECT_EQ(GetFocus(), a) << "the group wraps round";
    EXPECT_EQ(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP, WS_TABSTOP) << "the checked radio is the group's tab stop";
    EXPECT_EQ(GetWindowLongW(b, GWL_STYLE) & WS_TABSTOP, 0);
}

TEST_F(DialogTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
    struct Case {
        int focusId;
        int key;
        bool disableOk;
        std::vector<UINT> expect;
    };
    // Enter presses the default button from the edit, but a focused push button takes it for
    // itself, so Cancel wins in the third row. With OK disabled, Enter on the check box gives no
    // command, neither from OK nor from the box.
    for (const auto& c : std::vector<Case>{{kEdit, VK_RETURN, false, {IDOK}},
                                           {kEdit, VK_ESCAPE, false, {IDCANCEL}},
                                           {IDCANCEL, VK_RETURN, false, {IDCANCEL}},
                                           {kCheck, VK_RETURN, true, {}}}) {
        rec = DialogRecord{};
        HWND d = modeless();
        ASSERT_TRUE(d);
        if (c.disableOk) EnableWindow(GetDlgItem(d, IDOK), FALSE);
        SetFocus(GetDlgItem(d, c.focusId));
        // Cleared after the focus change so that the comparison covers the key press alone.
        rec.commands.clear();
        drive::pressKey(c.key);
        EXPECT_EQ(rec.commands, c.expect) << "focus " << c.focusId << " key " << c.key;
        DestroyWindow(d);
    }
}

TEST_F(DialogTest, SetDefIdRedirectsEnter) {
    HWND d = modeless();
    SendMessageW(d, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
    // The button type is a number in the low style bits, not a flag, so it is masked and compared
    // whole. The default look has moved from OK to Cancel.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // The focus must not be on a push button, which would take Enter itself and hide the effect of
    // DM_SETDEFID.
    SetFocus(GetDlgItem(d, kEdit));
    rec.commands.clear();
    drive::pressKey(VK_RETURN);
    EXPECT_EQ(rec.commands, std::vector<UINT>{IDCANCEL});
}

TEST_F(DialogTest, MnemonicsFocusOrClick) {
    HWND d = modeless();
    SetFocus(GetDlgItem(d, IDOK));
    // VK_MENU is the Alt key. N comes from the label &Name:, and a static cannot take the focus
    // itself.
    drive::pressKey('N', {VK_MENU});
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kEdit)) << "a label's mnemonic focuses the control after it";
    drive::pressKey('C', {VK_MENU});
    EXPECT_EQ(drive::checkState(GetDlgItem(d, kCheck)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kCheck));
}

TEST_F(DialogTest, ModalDialogDrivenByTheResponderReturnsTheEndDialogValue) {
    HWND owner = own(makeWindow(nullptr, 0, WS_VISIBLE));
    DialogTemplate t = settingsTemplate();
    // Counted after the owner is made, so the number must be the same again once the dialog and
    // its controls are destroyed.
    std::size_t before = kvo::user::windowCount();
    drive::Script script;
    bool ownerDisabledDuring = false;
    // Runs while DialogBoxIndirectParamW is still waiting. The owner's state is noted here because
    // it is enabled again by the time that call returns.
    script.dialog([&](HWND dlg) {
        ownerDisabledDuring = !IsWindowEnabled(owner);
        EXPECT_TRUE(IsWindowVisible(dlg));
        drive::type(GetDlgItem(dlg, kEdit), L"typed");
        drive::click(GetDlgItem(dlg, kCheck));
        drive::click(GetDlgItem(dlg, IDOK));
    });
    INT_PTR r = DialogBoxIndirectParamW(nullptr, &t, owner, settingsProc, 0);
    EXPECT_EQ(r, 5);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());
    // The typed text has replaced the template's start, and it was read by settingsProc while the
    // edit still existed.
    EXPECT_EQ(rec.editAtOk, L"typed");
    EXPECT_EQ(rec.checkAtOk, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(ownerDisabledDuring);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is enabled again";
    EXPECT_EQ(kvo::user::windowCount(), before) << "the dialog is gone";

    drive::Script escape;
    escape.dialog([](HWND) { drive::pressKey(VK_ESCAPE); });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, settingsProc, 0), IDCANCEL);
}

TEST_F(DialogTest, UnscriptedModalDialogIsCancelledAndReported) {
    // With no step scripted, the dialog is cancelled instead of waiting forever, and its caption
    // goes into unexpected().
    drive::Script script;
    DialogTemplate t = settingsTemplate();
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, settingsProc, 0), IDCANCEL);
    ASSERT_EQ(script.unexpected().size(), 1u);
    EXPECT_EQ(script.unexpected()[0], L"dialog: Settings");
}

TEST_F(DialogTest, UnknownControlClassFailsTheDialog) {
    DialogTemplate t = settingsTemplate();
    t.controls.push_back(control(L"NoSuchControl", L"", 300, 0, 0, 0, 10, 10));
    std::size_t before = kvo::user::windowCount();
    // Resetting the error first means that the code checked below was set by this call.
    SetLastError(0);
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &t, nullptr, settingsProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), 1407u);
    EXPECT_EQ(kvo::user::windowCount(), before) << "the half-made dialog is destroyed";
    // The modal call reports a creation failure as -1, where the modeless one returns null.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, settingsProc, 0), -1);
    t.style |= DS_NOFAILCREATE;
    HWND d = CreateDialogIndirectParamW(nullptr, &t, nullptr, settingsProc, 0);
    EXPECT_NE(d, nullptr) << "DS_NOFAILCREATE skips the control";
    DestroyWindow(d);
}

TEST_F(DialogTest, ChildDialogJoinsItsParentsTabOrder) {
    HWND outer = modeless();
    DialogTemplate inner;
    inner.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | WS_CAPTION;
    inner.cx = 60;
    inner.cy = 20;
    inner.controls = {control(L"EDIT", L"", 500, WS_TABSTOP, 0, 0, 50, 12)};
    HWND child = CreateDialogIndirectParamW(nullptr, &inner, outer, nullptr, 0);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), outer);
    EXPECT_EQ(GetWindowLongW(child, GWL_STYLE) & WS_CAPTION, 0) << "DS_CONTROL drops the caption";
    EXPECT_TRUE(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    HWND innerEdit = GetDlgItem(child, 500);
    // Cancel is the last tab stop of the outer dialog and the child was created after it. Tab
    // therefore enters the child, then leaves it and wraps to the outer edit.
    EXPECT_EQ(orderOfTab(outer, GetDlgItem(outer, IDCANCEL), false, 2),
              (std::vector<HWND>{innerEdit, GetDlgItem(outer, kEdit)}));
}

TEST_F(DialogTest, MessageBoxesAreAnsweredByTheResponderAndRecorded) {
    HWND owner = own(makeWindow());
    {
        drive::Script script;
        // Answers are used up in the order given, one per box.
        script.answer(IDNO).answer(IDRETRY);
        EXPECT_EQ(MessageBoxW(owner, L"Save changes?", L"Editor", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(MessageBoxW(owner, L"Retry?", L"Editor", MB_RETRYCANCEL), IDRETRY);
        EXPECT_TRUE(script.finished());
        // Not scripted: the default button answers and the box is reported.
        EXPECT_EQ(MessageBoxW(owner, L"Sure?", L"Editor", MB_YESNO | MB_DEFBUTTON2), IDNO);
        EXPECT_EQ(script.unexpected(), std::vector<std::wstring>{L"message box: Sure?"});
    }
    {
        drive::Script script;
        script.answer(IDYES);
        EXPECT_EQ(MessageBoxW(owner, L"Only OK", L"", MB_OK), IDOK) << "an answer the box does not offer is not taken";
    }
    auto log = kvo::user::messageBoxLog();
    // Three boxes came from the first script and one from the second. SetUp emptied the log, so
    // the indexes count from this test's first box.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].text, L"Save changes?");
    EXPECT_EQ(log[0].caption, L"Editor");
    EXPECT_EQ(log[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(log[0].owner, owner);
    EXPECT_EQ(log[2].answer, IDNO);
    // No script is alive here, so the second button, Cancel, answers as the default. A null
    // caption is shown as Error.
    EXPECT_EQ(MessageBoxA(nullptr, "narrow", nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(kvo::user::messageBoxLog().back().text, L"narrow");
    EXPECT_EQ(kvo::user::messageBoxLog().back().caption, L"Error");
}

TEST_F(DialogTest, DialogFromAModulesResourcesThroughDialogBoxParam) {
    // An invented handle is enough, because it serves as the key under which the image is
    // registered and looked up.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x7A000000));
    kvo::res::ResourceImageBuilder builder;
    // The template is encoded to bytes, built into an image and parsed again, so this dialog also
    // exercises the binary form that the in-memory tests skip.
    builder.add(kvo::res::ResId(RT_DIALOG), kvo::res::ResId(WORD(4711)), 0, settingsTemplate().encode());
    kvo::res::registerImage(module, kvo::res::ResourceImage::parse(builder.build()));
    drive::Script script;
    script.dialog([](HWND dlg) {
        EXPECT_EQ(drive::text(dlg), L"Settings");
        drive::choose(GetDlgItem(dlg, kCombo), L"two");
        // Enter with the focus off the push buttons presses OK, so settingsProc ends the dialog
        // with 5.
        drive::pressKey(VK_RETURN);
    });
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCE(4711), nullptr, settingsProc, 0), 5);
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCE(4712), nullptr, settingsProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCE(4712), nullptr, settingsProc, 0), nullptr);
    // Removes the registration so that it does not outlive the test.
    kvo::res::unregisterImages(module);
}

TEST_F(DialogTest, DialogWindowLongsAndMessageResult) {
    // Static so that the lambda can read it without a capture and still convert to a dialog
    // procedure.
    static LONG_PTR answer = 0;
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = t.cy = 10;
    HWND d = own(CreateDialogIndirectParamW(
        nullptr, &t, nullptr,
        [](HWND dlg, UINT m, WPARAM, LPARAM) -> INT_PTR {
            if (m == WM_USER + 20) {
                // For ordinary messages a dialog procedure's return value says whether it handled
                // the message. The result for the sender has to go through DWLP_MSGRESULT.
                SetWindowLongPtrW(dlg, DWLP_MSGRESULT, answer);
                return TRUE;
            }
            return FALSE;
        },
        0));
    ASSERT_TRUE(d);
    answer = 1234;
    EXPECT_EQ(SendMessageW(d, WM_USER + 20, 0, 0), 1234) << "a handled message answers DWLP_MSGRESULT";
    SetWindowLongPtrW(d, DWLP_USER, 99);
    EXPECT_EQ(GetWindowLongPtrW(d, DWLP_USER), 99);
    EXPECT_NE(GetWindowLongPtrW(d, DWLP_DLGPROC), 0);
    // WM_CLOSE on a dialog becomes IDCANCEL, not a destruction.
    SendMessageW(d, WM_CLOSE, 0, 0);
    // The procedure returns FALSE for the resulting command, so nothing ends the dialog.
    EXPECT_TRUE(IsWindow(d));
}

TEST_F(DialogTest, CenteredAndOwnedPlacement) {
    struct Case {
        DWORD style;
        bool owned;
        POINT clientOrigin;  // expected screen position of the client area
    };
    HWND owner = own(CreateWindowExW(0, recordingClass(), L"", WS_POPUP, 200, 100, 400, 300, nullptr, nullptr,
                                     nullptr, nullptr));
    // The template offset is 15, 33 in pixels, and the owned case adds the owner's client origin
    // 200, 100 to get 215, 133. DS_CENTER ignores the offset: 100 by 40 units are 150 by 65
    // pixels, which on a 1920 by 1080 screen gives 885 and, after integer division, 507.
    for (auto c : {Case{WS_POPUP, false, {15, 33}}, Case{WS_POPUP, true, {215, 133}},
                   Case{WS_POPUP | DS_CENTER, false, {(1920 - 150) / 2, (1080 - 65) / 2}}}) {
        DialogTemplate t;
        t.style = c.style;
        t.x = 10;
        t.y = 20;
        t.cx = 100;
        t.cy = 40;
        HWND d = CreateDialogIndirectParamW(nullptr, &t, c.owned ? owner : nullptr, nullptr, 0);
        ASSERT_TRUE(d);
        POINT o{0, 0};
        ClientToScreen(d, &o);
        EXPECT_EQ(o.x, c.clientOrigin.x) << c.style << " owned " << c.owned;
        EXPECT_EQ(o.y, c.clientOrigin.y) << c.style << " owned " << c.owned;
        if (c.owned) {
            EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
        }
        DestroyWindow(d);
    }
}
