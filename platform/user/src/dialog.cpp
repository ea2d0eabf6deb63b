// Dialogs: creation from templates, the dialog class's default procedure,
// keyboard navigation (IsDialogMessage), the modal loop with its responder,
// message boxes and the dialog-item helpers.
#include <algorithm>
#include <cwctype>
#include <functional>

#include "internal.h"
#include "kvo/win/codepage.h"
#include "kvo/win/resource.h"

namespace kvo::user::detail {
namespace {

// The mutex is allocated once and never freed, as are the responder and the log below, so a call
// made during static destruction still finds all three alive.
std::mutex& responderLock() {
    static auto* m = new std::mutex;
    return *m;
}
ModalResponder& responder() {
    static auto* r = new ModalResponder;
    return *r;
}
std::vector<MessageBoxRecord>& boxLog() {
    static auto* l = new std::vector<MessageBoxRecord>;
    return *l;
}

// Copies the responder under the lock and calls the copy after releasing it. The mutex is not
// recursive, so calling under the lock would deadlock a responder that swaps itself out or opens a
// message box. A copy taken here can still run after setModalResponder has replaced it. With no
// responder the answer is 0.
int askResponder(const ModalEvent& e) {
    ModalResponder r;
    {
        std::lock_guard g(responderLock());
        r = responder();
    }
    return r ? r(e) : 0;
}

bool haveResponder() {
    std::lock_guard g(responderLock());
    return static_cast<bool>(responder());
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
DWORD exStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)); }

// Looks only at the window's own style bits; a hidden or disabled parent does not make its
// children unusable here.
bool usable(HWND h) {
    DWORD s = styleOf(h);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The controls of a dialog in tab order; children of nested control
// parents (child dialogs with DS_CONTROL) take their place in the order.
void collectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // A hidden or disabled container is listed as a single entry and its children are left
        // out. Since usable() ignores parents, descending anyway would offer controls the user
        // cannot reach.
        if ((exStyleOf(c) & WS_EX_CONTROLPARENT) && usable(c))
            collectControls(c, out);
        else
            out.push_back(c);
    }
}

// Finds the control whose text carries the mnemonic `ch` ("&x").
HWND findMnemonic(HWND dlg, wchar_t ch) {
    std::vector<HWND> controls;
    collectControls(dlg, controls);
    wchar_t want = static_cast<wchar_t>(std::towupper(ch));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND c = controls[i];
        if (!usable(c)) continue;
        wchar_t buf[256];
        int n = GetWindowTextW(c, buf, 256);
        // Only the first real mnemonic in a text counts. "&&" is a literal ampersand and is
        // stepped over, so "Cut && &Paste" matches P. A trailing "&" has no character after it and
        // is ignored, because k + 1 must stay below n.
        for (int k = 0; k + 1 < n; ++k) {
            if (buf[k] != L'&') continue;
            if (buf[k + 1] == L'&') {
                ++k;
                continue;
            }
            if (static_cast<wchar_t>(std::towupper(buf[k + 1])) != want) break;
            LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
            if (code & DLGC_STATIC) {
                // A label's mnemonic goes to the next control.
                for (std::size_t j = i + 1; j < controls.size(); ++j)
                    if (usable(controls[j]) && !(SendMessageW(controls[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC))
                        return controls[j];
                // A matching label with no usable non-static control after it ends the search;
                // later controls with the same mnemonic are not tried.
                return nullptr;
            }
            return c;
        }
    }
    return nullptr;
}

void focusControl(HWND dlg, HWND ctl) {
    if (!ctl) return;
    // Controls that report DLGC_HASSETSEL get their whole text selected, so typing replaces the
    // old content.
    if (SendMessageW(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(ctl, EM_SETSEL, 0, -1);
    SetFocus(ctl);
}

bool activateMnemonic(HWND dlg, wchar_t ch) {
    HWND c = findMnemonic(dlg, ch);
    if (!c) return false;
    LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_BUTTON) {
        // Push buttons are clicked without taking the focus; other buttons, such as check boxes
        // and radio buttons, receive it before the click.
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) focusControl(dlg, c);
        SendMessageW(c, BM_CLICK, 0, 0);
    } else {
        focusControl(dlg, c);
    }
    return true;
}

// Asks by message rather than reading the window record, so a dialog procedure can supply its own
// default. Without the DC_HASDEFID mark in the high word the answer is IDOK, even if the dialog
// has no such button.
WORD defaultId(HWND dlg) {
    LRESULT dw = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    return HIWORD(dw) == DC_HASDEFID ? LOWORD(dw) : static_cast<WORD>(IDOK);
}

// The command is sent even when no control has this id, with a null lParam, so Escape reaches a
// dialog without a Cancel button. If the button exists but is disabled, the key only beeps.
void pressCommand(HWND dlg, int id) {
    HWND btn = GetDlgItem(dlg, id);
    if (btn && !IsWindowEnabled(btn)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
}

// Dialog state lives in the window record.
template <class F>
auto withDialog(HWND dlg, F f) -> decltype(f(static_cast<Window*>(nullptr))) {
    std::lock_guard g(treeLock());
    return f(findWindow(dlg));
}

LRESULT defaultDialogProcessing(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means wParam is the control's handle. Otherwise wParam is a
        // direction: zero for the next tab stop, nonzero for the previous one.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
        focusControl(dlg, target);
        return 0;
    }
    case DM_GETDEFID: {
        // An id stored by DM_SETDEFID wins. Until one is stored, the first control that reports
        // itself as the default push button supplies it, which covers defaults set by the
        // template's button styles.
        WORD id = withDialog(dlg, [](Window* w) { return w ? w->defId : WORD(0); });
        if (id) return MAKELONG(id, DC_HASDEFID);
        std::vector<HWND> controls;
        collectControls(dlg, controls);
        for (HWND c : controls)
            if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID: {
        // The old default has to be read before defId is overwritten, since DM_GETDEFID answers
        // from that field. Its button then loses the default style before the new one gains it, so
        // two buttons are not drawn as default together.
        WORD old = defaultId(dlg);
        if (HWND b = GetDlgItem(dlg, old); b && (SendMessageW(b, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        withDialog(dlg, [&](Window* w) {
            if (w) w->defId = static_cast<WORD>(wParam);
            return 0;
        });
        if (HWND b = GetDlgItem(dlg, static_cast<int>(wParam));
            b && (SendMessageW(b, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
            SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_ERASEBKGND: {
        // The dialog's own WM_CTLCOLORDLG answer paints its background, so a
        // dialog (or a control hosting one) can take its container's colour.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(dlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dlg)));
        if (!brush) return DefWindowProcW(dlg, msg, wParam, lParam);
        RECT r;
        GetClientRect(dlg, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    // Closing acts like pressing Cancel and destroys nothing here; the dialog procedure decides in
    // its WM_COMMAND handler. A disabled Cancel button therefore also blocks closing.
    case WM_CLOSE: pressCommand(dlg, IDCANCEL); return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Remembers which control had the focus on deactivation. Activation falls through to
            // WM_SETFOCUS below, which puts the focus back there.
            HWND f = GetFocus();
            if (f && IsChild(dlg, f))
                withDialog(dlg, [&](Window* w) {
                    if (w) w->savedFocus = f;
                    return 0;
                });
            return 0;
        }
        [[fallthrough]];
    case WM_SETFOCUS: {
        HWND saved = withDialog(dlg, [](Window* w) { return w ? w->savedFocus : nullptr; });
        // The remembered control may since have been destroyed, moved to another parent, hidden or
        // disabled; the first tab stop then takes its place.
        if (!saved || !IsWindow(saved) || !IsChild(dlg, saved) || !usable(saved))
            saved = GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (saved && GetFocus() != saved) SetFocus(saved);
        return 0;
    }
    case WM_SETFONT:
        withDialog(dlg, [&](Window* w) {
            if (w) w->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        });
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(withDialog(dlg, [](Window* w) { return w ? w->font : nullptr; }));
    default: return DefWindowProcW(dlg, msg, wParam, lParam);
    }
}

struct TemplateFont {
    HFONT font = nullptr;
};

// Builds the dialog hidden, adds its controls, sends WM_INITDIALOG, and only then sets focus and
// shows the window. Returns null with no dialog left behind if a control cannot be created, unless
// the template has DS_NOFAILCREATE. It also returns null if the dialog was destroyed during
// WM_INITDIALOG or while being shown.
HWND createFromTemplate(HINSTANCE instance, const kvo::res::DialogTemplate& t, HWND parent, DLGPROC proc,
                        LPARAM param) {
    registerSystemClasses();
    DWORD style = t.style;
    DWORD exStyle = t.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    HWND owner = parent;
    // A popup is owned by a top-level window, so a child passed as parent is replaced by its root.
    // A child dialog keeps the exact parent it was given.
    if (owner && !(style & WS_CHILD)) owner = GetAncestor(owner, GA_ROOT);
    RECT r{dialogUnitsToPixelsX(t.x), dialogUnitsToPixelsY(t.y), 0, 0};
    r.right = r.left + dialogUnitsToPixelsX(t.cx);
    r.bottom = r.top + dialogUnitsToPixelsY(t.cy);
    // The template gives the size of the client area, so the rectangle is enlarged by the frame,
    // caption and menu. Style and extended style must be final by now, or the client area would
    // come out the wrong size.
    AdjustWindowRectEx(&r, style, t.menu.has_value(), exStyle);
    if (style & DS_CENTER) {
        // Centres on the screen, or in the parent's client area for a child dialog. A window 300
        // wide on a screen of 1024 gets left = (1024 - 300) / 2 = 362.
        LONG w = r.right - r.left, h = r.bottom - r.top;
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (style & WS_CHILD) GetClientRect(parent, &area);
        r.left = area.left + ((area.right - area.left) - w) / 2;
        r.top = area.top + ((area.bottom - area.top) - h) / 2;
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else if (owner && !(style & WS_CHILD)) {
        // Template coordinates of an owned popup are relative to the owner's client area, while
        // window creation expects screen coordinates.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        OffsetRect(&r, o.x, o.y);
    }
    std::wstring cls = t.className.empty() ? L"#32770" : t.className;
    // WS_VISIBLE is held back so the user does not see a dialog without controls or before
    // WM_INITDIALOG has filled it in.
    HWND dlg = CreateWindowExW(exStyle, cls.c_str(), t.caption.c_str(), style & ~WS_VISIBLE, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, (style & WS_CHILD) ? parent : owner, nullptr,
                               instance, nullptr);
    if (!dlg) return nullptr;
    {
        std::lock_guard g(treeLock());
        Window* w = findWindow(dlg);
        if (!w) return nullptr;
        w->isDialog = true;
        // The extra bytes hold the DWLP_ slots, and a custom window class may have reserved too
        // few. They must be large enough before the dialog procedure is stored in them; a larger
        // block is kept as it is.
        if (w->extra.size() < DLGWINDOWEXTRA + 18) w->extra.resize(DLGWINDOWEXTRA + 18, 0);
    }
    // The procedure is attached only after the window exists, so it does not see the messages sent
    // during creation. WM_SETFONT reaches it before WM_INITDIALOG.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = nullptr;
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const auto& c : t.controls) {
        // Extended templates have 32-bit control ids and classic ones 16-bit ids. An id of 0xFFFF
        // therefore stays 65535 in a classic template, while 0xFFFFFFFF in an extended one becomes
        // -1.
        HWND ctl = CreateWindowExW(c.exStyle | WS_EX_NOPARENTNOTIFY, c.className.c_str(), c.text.c_str(),
                                   c.style | WS_CHILD, dialogUnitsToPixelsX(c.x), dialogUnitsToPixelsY(c.y),
                                   dialogUnitsToPixelsX(c.cx), dialogUnitsToPixelsY(c.cy), dlg,
                                   reinterpret_cast<HMENU>(static_cast<LONG_PTR>(t.extended ? static_cast<LONG>(c.id) : static_cast<WORD>(c.id))), instance,
                                   nullptr);
        if (!ctl) {
            if (t.style & DS_NOFAILCREATE) continue;
            // DestroyWindow can change the last error, so the reason for the failed creation is
            // saved and restored around it.
            DWORD err = GetLastError();
            DestroyWindow(dlg);
            SetLastError(err);
            return nullptr;
        }
        SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
    // checked before further use.
    if (!IsWindow(dlg)) return nullptr;
    if (focus) {
        // The procedure may have moved focus itself; the first tab stop
        // (or the control it named) gets it otherwise.
        HWND target = first;
        if (target && IsWindow(target)) focusControl(dlg, target);
    }
    if (style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
    return IsWindow(dlg) ? dlg : nullptr;
}

// Disables the owner, runs a message loop until the dialog has ended, then restores the owner and
// destroys the dialog. Returns the value given to EndDialog, or -1 if the dialog could not be
// created or its window vanished first.
INT_PTR runModal(HINSTANCE instance, const kvo::res::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    bool disabledOwner = false;
    // An owner that was already disabled, for example by an outer modal dialog, is not touched,
    // and so is not wrongly enabled when this dialog finishes.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    HWND dlg = createFromTemplate(instance, t, owner ? owner : parent, proc, param);
    if (!dlg) {
        if (disabledOwner) EnableWindow(owner, TRUE);
        return -1;
    }
    // A destroyed window counts as ended, so DestroyWindow on the dialog also stops the loop. If
    // EndDialog was called during WM_INITDIALOG, the dialog is not shown and the loop body does
    // not run.
    auto ended = [&] { return withDialog(dlg, [](Window* w) { return !w || w->dialogEnded; }); };
    if (!ended()) ShowWindow(dlg, SW_SHOWNORMAL);
    if (!ended()) askResponder(ModalEvent{ModalKind::DialogEntry, dlg, {}, t.caption, 0});
    bool quit = false;
    int quitCode = 0;
    while (!ended()) {
        MSG m;
        // The null window filter takes messages for every window of this thread, so modeless
        // windows keep working while the dialog is open.
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(m.wParam);
                break;
            }
            if (!IsDialogMessageW(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            continue;
        }
        if (owner && !(t.style & DS_NOIDLEMSG)) SendMessageW(owner, WM_ENTERIDLE, 0, reinterpret_cast<LPARAM>(dlg));
        // The owner's WM_ENTERIDLE handler may have ended the dialog; waiting now could block with
        // nothing left to wait for.
        if (ended()) break;
        if (haveResponder()) {
            // A nonzero answer means the responder acted, so the queue is checked again at once.
            // On 0 the loop sleeps for at most 20 ms, so the responder is asked again even if no
            // input arrives. Without a responder WaitMessage blocks until a message comes.
            if (askResponder(ModalEvent{ModalKind::DialogIdle, dlg, {}, t.caption, 0}) == 0)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        } else {
            WaitMessage();
        }
    }
    // The result lives in the window record and must be read before DestroyWindow.
    INT_PTR result = withDialog(dlg, [](Window* w) { return w ? w->dialogResult : INT_PTR(-1); });
    // The owner is enabled before the dialog is destroyed. Windows does not activate a disabled
    // window, so in the other order activation could pass to a different application.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    // The loop took WM_QUIT off the queue, so it is posted again for the outer message loop, with
    // the same exit code.
    if (quit) PostQuitMessage(quitCode);
    return result;
}

// Turns both failures into an empty result and a last-error code: one code for a missing resource,
// another for data that does not parse. ResourceError is caught here so that it does not leave the
// C entry points that call this.
std::optional<kvo::res::DialogTemplate> loadTemplate(HINSTANCE instance, LPCWSTR name) {
    auto found = kvo::res::findResource(instance, kvo::res::ResId(name), kvo::res::ResId(RT_DIALOG));
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    try {
        return kvo::res::DialogTemplate::parse(kvo::res::resourceBytes(found->resource));
    } catch (const kvo::res::ResourceError&) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
}

}  // namespace

int askModalResponder(const ModalEvent& e) { return askResponder(e); }

LRESULT dialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kvo::user::detail

using namespace kvo::user::detail;
using kvo::user::ModalEvent;
using kvo::user::ModalKind;
using kvo::user::MessageBoxRecord;
using kvo::user::dialogUnitsToPixelsX;
using kvo::user::dialogUnitsToPixelsY;

namespace kvo::user {

ModalResponder setModalResponder(ModalResponder r) {
    std::lock_guard g(responderLock());
    // Swapping hands the previous responder back, so a caller can install its own and restore the
    // old one later.
    std::swap(responder(), r);
    return r;
}

std::vector<MessageBoxRecord> messageBoxLog() {
    std::lock_guard g(responderLock());
    return boxLog();
}

void clearMessageBoxLog() {
    std::lock_guard g(responderLock());
    boxLog().clear();
}

}  // namespace kvo::user

HWND CreateDialogIndirectParamW(HINSTANCE instance, const kvo::res::DialogTemplate* t, HWND parent, DLGPROC proc,
                                LPARAM param) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createFromTemplate(instance, *t, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const kvo::res::DialogTemplate* t, HWND parent, DLGPROC proc,
                                LPARAM param) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return runModal(instance, *t, parent, proc, param);
}

extern "C" {

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = loadTemplate(instance, name);
    return t ? createFromTemplate(instance, *t, parent, proc, param) : nullptr;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    auto t = loadTemplate(instance, name);
    return t ? runModal(instance, *t, parent, proc, param) : -1;
}

// Only marks the dialog as ended, stores the result and hides the window; runModal destroys it.
// The fields are set before the wake-up is posted, so the loop sees them when it next checks.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    bool ok = withDialog(dlg, [&](Window* w) {
        if (!w) return false;
        w->dialogEnded = true;
        w->dialogResult = result;
        return true;
    });
    if (!ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ShowWindow(dlg, SW_HIDE);
    PostMessageW(dlg, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

// Offers each message to the dialog procedure first and falls back to the default processing when
// that returns 0. For a handled message the real result is normally taken from DWLP_MSGRESULT,
// which is cleared beforehand so a stale value is not returned.
LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dlg, DWLP_DLGPROC));
    if (proc) {
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dlg, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, and then there is no DWLP_MSGRESULT left to
        // read.
        if (!IsWindow(dlg)) return handled;
        if (handled) {
            switch (msg) {
            // These answer through the procedure's return value itself.
            case WM_INITDIALOG:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_QUERYDRAGICON:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC: return handled;
            default: return GetWindowLongPtrW(dlg, DWLP_MSGRESULT);
            }
        }
        // A procedure that returns 0 here has set the focus itself. The default processing would
        // answer TRUE and make createFromTemplate move it.
        if (msg == WM_INITDIALOG) return FALSE;
    }
    return defaultDialogProcessing(dlg, msg, wParam, lParam);
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> controls;
    collectControls(dlg, controls);
    if (controls.empty()) return nullptr;
    auto isStop = [](HWND h) { return usable(h) && (styleOf(h) & WS_TABSTOP); };
    auto n = static_cast<long>(controls.size());
    long start = -1;
    if (ctl) {
        auto it = std::find(controls.begin(), controls.end(), ctl);
        if (it != controls.end()) start = it - controls.begin();
    }
    if (start < 0) start = previous ? 0 : n - 1;  // so the first step lands on the first/last control
    // Tries every position once, ending with the start itself. Going back from index 0 of 5
    // controls, k = 1 gives (-1 % 5 + 5) % 5 = 4, the last control. If there is no tab stop at
    // all, ctl comes back unchanged.
    for (long k = 1; k <= n; ++k) {
        long i = previous ? ((start - k) % n + n) % n : (start + k) % n;
        if (isStop(controls[i])) return controls[i];
    }
    return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> controls;
    collectControls(dlg, controls);
    auto it = std::find(controls.begin(), controls.end(), ctl);
    if (it == controls.end()) return ctl ? ctl : (controls.empty() ? nullptr : controls.front());
    long pos = it - controls.begin();
    // A group runs from the nearest control at or before this one with WS_GROUP up to, but not
    // including, the next one with it. The ends of the list serve as limits where no such control
    // exists.
    long first = pos;
    while (first > 0 && !(styleOf(controls[first]) & WS_GROUP)) --first;
    long last = pos + 1;
    while (last < static_cast<long>(controls.size()) && !(styleOf(controls[last]) & WS_GROUP)) ++last;
    long size = last - first;
    for (long k = 1; k < size; ++k) {
        // Wraps within the group. In a group of 3, stepping back from the first control gives -1 %
        // 3 = -1, which the next line turns into 2, the last one.
        long off = ((pos - first) + (previous ? -k : k)) % size;
        if (off < 0) off += size;
        HWND c = controls[first + off];
        if (usable(c)) return c;
    }
    return ctl;
}

// TRUE means the message is finished, including those dispatched at the end, so the caller must
// not dispatch it again. FALSE is returned only when the arguments are unusable or the message is
// for a window outside the dialog.
BOOL IsDialogMessageW(HWND dlg, LPMSG msg) {
    if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        // The control receives the message itself with the query, so it can claim some keys and
        // leave others to the dialog. Claimed keys break out to the normal dispatch below.
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & DLGC_WANTALLKEYS) break;
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            SendMessageW(dlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
            return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            HWND next = GetNextDlgGroupItem(dlg, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next && next != msg->hwnd) {
                // Focus moves first, then a radio button is also clicked, so arrow keys change the
                // selection within a radio group.
                SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            int id = defaultId(dlg);
            // Enter on a focused push button presses that button rather than the dialog's default.
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = GetDlgCtrlID(msg->hwnd);
            pressCommand(dlg, id);
            return TRUE;
        }
        case VK_ESCAPE: pressCommand(dlg, IDCANCEL); return TRUE;
        default: break;
        }
        break;
    }
    case WM_CHAR: {
        LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
        if (msg->wParam == L'\t' && (code & DLGC_WANTTAB)) break;
        // These characters belong to the key handling above, so they are swallowed here instead of
        // being tried as mnemonics or passed to the control.
        if (msg->wParam == L'\t' || msg->wParam == L'\r' || msg->wParam == 27) return TRUE;
        if (activateMnemonic(dlg, static_cast<wchar_t>(msg->wParam))) return TRUE;
        break;
    }
    // Alt with a letter is tried without asking the control, so mnemonics still work while the
    // focus is in an edit field that wants plain characters.
    case WM_SYSCHAR:
        if (activateMnemonic(dlg, static_cast<wchar_t>(msg->wParam))) return TRUE;
        break;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(kvo::user::kDialogBaseUnitX, kvo::user::kDialogBaseUnitY); }

BOOL MapDialogRect(HWND dlg, LPRECT rect) {
    if (!rect) return FALSE;
    if (!IsWindow(dlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = kvo::user::dialogUnitsToPixels(*rect);
    return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int size) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // The buffer is emptied when the control does not exist, so callers can read it without
        // checking the result.
        if (text && size > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(c, text, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // unsigned.
    std::wstring s = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemTextW(dlg, id, s.c_str());
}

// Accepts spaces, an optional minus sign if signed, digits and trailing spaces; anything else
// fails. Failure returns 0 with *translated FALSE, so only that flag tells it apart from a real
// zero.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    wchar_t buf[64];
    if (!GetDlgItemTextW(dlg, id, buf, 64) && !GetDlgItem(dlg, id)) return 0;
    const wchar_t* p = buf;
    while (*p == L' ') ++p;
    bool neg = false;
    if (isSigned && *p == L'-') {
        neg = true;
        ++p;
    }
    if (*p < L'0' || *p > L'9') return 0;
    unsigned long long v = 0;
    while (*p >= L'0' && *p <= L'9') {
        v = v * 10 + static_cast<unsigned>(*p - L'0');
        // Checking after each digit keeps v far below the 64-bit limit however long the text is.
        // The signed limit is one above INT_MAX so that "-2147483648" passes; line by line the
        // sign is not considered until the check further down rejects the same digits without a
        // minus.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
        ++p;
    }
    while (*p == L' ') ++p;
    if (*p) return 0;
    if (isSigned && !neg && v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessageW(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    // Unchecks every other button in the range and skips ids without a control. A check value
    // outside the range leaves them all unchecked.
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // Indexed by the MB_ type value, so the order must follow those constants: MB_OK is 0 and
    // MB_CANCELTRYCONTINUE is 6. Larger types are rejected below.
    static const std::vector<int> buttons[] = {
        {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind >= std::size(buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& choices = buttons[kind];
    // The default-button bits become an index: MB_DEFBUTTON2 is 0x100 and gives 1. MB_DEFBUTTON4
    // would give 3 and is limited to 1 in a two-button box.
    std::size_t def = std::min<std::size_t>((type & MB_DEFMASK) >> 8, choices.size() - 1);
    ModalEvent e{ModalKind::MessageBox, owner, text ? text : L"", caption ? caption : L"Error", type};
    int answer = askResponder(e);
    // An answer that is not one of the box's buttons, including the 0 from having no responder, is
    // replaced by the default button. No window is created and the call does not wait for input.
    if (std::find(choices.begin(), choices.end(), answer) == choices.end()) answer = choices[def];
    // The lock is taken only after the responder has returned, so a responder may read the log or
    // open another box. Such a nested box is logged before this one.
    std::lock_guard g(responderLock());
    boxLog().push_back(MessageBoxRecord{owner, e.text, e.caption, type, answer});
    return answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::wstring t = text ? kvo::win::fromAnsi(text) : std::wstring();
    std::wstring c = caption ? kvo::win::fromAnsi(caption) : std::wstring(L"Error");
    return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

}  // extern "C"
