// The common controls: tab control, up-down control and list view (report
// view). Behaviour and notifications first; drawing is plain.
#include <algorithm>

#include <commctrl.h>

#include "internal.h"

namespace kvo::user::detail {
namespace {

// Sends WM_NOTIFY and returns the parent's answer. `hdr` may be the first member of a larger
// structure such as NMLISTVIEW, which the parent reaches through the same pointer. Without a
// parent the answer is 0, which callers take as permission to go on.
LRESULT notify(HWND ctl, UINT code, NMHDR* hdr) {
    hdr->hwndFrom = ctl;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
    hdr->code = code;
    HWND parent = GetParent(ctl);
    return parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// The pointer value -1 is LPSTR_TEXTCALLBACKW, a marker and not an address, so it must not be
// read. Such text is stored as empty.
std::wstring textOrEmpty(LPCWSTR s) { return (s && s != reinterpret_cast<LPCWSTR>(-1)) ? s : L""; }

// Leaves the caller's structure alone when it gives no buffer or no room.
void copyOut(const std::wstring& text, LPWSTR buf, int size) {
    if (buf && size > 0) copyText(text, buf, size);
}

// ---- tab control ----------------------------------------------------------

// Tabs are one row high (kTabHeight) above a display area framed by
// kTabBorder pixels; each tab is as wide as its text plus padding.
constexpr int kTabHeight = 21;
constexpr int kTabBorder = 2;

// Holds what TCITEMW carries for one tab. An image of -1 means none was given.
struct TabItem {
    std::wstring text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

struct TabState : ControlState {
    std::vector<TabItem> items;
    // Index of the selected tab, -1 for none. Insertions and deletions must keep it on the same
    // tab.
    int current = -1;
    int focus = -1;
    HFONT font = nullptr;
};

// Computes the place of one tab by adding up the widths before it; `index` must be valid. A width
// is 6 per character plus 12, at least 42. With texts "Tab" and "Page 1" the first spans x from 2
// to 44 (30 raised to 42) and the second 44 to 92 (48). Painting and hit testing both use this, so
// they agree.
RECT tabRect(const TabState& s, int index) {
    int x = kTabBorder;
    for (int i = 0; i < index; ++i) x += std::max<int>(42, static_cast<int>(s.items[i].text.size()) * 6 + 12);
    int w = std::max<int>(42, static_cast<int>(s.items[index].text.size()) * 6 + 12);
    return RECT{x, kTabBorder, x + w, kTabBorder + kTabHeight - 2};
}

// A user's change of tab: the parent may refuse it in TCN_SELCHANGING.
void userSelectTab(HWND h, TabState& s, int index) {
    // Choosing the tab that is already current sends nothing.
    if (index < 0 || index >= static_cast<int>(s.items.size()) || index == s.current) return;
    NMHDR hdr{};
    if (notify(h, TCN_SELCHANGING, &hdr)) return;
    // The state changes between the two notifications, so a parent that asks for TCM_GETCURSEL
    // sees the old tab in TCN_SELCHANGING and the new one in TCN_SELCHANGE.
    s.current = s.focus = index;
    InvalidateRect(h, nullptr, TRUE);
    NMHDR done{};
    notify(h, TCN_SELCHANGE, &done);
}

LRESULT tabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE attaches the state that the other messages need. A message that finds no state
    // gets default handling.
    if (msg == WM_NCCREATE) {
        setControlState(h, std::make_unique<TabState>());
        return DefWindowProcW(h, msg, wp, lp);
    }
    auto s = controlState<TabState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    int count = static_cast<int>(s->items.size());
    auto* item = reinterpret_cast<TCITEMW*>(lp);
    switch (msg) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMW: {
        if (!item) return -1;
        // An index past the end appends, and a negative one inserts at the front.
        int at = std::clamp(static_cast<int>(wp), 0, count);
        TabItem t;
        if (item->mask & TCIF_TEXT) t.text = textOrEmpty(item->pszText);
        if (item->mask & TCIF_IMAGE) t.image = item->iImage;
        if (item->mask & TCIF_PARAM) t.param = item->lParam;
        s->items.insert(s->items.begin() + at, std::move(t));
        if (s->current < 0)
            s->current = 0;  // the first tab becomes the selected one
        else if (s->current >= at)
            ++s->current;
        // When a tab is inserted at or before the current one, the index moves along: with tab 1
        // current, inserting at 0 makes it 2. No notification is sent, as the selected tab is
        // still the same.
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
        int i = static_cast<int>(wp);
        if (!item || i < 0 || i >= count) return FALSE;
        TabItem& t = s->items[i];
        if (msg == TCM_SETITEMW) {
            if (item->mask & TCIF_TEXT) t.text = textOrEmpty(item->pszText);
            if (item->mask & TCIF_IMAGE) t.image = item->iImage;
            if (item->mask & TCIF_PARAM) t.param = item->lParam;
            // Bits outside dwStateMask keep their value.
            if (item->mask & TCIF_STATE) t.state = (t.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
            InvalidateRect(h, nullptr, TRUE);
        } else {
            // Fields not named in the mask stay as the caller left them.
            if (item->mask & TCIF_TEXT) copyOut(t.text, item->pszText, item->cchTextMax);
            if (item->mask & TCIF_IMAGE) item->iImage = t.image;
            if (item->mask & TCIF_PARAM) item->lParam = t.param;
            if (item->mask & TCIF_STATE) item->dwState = t.state & item->dwStateMask;
        }
        return TRUE;
    }
    case TCM_DELETEITEM: {
        int i = static_cast<int>(wp);
        if (i < 0 || i >= count) return FALSE;
        // Deleting the current tab leaves none selected. Deleting one before it moves the index
        // down: with tab 2 current, deleting tab 0 makes it 1.
        s->items.erase(s->items.begin() + i);
        if (s->current == i)
            s->current = -1;
        else if (s->current > i)
            --s->current;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->items.clear();
        s->current = s->focus = -1;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case TCM_GETCURSEL: return s->current;
    case TCM_SETCURSEL: {
        // From code: no notifications.
        int i = static_cast<int>(wp);
        // An invalid index leaves the selection as it was. The result -1 can also mean that no tab
        // was selected before.
        if (i < 0 || i >= count) return -1;
        int old = s->current;
        s->current = s->focus = i;
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS: return s->focus;
    // Unlike TCM_SETCURSEL this takes the user's path, so the parent is notified and may refuse.
    case TCM_SETCURFOCUS: userSelectTab(h, *s, static_cast<int>(wp)); return 0;
    case TCM_GETROWCOUNT: return count ? 1 : 0;
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        int i = static_cast<int>(wp);
        if (!r || i < 0 || i >= count) return FALSE;
        *r = tabRect(*s, i);
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
        if (!info) return -1;
        for (int i = 0; i < count; ++i) {
            RECT r = tabRect(*s, i);
            // PtInRect leaves out the right and bottom edges, so the x shared by two neighbours
            // belongs to the right one.
            if (PtInRect(&r, info->pt)) {
                info->flags = TCHT_ONITEMLABEL;
                return i;
            }
        }
        info->flags = TCHT_NOWHERE;
        return -1;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!r) return 0;
        // Window rectangle <-> display area.
        int sign = wp ? -1 : 1;
        // With wp 0 a window rectangle shrinks to the display area: {0, 0, 200, 100} becomes {2,
        // 23, 198, 98}. With wp nonzero the signs flip and the same numbers lead back. The top
        // moves by the border plus the tab row, 2 + 21.
        r->left += sign * kTabBorder;
        r->right -= sign * kTabBorder;
        r->top += sign * (kTabBorder + kTabHeight);
        r->bottom -= sign * kTabBorder;
        return 0;
    }
    // Accepted without effect: tab sizes come from tabRect alone, and no image list is kept.
    case TCM_SETITEMEXTRA:
    case TCM_SETITEMSIZE:
    case TCM_SETMINTABWIDTH:
    case TCM_SETIMAGELIST:
    case TCM_GETIMAGELIST: return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        // The words are signed: a point left of or above the window has negative coordinates,
        // which would otherwise turn into large positive ones.
        POINT p{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
        TCHITTESTINFO info{p, 0};
        int i = static_cast<int>(SendMessageW(h, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (i >= 0) {
            if (!(GetWindowLongW(h, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(h);
            // NM_CLICK follows the change of tab and is sent even if the tab was already current
            // or the parent refused.
            userSelectTab(h, *s, i);
            NMHDR hdr{};
            notify(h, NM_CLICK, &hdr);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_LEFT && s->current > 0) userSelectTab(h, *s, s->current - 1);
        // With no tab selected, current is -1 and the right arrow picks tab 0. The left arrow
        // needs a current tab above 0. Neither wraps around.
        if (wp == VK_RIGHT && s->current + 1 < count) userSelectTab(h, *s, s->current + 1);
        return 0;
    // Takes the same path as a click on the tab at index wp, notifications included, but without
    // moving the focus or sending NM_CLICK.
    case kChooseItem: userSelectTab(h, *s, static_cast<int>(wp)); return 0;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Reports the background as erased, because WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            RECT r;
            GetClientRect(h, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
            // The body starts at y = 21, exactly where tabRect lets the tabs end.
            RECT body{r.left, r.top + kTabBorder + kTabHeight - 2, r.right, r.bottom};
            drawRaised(dc, body, false, false);
            for (int i = 0; i < count; ++i) {
                RECT t = tabRect(*s, i);
                // Tabs that are not selected start 2 pixels lower, so the selected one stands out.
                if (i != s->current) t.top += 2;
                drawRaised(dc, t, false, false);
                drawControlText(h, dc, s->items[i].text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

// ---- up-down control ----------------------------------------------------------

struct UpDownState : ControlState {
    int lower = 100;  // Windows' default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int base = 10;
};

// Does nothing unless there is a buddy and the style has UDS_SETBUDDYINT. Position 255 is written
// as 255 in base 10 and as 0x00FF in base 16.
void writeBuddy(HWND h, const UpDownState& s) {
    if (!s.buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT)) return;
    std::wstring text = s.base == 16 ? [&] {
        wchar_t b[16];
        swprintf(b, 16, L"0x%04X", s.pos);
        return std::wstring(b);
    }()
                                     : std::to_wstring(s.pos);
    SetWindowTextW(s.buddy, text.c_str());
}

// The range may be reversed, as the default one is, but std::clamp requires its low bound first.
// For lower 100 and upper 0, a value of 120 gives 100.
int clampPos(const UpDownState& s, int v) {
    return std::clamp(v, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

// Reads the buddy's number back; false when its text is not one.
bool readBuddy(const UpDownState& s, int& value) {
    if (!s.buddy) return false;
    wchar_t buf[32] = {};
    GetWindowTextW(s.buddy, buf, 32);
    wchar_t* end = nullptr;
    long v = std::wcstol(buf, &end, s.base == 16 ? 16 : 10);
    // Fails if no digit was read or if anything follows the number: "12" is accepted, "12a" and an
    // empty text are not. `value` is untouched on failure. The range is not checked here; callers
    // clamp.
    if (end == buf || *end) return false;
    value = static_cast<int>(v);
    return true;
}

// An arrow pressed: UDN_DELTAPOS (which may refuse or change the step),
// the new position, then WM_VSCROLL / WM_HSCROLL to the parent.
void step(HWND h, UpDownState& s, int delta) {
    int cur = s.pos;
    // The user may have typed into the buddy since the last step, so its number wins. If it can't
    // be read, cur stays at the stored position.
    readBuddy(s, cur);
    // In the default range, lower 100 and upper 0, the up arrow at position 5 turns +1 into -1 and
    // gives 4, a step towards `upper`.
    if (s.lower > s.upper) delta = -delta;  // a reversed range counts down
    NMUPDOWN nm{};
    nm.iPos = cur;
    nm.iDelta = delta;
    if (notify(h, UDN_DELTAPOS, &nm.hdr)) return;
    // Uses nm.iDelta and not `delta`, since the parent may have changed it in the notification.
    int next = cur + nm.iDelta;
    int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    // With UDS_WRAP a step past one end lands on the other end, whatever its size: in 0 to 10,
    // position 10 plus 3 gives 0. Without it the result stops at 10.
    if (next < lo || next > hi) {
        if (GetWindowLongW(h, GWL_STYLE) & UDS_WRAP)
            next = next < lo ? hi : lo;
        else
            next = std::clamp(next, lo, hi);
    }
    s.pos = next;
    // The position and the buddy's text are updated before the scroll messages, so a parent that
    // reads either one while handling them gets the new value.
    writeBuddy(h, s);
    HWND parent = GetParent(h);
    UINT scroll = (GetWindowLongW(h, GWL_STYLE) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (parent) {
        // The position travels in a 16-bit word, so larger values are cut here; UDM_GETPOS32
        // returns the full number.
        SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(h));
        SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(h));
    }
}

LRESULT upDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        setControlState(h, std::make_unique<UpDownState>());
        return DefWindowProcW(h, msg, wp, lp);
    }
    auto s = controlState<UpDownState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        // The automatic buddy is the window just before this one in the Z order at creation time,
        // so the buddy has to be created first.
        if (GetWindowLongW(h, GWL_STYLE) & UDS_AUTOBUDDY) s->buddy = GetWindow(h, GW_HWNDPREV);
        return 0;
    case UDM_SETRANGE:
        // The low word is the upper bound and the high word the lower one, both signed. The 32-bit
        // form passes lower in wp and upper in lp.
        s->upper = static_cast<SHORT>(LOWORD(lp));
        s->lower = static_cast<SHORT>(HIWORD(lp));
        // The stored position must stay inside the range, so it is clamped whenever the range
        // changes. The buddy's text is not rewritten here.
        s->pos = clampPos(*s, s->pos);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(wp);
        s->upper = static_cast<int>(lp);
        s->pos = clampPos(*s, s->pos);
        return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = s->lower;
        if (lp) *reinterpret_cast<int*>(lp) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = s->pos;
        // The 16-bit message carries a signed word: 0xFFFF means -1. Both forms clamp, so the
        // buddy shows the accepted value and not the one asked for.
        s->pos = clampPos(*s, msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lp)) : static_cast<int>(lp));
        writeBuddy(h, *s);
        return old;
    }
    case UDM_GETPOS: {
        int v = s->pos;
        // The buddy is read only if this control also writes to it, that is with UDS_SETBUDDYINT;
        // otherwise the stored position counts as valid. Typed text is clamped: "250" in a range
        // of 0 to 100 gives 100. On unreadable text the old position is kept and the high word is
        // 1.
        bool ok = !s->buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT) || readBuddy(*s, v);
        if (ok) s->pos = clampPos(*s, v);
        return MAKELONG(static_cast<WORD>(s->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        int v = s->pos;
        bool ok = !s->buddy || !(GetWindowLongW(h, GWL_STYLE) & UDS_SETBUDDYINT) || readBuddy(*s, v);
        if (ok) s->pos = clampPos(*s, v);
        // The result needs all 32 bits for the position, so the error flag goes through lp: TRUE
        // means the buddy's text could not be read.
        if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
        return s->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        s->buddy = reinterpret_cast<HWND>(wp);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
        int old = s->base;
        // Other bases are refused with 0, which can't be mistaken for a previous base, as that is
        // 10 or 16.
        if (wp != 10 && wp != 16) return 0;
        s->base = static_cast<int>(wp);
        return old;
    }
    case UDM_GETBASE: return s->base;
    case UDM_SETACCEL:
    case UDM_GETACCEL: return 0;
    case WM_LBUTTONDOWN: {
        // The upper (left, for UDS_HORZ) half is the up arrow.
        RECT r;
        GetClientRect(h, &r);
        bool horz = GetWindowLongW(h, GWL_STYLE) & UDS_HORZ;
        int x = static_cast<SHORT>(LOWORD(lp)), y = static_cast<SHORT>(HIWORD(lp));
        // With UDS_HORZ the half from r.right / 2 rightwards steps up: at a width of 20, x = 10
        // gives +1 and x = 9 gives -1. Otherwise the top half steps up. step() turns the sign for
        // a reversed range.
        bool up = horz ? x >= r.right / 2 : y < r.bottom / 2;
        step(h, *s, up ? 1 : -1);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            RECT r;
            GetClientRect(h, &r);
            RECT a{r.left, r.top, r.right, r.bottom / 2}, b{r.left, r.bottom / 2, r.right, r.bottom};
            for (RECT x : {a, b}) {
                FillRect(dc, &x, GetSysColorBrush(COLOR_3DFACE));
                drawRaised(dc, x, false, false);
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

// ---- list view ----------------------------------------------------------------

constexpr int kRowHeight = 17;
constexpr int kHeaderHeight = 20;

struct LvColumn {
    std::wstring text;
    int width = 50;
    int fmt = LVCFMT_LEFT;
};

// `texts` may be shorter than the list of columns; a missing entry counts as empty. subText
// lengthens it on demand.
struct LvItem {
    std::vector<std::wstring> texts;  // index = sub-item
    UINT state = 0;
    LPARAM param = 0;
    int image = -1;
};

struct ListViewState : ControlState {
    std::vector<LvColumn> columns;
    std::vector<LvItem> items;
    DWORD exStyle = 0;
    HFONT font = nullptr;
    // Index of the first row shown below the header.
    int top = 0;
};

// Returns the text of a sub-item and makes room for it first: asking a row with one text for
// sub-item 3 leaves it with four, the new ones empty. A negative index means the item itself. The
// reference is valid until `texts` grows again.
std::wstring& subText(LvItem& item, int sub) {
    if (sub < 0) sub = 0;
    if (static_cast<std::size_t>(sub) >= item.texts.size()) item.texts.resize(static_cast<std::size_t>(sub) + 1);
    return item.texts[static_cast<std::size_t>(sub)];
}

// Changes an item's state bits and reports it as Windows does.
void setState(HWND h, ListViewState& s, int i, UINT state, UINT mask) {
    LvItem& it = s.items[static_cast<std::size_t>(i)];
    // Takes the bits in `mask` from `state` and keeps the rest. If the item is selected, a call
    // with LVIS_FOCUSED and both bits in the mask leaves it focused and not selected.
    UINT next = (it.state & ~mask) | (state & mask);
    // No change means no notification, so callers can apply a state to many rows and the parent
    // hears just about those that differ.
    if (next == it.state) return;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uOldState = it.state;
    nm.uNewState = next;
    nm.uChanged = LVIF_STATE;
    nm.lParam = it.param;
    // A nonzero answer refuses the change, and the item keeps its old state. The new state is
    // stored before LVN_ITEMCHANGED, so a parent that queries the item there sees it.
    if (notify(h, LVN_ITEMCHANGING, &nm.hdr)) return;
    it.state = next;
    NMLISTVIEW done = nm;
    notify(h, LVN_ITEMCHANGED, &done.hdr);
    InvalidateRect(h, nullptr, TRUE);
}

// A negative index addresses all items, one setState each, so the parent can refuse the change for
// single rows. An index past the end does nothing.
void setStateAll(HWND h, ListViewState& s, int i, UINT state, UINT mask) {
    if (i >= 0) {
        if (i < static_cast<int>(s.items.size())) setState(h, s, i, state, mask);
        return;
    }
    for (int k = 0; k < static_cast<int>(s.items.size()); ++k) setState(h, s, k, state, mask);
}

// Selects a row as a click or an arrow key does. LVS_SINGLESEL overrides the Ctrl key.
void userSelectRow(HWND h, ListViewState& s, int row) {
    if (row < 0 || row >= static_cast<int>(s.items.size())) return;
    bool single = GetWindowLongW(h, GWL_STYLE) & LVS_SINGLESEL;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (single || !ctrl) {
        // The other rows are cleared first, so the parent hears of the deselections before the new
        // selection.
        for (int k = 0; k < static_cast<int>(s.items.size()); ++k)
            if (k != row) setState(h, s, k, 0, LVIS_SELECTED | LVIS_FOCUSED);
        setState(h, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        UINT sel = s.items[static_cast<std::size_t>(row)].state & LVIS_SELECTED;
        // With Ctrl the row's selection is flipped and the other rows stay selected.
        setState(h, s, row, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

LRESULT listViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        setControlState(h, std::make_unique<ListViewState>());
        return DefWindowProcW(h, msg, wp, lp);
    }
    auto s = controlState<ListViewState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    // Taken once before the message is handled; valid() checks against this number.
    int count = static_cast<int>(s->items.size());
    auto valid = [&](int i) { return i >= 0 && i < count; };
    switch (msg) {
    case LVM_GETITEMCOUNT: return count;
    // Reserves memory for that many items; LVM_GETITEMCOUNT does not change.
    case LVM_SETITEMCOUNT: s->items.reserve(wp); return TRUE;
    case LVM_INSERTCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
        if (!c) return -1;
        // The column index is clamped, so a large one appends.
        int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(s->columns.size()));
        LvColumn col;
        if (c->mask & LVCF_TEXT) col.text = textOrEmpty(c->pszText);
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        s->columns.insert(s->columns.begin() + at, std::move(col));
        return at;
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
        int i = static_cast<int>(wp);
        if (!c || i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        LvColumn& col = s->columns[static_cast<std::size_t>(i)];
        if (msg == LVM_SETCOLUMNW) {
            // Fields not named in the mask keep their value, in both directions.
            if (c->mask & LVCF_TEXT) col.text = textOrEmpty(c->pszText);
            if (c->mask & LVCF_WIDTH) col.width = c->cx;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        } else {
            if (c->mask & LVCF_TEXT) copyOut(col.text, c->pszText, c->cchTextMax);
            if (c->mask & LVCF_WIDTH) c->cx = col.width;
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_SUBITEM) c->iSubItem = i;
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETECOLUMN: {
        int i = static_cast<int>(wp);
        if (i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        s->columns.erase(s->columns.begin() + i);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int i = static_cast<int>(wp);
        return (i >= 0 && i < static_cast<int>(s->columns.size())) ? s->columns[static_cast<std::size_t>(i)].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        int i = static_cast<int>(wp);
        if (i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        // The width is a signed word, because LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER are
        // negative.
        int cx = static_cast<SHORT>(LOWORD(lp));
        auto& col = s->columns[static_cast<std::size_t>(i)];
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            // Widest text at the dialog font's average width.
            std::size_t chars = cx == LVSCW_AUTOSIZE_USEHEADER ? col.text.size() : 0;
            for (auto& it : s->items)
                if (static_cast<std::size_t>(i) < it.texts.size()) chars = std::max(chars, it.texts[i].size());
            // The same estimate as for tabs: a longest text of 10 characters gives 72. With
            // LVSCW_AUTOSIZE_USEHEADER the heading takes part in the comparison.
            cx = static_cast<int>(chars) * 6 + 12;
        }
        col.width = cx;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        // An insertion creates a whole row, so it must address sub-item 0; other columns are
        // filled later with LVM_SETITEMW or LVM_SETITEMTEXTW.
        if (!it || it->iSubItem != 0) return -1;
        int at = std::clamp(it->iItem, 0, count);
        if (GetWindowLongW(h, GWL_STYLE) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            bool desc = GetWindowLongW(h, GWL_STYLE) & LVS_SORTDESCENDING;
            auto key = upper(textOrEmpty(it->pszText));
            // With a sort style the requested index is ignored. The search stops at the first item
            // that belongs after the new one: in ascending order "fig" goes between "apple" and
            // "pear", at 1. An equal text does not stop it, so the new item lands behind its
            // equals. This relies on the existing items being in order.
            at = 0;
            while (at < count) {
                auto other = upper(s->items[static_cast<std::size_t>(at)].texts.empty() ? L"" : s->items[at].texts[0]);
                if (desc ? other < key : other > key) break;
                ++at;
            }
        }
        LvItem item;
        if (it->mask & LVIF_TEXT) subText(item, 0) = textOrEmpty(it->pszText);
        if (it->mask & LVIF_PARAM) item.param = it->lParam;
        if (it->mask & LVIF_IMAGE) item.image = it->iImage;
        // The initial state is stored directly, without the LVN_ITEMCHANGING and LVN_ITEMCHANGED
        // that setState would send.
        if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
        s->items.insert(s->items.begin() + at, std::move(item));
        NMLISTVIEW nm{};
        nm.iItem = at;
        // Sent after the item is in place, so the parent can already query it by this index.
        notify(h, LVN_INSERTITEM, &nm.hdr);
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case LVM_SETITEMW:
    case LVM_GETITEMW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        if (!it || !valid(it->iItem)) return FALSE;
        LvItem& item = s->items[static_cast<std::size_t>(it->iItem)];
        if (msg == LVM_SETITEMW) {
            if (it->mask & LVIF_TEXT) subText(item, it->iSubItem) = textOrEmpty(it->pszText);
            // Parameter, image and state belong to the row as a whole, so they are ignored when a
            // sub-item is addressed.
            if (it->iSubItem == 0) {
                if (it->mask & LVIF_PARAM) item.param = it->lParam;
                if (it->mask & LVIF_IMAGE) item.image = it->iImage;
                // Goes through setState for its notifications. The new lParam is already stored,
                // so they carry it.
                if (it->mask & LVIF_STATE) setState(h, *s, it->iItem, it->state, it->stateMask);
            }
            InvalidateRect(h, nullptr, TRUE);
        } else {
            if (it->mask & LVIF_TEXT) copyOut(subText(item, it->iSubItem), it->pszText, it->cchTextMax);
            if (it->mask & LVIF_PARAM) it->lParam = item.param;
            if (it->mask & LVIF_IMAGE) it->iImage = item.image;
            if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
        }
        return TRUE;
    }
    case LVM_SETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        int i = static_cast<int>(wp);
        if (!it || !valid(i)) return FALSE;
        subText(s->items[static_cast<std::size_t>(i)], it->iSubItem) = textOrEmpty(it->pszText);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        int i = static_cast<int>(wp);
        // Here 0 stands for a bad index, a missing buffer or no room; otherwise copyText's result
        // is returned.
        if (!it || !valid(i) || !it->pszText || it->cchTextMax <= 0) return 0;
        return copyText(subText(s->items[static_cast<std::size_t>(i)], it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<LVITEMW*>(lp);
        if (!it) return FALSE;
        int i = static_cast<int>(wp);  // -1: every item
        // An index past the end fails, while a negative one passes on to setStateAll as "all
        // items".
        if (i >= count) return FALSE;
        setStateAll(h, *s, i, it->state, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        int i = static_cast<int>(wp);
        return valid(i) ? static_cast<LRESULT>(s->items[static_cast<std::size_t>(i)].state & static_cast<UINT>(lp)) : 0;
    }
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(s->items.begin(), s->items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM: {
        int start = static_cast<int>(wp);
        UINT flags = LOWORD(lp);
        UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED);
        // The search begins after `start`, so -1 begins at item 0 and passing the last result back
        // walks through all matches.
        for (int i = std::max(start + 1, 0); i < count; ++i) {
            UINT st = s->items[static_cast<std::size_t>(i)].state;
            // An item must have all the wanted bits. The comparison works because LVNI_FOCUSED and
            // LVNI_SELECTED have the same values as the LVIS bits. With neither given, the next
            // item matches.
            if ((st & want) == want) return i;
        }
        return -1;
    }
    case LVM_DELETEITEM: {
        int i = static_cast<int>(wp);
        if (!valid(i)) return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = s->items[static_cast<std::size_t>(i)].param;
        // Sent before the erase, so the item and its lParam are still there when the parent cleans
        // up.
        notify(h, LVN_DELETEITEM, &nm.hdr);
        s->items.erase(s->items.begin() + i);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero answer asks for no LVN_DELETEITEM per item.
        bool quiet = notify(h, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        if (!quiet)
            for (int i = 0; i < count; ++i) {
                NMLISTVIEW one{};
                one.iItem = 0;
                // The lParam identifies the item to the parent. The items are cleared after the
                // loop, so each one can still be read here.
                one.lParam = s->items[static_cast<std::size_t>(i)].param;
                notify(h, LVN_DELETEITEM, &one.hdr);
            }
        s->items.clear();
        // The old first row no longer exists, so the scroll position starts over.
        s->top = 0;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_FINDITEMW: {
        auto* fi = reinterpret_cast<LVFINDINFOW*>(lp);
        if (!fi) return -1;
        // Starts after the given index; -1 searches from the first item.
        for (int i = std::max(static_cast<int>(wp) + 1, 0); i < count; ++i) {
            const LvItem& it = s->items[static_cast<std::size_t>(i)];
            if ((fi->flags & LVFI_PARAM) && it.param == fi->lParam) return i;
            if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
                auto t = upper(it.texts.empty() ? L"" : it.texts[0]);
                auto k = upper(fi->psz);
                // Both texts go through upper() first. With LVFI_PARTIAL the key has to be a
                // prefix, so "rep" finds "Report"; otherwise the whole text must be equal. Only
                // the item's own text is searched, not its sub-items.
                if ((fi->flags & LVFI_PARTIAL) ? t.compare(0, k.size(), k) == 0 : t == k) return i;
            }
        }
        return -1;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = s->exStyle;
        // A mask of 0 means all bits, so the style is replaced as a whole. Otherwise just the
        // masked bits change: 0x21 with mask 0x20 and value 0 becomes 0x01.
        DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
        s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        int i = static_cast<int>(wp);
        if (!r || !valid(i)) return FALSE;
        int width = 0;
        for (auto& c : s->columns) width += c.width;
        // With top = 1, item 3 covers y from 54 to 71. Items above the first visible row get
        // positions above the first row's.
        int y = kHeaderHeight + (i - s->top) * kRowHeight;
        *r = RECT{0, y, width, y + kRowHeight};
        return TRUE;
    }
    case LVM_ENSUREVISIBLE: {
        int i = static_cast<int>(wp);
        if (!valid(i)) return FALSE;
        RECT c;
        GetClientRect(h, &c);
        // Counts whole rows: a client height of 105 gives (105 - 20) / 17 = 5. At least 1, so a
        // very small window still has a page.
        int perPage = std::max(1, static_cast<int>((c.bottom - kHeaderHeight) / kRowHeight));
        if (i < s->top) s->top = i;
        // Scrolls by the least amount that makes the row the last whole one: with top 0 and 5 rows
        // per page, item 7 gives top 3, showing 3 to 7.
        if (i >= s->top + perPage) s->top = i - perPage + 1;
        return TRUE;
    }
    case LVM_GETTOPINDEX: return s->top;
    case LVM_GETCOUNTPERPAGE: {
        RECT c;
        GetClientRect(h, &c);
        return std::max(1, static_cast<int>((c.bottom - kHeaderHeight) / kRowHeight));
    }
    case LVM_GETHEADER: return 0;
    case LVM_SETBKCOLOR: return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        int y = static_cast<SHORT>(HIWORD(lp));
        // Must come before the division, which rounds towards zero and would turn a click on the
        // header into the first visible row.
        if (y < kHeaderHeight) return 0;
        int row = s->top + (y - kHeaderHeight) / kRowHeight;
        // Below the last item userSelectRow does nothing and the selection stays, but NM_CLICK is
        // still sent.
        userSelectRow(h, *s, row);
        NMHDR hdr{};
        notify(h, NM_CLICK, &hdr);
        return 0;
    }
    case kChooseItem: {
        int i = static_cast<int>(wp);
        // The row has to be in view before its position is computed, since this may change s->top.
        SendMessageW(h, LVM_ENSUREVISIBLE, wp, FALSE);
        // Aims at the middle of the row: two rows below the top gives 20 + 34 + 8 = 62, which
        // WM_LBUTTONDOWN turns back into (62 - 20) / 17 = 2. The choice thus takes the same path
        // as a real click.
        int y = kHeaderHeight + (i - s->top) * kRowHeight + kRowHeight / 2;
        return SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
    }
    case WM_KEYDOWN: {
        // Gives -1 if no row has the focus; then both the up and the down arrow go to row 0.
        int focus = static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        int next = focus;
        if (wp == VK_DOWN) next = std::min(count - 1, focus + 1);
        if (wp == VK_UP) next = std::max(0, focus - 1);
        if (wp == VK_HOME) next = 0;
        if (wp == VK_END) next = count - 1;
        // valid() matters for an empty list, where Home asks for row 0.
        if (next != focus && valid(next)) userSelectRow(h, *s, next);
        return 0;
    }
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            RECT r;
            GetClientRect(h, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            bool report = (GetWindowLongW(h, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
            int x = 0;
            if (report && !(GetWindowLongW(h, GWL_STYLE) & LVS_NOCOLUMNHEADER))
                for (auto& c : s->columns) {
                    RECT hr{x, 0, x + c.width, kHeaderHeight};
                    FillRect(dc, &hr, GetSysColorBrush(COLOR_3DFACE));
                    drawRaised(dc, hr, false, false);
                    hr.left += 4;
                    drawControlText(h, dc, c.text, hr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                    x += c.width;
                }
            for (int i = s->top; i < count; ++i) {
                int y = kHeaderHeight + (i - s->top) * kRowHeight;
                // Rows that would start below the client area are not drawn.
                if (y >= r.bottom) break;
                const LvItem& it = s->items[static_cast<std::size_t>(i)];
                bool sel = it.state & LVIS_SELECTED;
                int cx = 0;
                // Without columns there is still one cell, as wide as the client area, for the
                // item's own text.
                for (std::size_t c = 0; c < std::max<std::size_t>(1, s->columns.size()); ++c) {
                    int w = s->columns.empty() ? r.right : s->columns[c].width;
                    RECT cell{cx, y, cx + w, y + kRowHeight};
                    // Without LVS_EX_FULLROWSELECT only the first cell is highlighted. The text
                    // colour below must use the same condition, or the text could become
                    // unreadable on its background.
                    if (sel && (c == 0 || (s->exStyle & LVS_EX_FULLROWSELECT)))
                        FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
                    if (s->exStyle & LVS_EX_GRIDLINES) FrameRect(dc, &cell, GetSysColorBrush(COLOR_3DLIGHT));
                    SetTextColor(dc, GetSysColor(sel && (c == 0 || (s->exStyle & LVS_EX_FULLROWSELECT))
                                                     ? COLOR_HIGHLIGHTTEXT
                                                     : COLOR_WINDOWTEXT));
                    RECT tr{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
                    // LVCFMT_LEFT has no bit of its own, so left alignment is what remains when
                    // neither other bit is set.
                    UINT align = s->columns.empty() ? DT_LEFT
                                 : s->columns[c].fmt & LVCFMT_RIGHT  ? DT_RIGHT
                                 : s->columns[c].fmt & LVCFMT_CENTER ? DT_CENTER
                                                                     : DT_LEFT;
                    // A row may have fewer texts than there are columns; its remaining cells stay
                    // blank.
                    if (c < it.texts.size())
                        drawControlText(h, dc, it.texts[c], tr,
                                        align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                    cx += w;
                }
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace

// The real procedures are in an unnamed namespace and so can't be reached from other sources;
// these three functions give them names with external linkage.
LRESULT tabControlWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return tabProc(h, m, w, l); }
LRESULT upDownWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return upDownProc(h, m, w, l); }
LRESULT listViewWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return listViewProc(h, m, w, l); }

}  // namespace kvo::user::detail

extern "C" {

void InitCommonControls() { kvo::user::detail::registerSystemClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    // The size must match exactly. Which classes dwICC asks for makes no difference: the same
    // registration runs as for InitCommonControls.
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    kvo::user::detail::registerSystemClasses();
    return TRUE;
}

}  // extern "C"
