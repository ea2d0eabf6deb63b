// The driving API: user-like input for tests and scripted runs.
#include "kvo/user/drive.h"

#include <algorithm>
#include <mutex>

#include <commctrl.h>

#include "internal.h"

namespace kvo::user::drive {
namespace {

// Drops the marker so that "&File" compares as "File"; a lone ampersand at the end is left out
// too.
std::wstring stripMnemonics(std::wstring_view s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            if (i + 1 < s.size() && s[i + 1] == L'&') out += L'&';
            if (i + 1 < s.size()) ++i;
            else continue;
        }
        out += s[i];
    }
    return out;
}

std::wstring classOf(HWND h) {
    wchar_t buf[64] = {};
    GetClassNameW(h, buf, 64);
    return detail::upper(buf);
}

bool isCombo(HWND h) { return classOf(h) == L"COMBOBOX"; }
bool isTab(HWND h) { return classOf(h) == L"SYSTABCONTROL32"; }
bool isListView(HWND h) { return classOf(h) == L"SYSLISTVIEW32"; }

// Depth first: a child is tested before its own descendants, and those before its next sibling.
// The parent itself is not tested.
HWND findIn(HWND parent, const std::function<bool(HWND)>& match) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (match(c)) return c;
        if (HWND d = findIn(c, match)) return d;
    }
    return nullptr;
}

bool usable(HWND h) { return IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); }

// Climbs from h to the root under the tree lock, which is released on return, before pump hands
// the message on. Null means no dialog was met.
HWND dialogOf(HWND h) {
    std::lock_guard g(detail::treeLock());
    HWND found = nullptr;
    for (detail::Window* w = detail::findWindow(h); w; w = w->parent ? detail::findWindow(w->parent) : nullptr)
        if (w->isDialog) found = w->handle;  // the outermost dialog navigates
    return found;
}

}  // namespace

HWND findById(HWND parent, int id) {
    return findIn(parent, [&](HWND c) { return GetDlgCtrlID(c) == id; });
}

// Matches the raw text or the text without markers, so both "&Open" and "Open" find the same
// button.
HWND findByText(HWND parent, std::wstring_view t) {
    return findIn(parent, [&](HWND c) {
        std::wstring s = text(c);
        return s == t || stripMnemonics(s) == t;
    });
}

HWND findTopLevel(std::wstring_view caption) {
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (text(h) == caption) return h;
    return nullptr;
}

std::wstring text(HWND h) {
    int n = GetWindowTextLengthW(h);
    // One extra place for the terminator, which the resize drops again: "OK" gives n = 2, a buffer
    // of 3 and got = 2.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(got, 0)));
    return s;
}

bool isEnabled(HWND h) { return IsWindowEnabled(h) != FALSE; }
bool isVisible(HWND h) { return IsWindowVisible(h) != FALSE; }
UINT checkState(HWND b) { return static_cast<UINT>(SendMessageW(b, BM_GETCHECK, 0, 0)); }

// Gives a zero-based index, or -1 when nothing is selected. The list view search starts at -1,
// before the first item, so it finds the first selected row.
int selection(HWND h) {
    if (isTab(h)) return static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0));
    if (isListView(h))
        return static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return static_cast<int>(SendMessageW(h, isCombo(h) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

std::wstring columnHeading(HWND h, int column) {
    wchar_t heading[256] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = heading;
    info.cchTextMax = 256;
    if (!SendMessageW(h, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info))) return {};
    return heading;
}

// Tab and list view texts pass through a fixed buffer, so at most 255 characters come back; a list
// view gives its first column.
std::wstring selectionText(HWND h) {
    int i = selection(h);
    if (i < 0) return {};
    if (isTab(h)) {
        wchar_t buf[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = 256;
        SendMessageW(h, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    if (isListView(h)) {
        wchar_t buf[256] = {};
        LVITEMW item{};
        item.pszText = buf;
        item.cchTextMax = 256;
        SendMessageW(h, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    bool combo = isCombo(h);
    auto len = SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
    if (len < 0) return {};
    std::wstring s(static_cast<std::size_t>(len) + 1, L'\0');
    SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(len));
    return s;
}

// Runs until the queue is empty and returns how many messages it took. IsDialogMessageW sees a
// dialog's messages first, so Tab or Enter navigate as in a real modal loop; what it consumes must
// not be dispatched a second time.
int pump() {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The loop must stop after putting it back, or PeekMessageW would fetch the same quit
            // again without end.
            PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that owns it
            break;
        }
        ++n;
        HWND dlg = m.hwnd ? dialogOf(m.hwnd) : nullptr;
        if (dlg && IsDialogMessageW(dlg, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return n;
}

// If the click's handler opens a modal dialog, SendMessageW returns only once that has closed, so
// queue its Script steps beforehand.
bool click(HWND b) {
    if (!usable(b)) return false;
    SendMessageW(b, BM_CLICK, 0, 0);
    pump();
    return true;
}

bool type(HWND c, std::wstring_view t, bool replace) {
    if (!usable(c)) return false;
    if (GetFocus() != c) SetFocus(c);
    // Selecting everything lets the first character overwrite the old text; with an empty t the
    // text stays, merely selected. It follows SetFocus because a control may alter its selection
    // on gaining focus.
    if (replace) SendMessageW(c, isCombo(c) ? CB_SETEDITSEL : EM_SETSEL, isCombo(c) ? 0 : 0, isCombo(c) ? MAKELPARAM(0, -1) : -1);
    for (wchar_t ch : t) {
        SendMessageW(c, WM_CHAR, ch, 1);
        pump();
    }
    return true;
}

// Keys are posted, not sent, so that they pass through pump and its dialog navigation. The
// modifiers stay down across both pumps, since handlers read them through the key state.
void pressKey(int vk, std::vector<int> modifiers, HWND target) {
    HWND to = target ? target : GetFocus();
    bool alt = std::find(modifiers.begin(), modifiers.end(), VK_MENU) != modifiers.end();
    for (int m : modifiers) setKeyDown(m, true);
    PostMessageW(to, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    pump();
    // The key press may have destroyed the target, as Escape does when it closes a dialog; the
    // release then goes to the window that has the focus now, or nowhere.
    HWND now = GetFocus();
    if (IsWindow(to) || now) PostMessageW(IsWindow(to) ? to : now, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), 0xC0000001);
    pump();
    for (int m : modifiers) setKeyDown(m, false);
}

bool choose(HWND c, int index) {
    if (!usable(c)) return false;
    UINT countMsg = isCombo(c) ? CB_GETCOUNT : isTab(c) ? TCM_GETITEMCOUNT : isListView(c) ? LVM_GETITEMCOUNT : LB_GETCOUNT;
    auto count = SendMessageW(c, countMsg, 0, 0);
    // A failed count of -1 refuses every index here.
    if (index < 0 || index >= count) return false;
    if (isTab(c) || isListView(c)) {
        SendMessageW(c, detail::kChooseItem, static_cast<WPARAM>(index), 0);
    } else if (!isCombo(c)) {
        // A click on the row: bring it into view, then press on it.
        auto top = SendMessageW(c, LB_GETTOPINDEX, 0, 0);
        RECT client;
        GetClientRect(c, &client);
        auto h = std::max<LRESULT>(1, SendMessageW(c, LB_GETITEMHEIGHT, 0, 0));
        // With rows of 16 in a client height of 50, row 2 from top 0 ends at 48 and stays; row 3
        // would end at 64, so it is asked to the top and y becomes 8. The max lets a box lower
        // than one row count its top row as visible.
        if (index < top || (index - top + 1) * h > std::max<LONG>(client.bottom, static_cast<LONG>(h)))
            SendMessageW(c, LB_SETTOPINDEX, index, 0), top = index;
        int y = static_cast<int>((index - top) * h + h / 2);
        SendMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
        SendMessageW(c, WM_LBUTTONUP, 0, MAKELPARAM(2, y));
    } else {
        SendMessageW(c, detail::kChooseItem, static_cast<WPARAM>(index), 0);
    }
    pump();
    return true;
}

bool choose(HWND c, std::wstring_view t) {
    if (isTab(c) || isListView(c)) {
        auto n = SendMessageW(c, isTab(c) ? TCM_GETITEMCOUNT : LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            wchar_t buf[256] = {};
            if (isTab(c)) {
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = buf;
                item.cchTextMax = 256;
                SendMessageW(c, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            } else {
                LVITEMW item{};
                item.pszText = buf;
                item.cchTextMax = 256;
                SendMessageW(c, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            }
            if (detail::sameText(buf, t)) return choose(c, i);
        }
        return false;
    }
    bool combo = isCombo(c);
    // Starting at -1 searches from the first item. The temporary string lives until SendMessageW
    // has returned.
    auto i = SendMessageW(c, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(std::wstring(t).c_str()));
    return i >= 0 && choose(c, static_cast<int>(i));
}

bool spin(HWND upDown, int steps) {
    if (!usable(upDown)) return false;
    RECT r;
    GetClientRect(upDown, &r);
    bool horz = GetWindowLongW(upDown, GWL_STYLE) & UDS_HORZ;
    for (int i = 0; i < std::abs(steps); ++i) {
        bool up = steps > 0;
        // Clicks the middle of one half: in a vertical control 20 high, up presses at y = 5 and
        // down at y = 15; in a horizontal one 40 wide, up is x = 30.
        int x = horz ? (up ? r.right * 3 / 4 : r.right / 4) : r.right / 2;
        int y = horz ? r.bottom / 2 : (up ? r.bottom / 4 : r.bottom * 3 / 4);
        SendMessageW(upDown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(upDown, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        pump();
    }
    return true;
}

// Shared between the Script and the responder it installs, so it lives until both have let go. The
// lock guards both containers.
struct Script::State {
    std::mutex lock;
    struct Step {
        ModalKind kind = ModalKind::MessageBox;
        int answer = 0;
        std::function<void(HWND)> dialog;
    };
    std::deque<Step> steps;
    std::vector<std::wstring> unexpected;
};

Script::Script() : state_(std::make_shared<State>()) {
    auto state = state_;
    previous_ = setModalResponder([state](const ModalEvent& e) -> int {
        std::unique_lock g(state->lock);
        // Idle turns of a dialog's loop wait for what its step started.
        if (e.kind == ModalKind::DialogIdle) return 0;
        bool wantDialog = e.kind == ModalKind::DialogEntry;
        // Only the front step is compared. If a dialog opens while a message box answer is due, it
        // is recorded as unexpected and cancelled, and the answer stays in front.
        if (!state->steps.empty() && state->steps.front().kind == e.kind) {
            auto step = std::move(state->steps.front());
            state->steps.pop_front();
            // Released before the callback, which may open another modal window or queue steps;
            // either would lock this non-recursive mutex again.
            g.unlock();
            if (!wantDialog) return step.answer;
            step.dialog(e.window);
            pump();
            return 1;
        }
        state->unexpected.push_back(wantDialog ? L"dialog: " + e.caption
                                    : e.kind == ModalKind::PopupMenu ? std::wstring(L"popup menu")
                                                                     : L"message box: " + e.text);
        g.unlock();
        if (wantDialog) EndDialog(e.window, IDCANCEL);
        return 0;
    });
}

// Puts back the responder found at construction, so nested Scripts must end in reverse order.
Script::~Script() { setModalResponder(std::move(previous_)); }

Script& Script::answer(int a) {
    std::lock_guard g(state_->lock);
    state_->steps.push_back(State::Step{ModalKind::MessageBox, a, {}});
    return *this;
}

Script& Script::dialog(std::function<void(HWND)> step) {
    std::lock_guard g(state_->lock);
    state_->steps.push_back(State::Step{ModalKind::DialogEntry, 0, std::move(step)});
    return *this;
}

Script& Script::menu(UINT command) {
    std::lock_guard g(state_->lock);
    state_->steps.push_back(State::Step{ModalKind::PopupMenu, static_cast<int>(command), {}});
    return *this;
}

// Says nothing about unexpected events; check unexpected() as well.
bool Script::finished() const {
    std::lock_guard g(state_->lock);
    return state_->steps.empty();
}

std::vector<std::wstring> Script::unexpected() const {
    std::lock_guard g(state_->lock);
    return state_->unexpected;
}

}  // namespace kvo::user::drive
