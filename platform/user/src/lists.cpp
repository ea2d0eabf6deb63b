// The list box and combo box controls. Both keep their rows in an ItemList;
// the combo box's list is part of the combo itself (no separate window).
#include <algorithm>
#include <cwctype>

#include "internal.h"

namespace kvo::user::detail {
namespace {

// Implements list box and combo box behaviour as two window procedures over a shared row
// container. WM_NCCREATE attaches a state object to the window; later messages fetch it, and
// without one they go to DefWindowProcW. Messages sent by a program edit the rows or the selection
// directly, while mouse, keyboard and kChooseItem input goes through a local userSelect, which
// also tells the parent by WM_COMMAND. The combo box additionally keeps its visible text in the
// Window object, read and written under treeLock, and painting uses that text rather than the
// current row.
constexpr int kItemHeight = 16;

struct Item {
    // One row. `data` is the caller's own value, stored and handed back without being interpreted.
    // `selected` matters only in multiple-selection list boxes; elsewhere the selection is
    // ItemList::current.
    std::wstring text;
    ULONG_PTR data = 0;
    bool selected = false;
};

// Rows with the LB_/CB_ semantics both controls share.
struct ItemList {
    std::vector<Item> items;
    // Index of the current row, or -1 for none, which is also the value of LB_ERR and CB_ERR.
    // insert and remove shift it so that it stays on the same row; code that clears `items`
    // directly has to reset it too.
    int current = -1;

    // Returns the index the row ended up at. The sorted case scans for the first row whose
    // upper-case text is greater, so it relies on the rows already being in order.
    int add(std::wstring text, bool sorted) {
        int at = static_cast<int>(items.size());
        if (sorted) {
            // Equal keys are passed over, so a duplicate lands after the existing ones: adding
            // "APPLE" to "apple", "Pear" gives index 1.
            auto key = upper(text);
            at = 0;
            while (at < static_cast<int>(items.size()) && upper(items[at].text) <= key) ++at;
        }
        return insert(at, std::move(text));
    }
    // A negative position appends, and a position equal to the row count does the same; anything
    // beyond that is refused with -1. Rows placed this way are not sorted, whatever the control's
    // style.
    int insert(int at, std::wstring text) {
        if (at < 0) at = static_cast<int>(items.size());
        if (at > static_cast<int>(items.size())) return -1;
        items.insert(items.begin() + at, Item{std::move(text)});
        // The row that was at `at` has moved down by one: with current 2, inserting at 2 makes it
        // 3. With no current row (-1) the test fails, as `at` is no longer negative here.
        if (current >= at) ++current;
        return at;
    }
    // Returns the number of rows left, so 0 means the last row went and -1 means the index was
    // invalid. Removing the current row leaves none current instead of moving to a neighbour.
    int remove(int at) {
        if (at < 0 || at >= static_cast<int>(items.size())) return -1;
        items.erase(items.begin() + at);
        if (current == at)
            current = -1;
        else if (current > at)
            --current;
        return static_cast<int>(items.size());
    }
    bool valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }
    // Prefix (exact: whole text) match, case-insensitive, starting after
    // `after` and wrapping round.
    int find(int after, std::wstring_view text, bool exact) const {
        int n = static_cast<int>(items.size());
        if (n == 0) return -1;
        auto key = upper(text);
        // An `after` outside the rows counts as -1, so the search begins at row 0.
        int start = (after < -1 || after >= n) ? -1 : after;
        // The modulo wraps the search, and the row `after` itself is tested last: with 4 rows and
        // after 2 the order is 3, 0, 1, 2. A prefix search for empty text matches the first row
        // tested.
        for (int k = 1; k <= n; ++k) {
            int i = (start + k) % n;
            auto t = upper(items[i].text);
            if (exact ? t == key : t.compare(0, key.size(), key) == 0) return i;
        }
        return -1;
    }
};

struct ListBoxState : ControlState {
    ItemList list;
    int top = 0;
    int itemHeight = kItemHeight;
    int caret = 0;
    HFONT font = nullptr;
};

// The text shown is not held here but in Window::text, so it can differ from the current row when
// the user types.
struct ComboState : ControlState {
    ItemList list;
    bool dropped = false;
    int itemHeight = kItemHeight;
    HFONT font = nullptr;
    // Selection in the edit part as character positions. The start may be greater than the end,
    // and both may lie past the end of a text that was replaced meanwhile, so WM_CHAR orders and
    // clamps them before use.
    DWORD editSelStart = 0, editSelEnd = 0;
    // Zero means that no width was set; CB_GETDROPPEDWIDTH then answers the window's own width.
    int droppedWidth = 0;
};

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// Shared by LB_GETTEXT and CB_GETLBTEXT. The message carries no buffer size, so the caller must
// provide room for the length plus the terminator, which is copied too but not counted in the
// result.
LRESULT textOut(const ItemList& l, int i, LPARAM lp) {
    if (!l.valid(i)) return -1;
    auto* buf = reinterpret_cast<wchar_t*>(lp);
    if (!buf) return -1;
    std::wmemcpy(buf, l.items[i].text.c_str(), l.items[i].text.size() + 1);
    return static_cast<LRESULT>(l.items[i].text.size());
}

bool multiSel(DWORD style) { return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// Stores the text directly instead of sending WM_SETTEXT. The combo's own WM_SETTEXT handler ends
// up here, so sending that message would re-enter it.
void setWindowText(HWND h, const std::wstring& text) {
    std::lock_guard g(treeLock());
    if (Window* w = findWindow(h)) w->text = text;
}

}  // namespace

LRESULT listBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        setControlState(h, std::make_unique<ListBoxState>());
        return DefWindowProcW(h, msg, wp, lp);
    }
    auto s = controlState<ListBoxState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    DWORD style = styleOf(h);
    bool notify = style & LBS_NOTIFY;
    auto& l = s->list;
    // Applies a choice made by the user. With multiple selection it toggles the row; with single
    // selection, choosing the current row again does nothing and sends nothing. The notification
    // comes last, so a parent that queries the list in response sees the new selection.
    auto userSelect = [&](int i) {
        if (!l.valid(i)) return;
        if (multiSel(style)) {
            l.items[i].selected = !l.items[i].selected;
            l.current = i;
        } else {
            if (l.current == i) return;
            l.current = i;
        }
        s->caret = i;
        InvalidateRect(h, nullptr, TRUE);
        if (notify) notifyParent(h, LBN_SELCHANGE);
    };
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
        InvalidateRect(h, nullptr, TRUE);
        return l.add(lp ? reinterpret_cast<LPCWSTR>(lp) : L"", style & LBS_SORT);
    case LB_INSERTSTRING:
        InvalidateRect(h, nullptr, TRUE);
        // An index of -1 appends; LBS_SORT is not considered here.
        return l.insert(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"");
    case LB_DELETESTRING: return l.remove(static_cast<int>(wp));
    case LB_RESETCONTENT:
        l.items.clear();
        l.current = -1;
        s->top = 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT: return static_cast<LRESULT>(l.items.size());
    case LB_GETCURSEL:
        if (multiSel(style)) return l.valid(s->caret) ? s->caret : -1;  // the focus row, as Windows answers
        return l.current;
    // An index outside the rows, usually -1, clears the selection and still answers LB_ERR, so
    // that result does not mean nothing changed. No LBN_SELCHANGE is sent for a change made by
    // message.
    case LB_SETCURSEL: {
        if (multiSel(style)) return LB_ERR;
        int i = static_cast<int>(wp);
        l.current = l.valid(i) ? i : -1;
        InvalidateRect(h, nullptr, TRUE);
        return l.valid(i) ? i : LB_ERR;
    }
    case LB_GETSEL: {
        int i = static_cast<int>(wp);
        if (!l.valid(i)) return LB_ERR;
        return multiSel(style) ? l.items[i].selected : (l.current == i);
    }
    case LB_SETSEL: {
        if (!multiSel(style)) return LB_ERR;
        // The row is in lParam and the new state in wParam, unlike most messages here; row -1
        // applies the state to the whole list.
        int i = static_cast<int>(lp);
        if (i == -1) {
            for (auto& it : l.items) it.selected = wp != 0;
            return 0;
        }
        if (!l.valid(i)) return LB_ERR;
        l.items[i].selected = wp != 0;
        return 0;
    }
    case LB_GETSELCOUNT: {
        if (!multiSel(style)) return LB_ERR;
        return std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
        if (!multiSel(style)) return LB_ERR;
        // wParam is the capacity of the caller's array in ints. Indices are written in ascending
        // order until it is full, and the result is the number written.
        auto* out = reinterpret_cast<int*>(lp);
        int n = 0;
        for (int i = 0; i < static_cast<int>(l.items.size()) && n < static_cast<int>(wp); ++i)
            if (l.items[i].selected) out[n++] = i;
        return n;
    }
    case LB_GETTEXT: return textOut(l, static_cast<int>(wp), lp);
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(wp);
        return l.valid(i) ? static_cast<LRESULT>(l.items[i].text.size()) : LB_ERR;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return l.find(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"", msg == LB_FINDSTRINGEXACT);
    // Prefix search that starts after row wParam and wraps. Without a match the selection stays as
    // it was.
    case LB_SELECTSTRING: {
        if (multiSel(style)) return LB_ERR;
        int i = l.find(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"", false);
        if (i >= 0) l.current = i;
        return i;
    }
    case LB_SETITEMDATA: {
        int i = static_cast<int>(wp);
        if (!l.valid(i)) return LB_ERR;
        l.items[i].data = static_cast<ULONG_PTR>(lp);
        return TRUE;
    }
    case LB_GETITEMDATA: {
        int i = static_cast<int>(wp);
        return l.valid(i) ? static_cast<LRESULT>(l.items[i].data) : LB_ERR;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX: {
        int i = static_cast<int>(wp);
        // Row 0 is accepted for an empty list, although it is not a valid row there.
        if (!l.valid(i) && !(i == 0 && l.items.empty())) return LB_ERR;
        s->top = i;
        return 0;
    }
    case LB_SETCARETINDEX:
        if (!l.valid(static_cast<int>(wp))) return LB_ERR;
        s->caret = static_cast<int>(wp);
        return 0;
    case LB_GETCARETINDEX: return s->caret;
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_SETITEMHEIGHT:
        // Zero must be refused because hit testing divides by the height.
        if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
        s->itemHeight = LOWORD(lp);
        return 0;
    // The rectangle is relative to the scroll position: with top 2 and height 16, row 3 spans y 16
    // to 32, and row 1, scrolled out above, spans -16 to 0.
    case LB_GETITEMRECT: {
        int i = static_cast<int>(wp);
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!l.valid(i) || !r) return LB_ERR;
        RECT c;
        GetClientRect(h, &c);
        *r = RECT{0, (i - s->top) * s->itemHeight, c.right, (i - s->top + 1) * s->itemHeight};
        return 0;
    }
    case LB_ITEMFROMPOINT: {
        // The cast to SHORT keeps the sign, as coordinates above the client area are negative.
        int y = static_cast<SHORT>(HIWORD(lp));
        int i = s->top + y / s->itemHeight;
        bool outside = !l.valid(i);
        // A point outside the rows is reported as the last row with 1 in the high word: with 2
        // rows of height 16 and top 0, y 40 gives index 2, which becomes row 1. An empty list
        // yields row 0, also marked outside.
        if (outside) i = std::max(0, static_cast<int>(l.items.size()) - 1);
        return MAKELONG(i, outside ? 1 : 0);
    }
    case LB_INITSTORAGE: return static_cast<LRESULT>(l.items.size() + wp);
    case WM_LBUTTONDOWN: {
        // Focus moves first, so the parent gets LBN_SETFOCUS before LBN_SELCHANGE. It moves even
        // under LBS_NOSEL, where the click selects nothing.
        if (GetFocus() != h) SetFocus(h);
        if (style & LBS_NOSEL) return 0;
        int y = static_cast<SHORT>(HIWORD(lp));
        // A click below the last row gives an invalid index, which userSelect ignores.
        userSelect(s->top + y / s->itemHeight);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        if (notify) notifyParent(h, LBN_DBLCLK);
        return 0;
    case kChooseItem: userSelect(static_cast<int>(wp)); return 0;
    case WM_KEYDOWN: {
        if (l.items.empty() || (style & LBS_NOSEL)) return 0;
        int n = static_cast<int>(l.items.size());
        // `cur` may be -1 in a single-selection list with nothing selected; Up and Down then both
        // go to row 0.
        int cur = multiSel(style) ? s->caret : l.current;
        int next = cur;
        switch (wp) {
        case VK_UP: next = cur <= 0 ? 0 : cur - 1; break;
        case VK_DOWN: next = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        case VK_SPACE:
            // With multiple selection the arrow keys only move the caret, and Space toggles the
            // row it is on.
            if (multiSel(style)) userSelect(cur);
            return 0;
        default: return 0;
        }
        if (multiSel(style))
            s->caret = next;
        else
            userSelect(next);
        return 0;
    }
    case WM_CHAR: {
        if (wp < 32) return 0;
        // Searching starts after the current row, so repeating a letter cycles through the
        // matches: in "Ant", "Bee", "Bat" with "Bee" current, B goes to "Bat" and then wraps back
        // to "Bee".
        int i = l.find(l.current, std::wstring(1, static_cast<wchar_t>(wp)), false);
        if (i >= 0) userSelect(i);
        return 0;
    }
    case WM_SETFOCUS:
        if (notify) notifyParent(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (notify) notifyParent(h, LBN_KILLFOCUS);
        return 0;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Reports the background as erased; WM_PAINT fills the client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            RECT r;
            GetClientRect(h, &r);
            HBRUSH back = controlBrush(h, dc, WM_CTLCOLORLISTBOX);
            if (back) FillRect(dc, &r, back);
            // Chosen after controlBrush, which sets the DC's colours, so this system colour
            // replaces the text colour the parent picked.
            COLORREF text = GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            for (int i = s->top; i < static_cast<int>(l.items.size()); ++i) {
                RECT row{0, (i - s->top) * s->itemHeight, r.right, (i - s->top + 1) * s->itemHeight};
                // Stops at the first row that starts below the client area, so a partly visible
                // last row is still drawn: a height of 40 with rows of 16 paints the rows at 0, 16
                // and 32.
                if (row.top >= r.bottom) break;
                bool sel = multiSel(style) ? l.items[i].selected : l.current == i;
                if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
                // Set again for each row, since a selected row before it leaves the highlight
                // colour in the DC.
                SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
                RECT tr = row;
                tr.left += 2;
                drawControlText(h, dc, l.items[i].text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

LRESULT comboBoxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        setControlState(h, std::make_unique<ComboState>());
        return DefWindowProcW(h, msg, wp, lp);
    }
    auto s = controlState<ComboState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    DWORD style = styleOf(h);
    // The low two bits hold the combo type as a value, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN
    // 2 and CBS_DROPDOWNLIST 3. Types other than the last have an editable text.
    DWORD kind = style & 3;
    bool hasEdit = kind != CBS_DROPDOWNLIST;
    auto& l = s->list;
    // Copies the current row into the window text, or empties the text when there is no current
    // row. The edit selection is left alone.
    auto showCurrent = [&] {
        setWindowText(h, l.valid(l.current) ? l.items[l.current].text : std::wstring());
        InvalidateRect(h, nullptr, TRUE);
    };
    // Answers whether the selection really changed. The window text is updated before
    // CBN_SELCHANGE goes out, so the parent already reads the new text.
    auto userSelect = [&](int i) {
        if (!l.valid(i) || i == l.current) return false;
        l.current = i;
        showCurrent();
        notifyParent(h, CBN_SELCHANGE);
        return true;
    };
    // Does nothing when the state is already as asked, which keeps CBN_DROPDOWN and CBN_CLOSEUP
    // paired. A CBS_SIMPLE combo never changes state here.
    auto showDropDown = [&](bool show) {
        if (s->dropped == show || kind == CBS_SIMPLE) return;
        s->dropped = show;
        notifyParent(h, show ? CBN_DROPDOWN : CBN_CLOSEUP);
    };
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS;
        if (hasEdit) code |= DLGC_WANTCHARS | DLGC_HASSETSEL;
        // While the list is down, Enter and Escape close it.
        auto* m = reinterpret_cast<MSG*>(lp);
        // lParam is null when the dialog asks in general instead of about one message. Claiming
        // the key keeps the dialog from using Enter for its default button or Escape for
        // cancelling.
        if (s->dropped && m && m->message == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case CB_ADDSTRING: {
        int i = l.add(lp ? reinterpret_cast<LPCWSTR>(lp) : L"", style & CBS_SORT);
        return i;
    }
    case CB_INSERTSTRING: return l.insert(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"");
    case CB_DELETESTRING: {
        // Has to be read before remove, which resets `current`. The `r >= 0` test below covers
        // index -1 with no current row, where the two compare equal but nothing is removed.
        bool wasCurrent = l.current == static_cast<int>(wp);
        int r = l.remove(static_cast<int>(wp));
        if (wasCurrent && r >= 0 && !hasEdit) showCurrent();
        return r;
    }
    case CB_RESETCONTENT:
        l.items.clear();
        l.current = -1;
        // Only a drop list loses its text with its rows; a combo with an edit part keeps what was
        // typed.
        if (!hasEdit) showCurrent();
        return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(l.items.size());
    case CB_GETCURSEL: return l.current;
    case CB_SETCURSEL: {
        int i = static_cast<int>(wp);
        l.current = l.valid(i) ? i : -1;
        showCurrent();
        return l.valid(i) ? i : CB_ERR;
    }
    case CB_GETLBTEXT: return textOut(l, static_cast<int>(wp), lp);
    case CB_GETLBTEXTLEN: {
        int i = static_cast<int>(wp);
        return l.valid(i) ? static_cast<LRESULT>(l.items[i].text.size()) : CB_ERR;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return l.find(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"", msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = l.find(static_cast<int>(wp), lp ? reinterpret_cast<LPCWSTR>(lp) : L"", false);
        if (i >= 0) {
            l.current = i;
            showCurrent();
        }
        return i;
    }
    case CB_SETITEMDATA: {
        int i = static_cast<int>(wp);
        if (!l.valid(i)) return CB_ERR;
        l.items[i].data = static_cast<ULONG_PTR>(lp);
        return TRUE;
    }
    case CB_GETITEMDATA: {
        int i = static_cast<int>(wp);
        return l.valid(i) ? static_cast<LRESULT>(l.items[i].data) : CB_ERR;
    }
    case CB_SHOWDROPDOWN: showDropDown(wp != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_GETITEMHEIGHT: return s->itemHeight;
    case CB_SETITEMHEIGHT:
        if (LOWORD(lp) == 0) return CB_ERR;
        s->itemHeight = LOWORD(lp);
        return 0;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(h, &r);
        return s->droppedWidth ? s->droppedWidth : r.right - r.left;
    }
    case CB_SETDROPPEDWIDTH:
        s->droppedWidth = static_cast<int>(wp);
        return s->droppedWidth;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lp);
        if (!r) return CB_ERR;
        GetWindowRect(h, r);
        // Adds the height of the list to the window rectangle, counting at least 1 and at most 30
        // rows: at height 16, 5 rows add 80 pixels, an empty list 16 and 100 rows 480.
        r->bottom += s->itemHeight * std::max<int>(1, std::min<int>(30, static_cast<int>(l.items.size())));
        return TRUE;
    }
    case CB_LIMITTEXT: return TRUE;
    case CB_INITSTORAGE: return static_cast<LRESULT>(l.items.size() + wp);
    case CB_GETEDITSEL: {
        if (!hasEdit) return CB_ERR;
        if (wp) *reinterpret_cast<DWORD*>(wp) = s->editSelStart;
        if (lp) *reinterpret_cast<DWORD*>(lp) = s->editSelEnd;
        return MAKELONG(s->editSelStart, s->editSelEnd);
    }
    case CB_SETEDITSEL:
    case EM_SETSEL: {
        if (!hasEdit) return CB_ERR;
        DWORD len = static_cast<DWORD>(GetWindowTextLengthW(h));
        // EM_SETSEL passes the positions in wParam and lParam, CB_SETEDITSEL packs both into
        // lParam as 16-bit values. The SHORT cast turns 0xFFFF into -1 there.
        int a = msg == EM_SETSEL ? static_cast<int>(wp) : static_cast<SHORT>(LOWORD(lp));
        int b = msg == EM_SETSEL ? static_cast<int>(lp) : static_cast<SHORT>(HIWORD(lp));
        // A negative position means the end of the text and larger ones are clamped to it: for
        // "hello", 0 and -1 select 0 to 5.
        s->editSelStart = a < 0 ? len : std::min<DWORD>(a, len);
        s->editSelEnd = b < 0 ? len : std::min<DWORD>(b, len);
        return TRUE;
    }
    case kChooseItem: {
        // A click in the dropped list: the list opens, the row is taken, it closes.
        if (!l.valid(static_cast<int>(wp))) return 0;
        // From here the parent sees CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP in
        // that order. CBN_DROPDOWN is left out if the list was already down, and CBN_SELCHANGE if
        // the row was already current.
        if (GetFocus() != h) SetFocus(h);
        showDropDown(true);
        userSelect(static_cast<int>(wp));
        notifyParent(h, CBN_SELENDOK);
        showDropDown(false);
        return 0;
    }
    case WM_KEYDOWN: {
        int n = static_cast<int>(l.items.size());
        // Handled before the check for an empty list, so F4 opens and closes a combo without rows
        // too.
        if (wp == VK_F4) {
            showDropDown(!s->dropped);
            return 0;
        }
        if (s->dropped && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            notifyParent(h, wp == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
            showDropDown(false);
            return 0;
        }
        if (n == 0) return 0;
        int next = l.current;
        switch (wp) {
        case VK_UP: next = l.current <= 0 ? 0 : l.current - 1; break;
        case VK_DOWN: next = l.current < 0 ? 0 : std::min(n - 1, l.current + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        default: return 0;
        }
        // With the list closed, a key step is a finished choice and is confirmed at once; with it
        // open, confirmation waits for Enter.
        if (userSelect(next) && !s->dropped) notifyParent(h, CBN_SELENDOK);
        return 0;
    }
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wp);
        if (!hasEdit) {
            if (ch < 32) return 0;
            int i = l.find(l.current, std::wstring(1, ch), false);
            if (i >= 0) userSelect(i);
            return 0;
        }
        std::wstring text;
        {
            // The lock covers only the copy. The edit works on that copy and the parent is
            // notified without the lock.
            std::lock_guard g(treeLock());
            if (Window* w = findWindow(h)) text = w->text;
        }
        // `a` and `b` become the ordered selection within the text, as a shorter text may have
        // been set since the positions were stored.
        DWORD a = std::min({s->editSelStart, s->editSelEnd, static_cast<DWORD>(text.size())});
        DWORD b = std::min(std::max(s->editSelStart, s->editSelEnd), static_cast<DWORD>(text.size()));
        if (ch == 8) {
            // Backspace without a selection takes the character before the caret: in "abcd" at 2,
            // `a` becomes 1 and the result is "acd".
            if (a == b && a > 0) --a;
            text.erase(a, b - a);
        } else if (ch >= 32) {
            // Typing replaces the selection, or inserts when it is empty: in "abcd" with 1 to 3
            // selected, x gives "axd" with the caret at 2.
            text.replace(a, b - a, 1, ch);
            ++a;
        } else {
            return 0;
        }
        s->editSelStart = s->editSelEnd = a;
        setWindowText(h, text);
        notifyParent(h, CBN_EDITUPDATE);
        notifyParent(h, CBN_EDITCHANGE);
        return 0;
    }
    case WM_SETTEXT: {
        if (!hasEdit) {
            // A drop list shows only its rows: the text selects a row.
            int i = l.find(-1, lp ? reinterpret_cast<LPCWSTR>(lp) : L"", true);
            // Without an exact match, ignoring case, both the current row and the text remain
            // unchanged.
            if (i < 0) return CB_ERR;
            l.current = i;
            showCurrent();
            return TRUE;
        }
        setWindowText(h, lp ? reinterpret_cast<LPCWSTR>(lp) : L"");
        s->editSelStart = s->editSelEnd = 0;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        if (GetFocus() != h) SetFocus(h);
        showDropDown(!s->dropped);
        return 0;
    case WM_SETFOCUS: notifyParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
        // Losing focus closes an open list as a cancelled choice, so CBN_SELENDCANCEL and
        // CBN_CLOSEUP arrive before CBN_KILLFOCUS.
        if (s->dropped) {
            notifyParent(h, CBN_SELENDCANCEL);
            showDropDown(false);
        }
        notifyParent(h, CBN_KILLFOCUS);
        return 0;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            RECT r;
            GetClientRect(h, &r);
            // The closed combo: a field as high as a row plus margins, and the arrow button.
            RECT field{0, 0, r.right, std::min<LONG>(r.bottom, s->itemHeight + 6)};
            FillRect(dc, &field, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_3DFACE));
            drawSunken(dc, field);
            // The button is 15 pixels wide inside a 2-pixel border: a field 100 wide puts it at 83
            // to 98 and ends the text area at 82. The maximum keeps its left edge inside a field
            // narrower than 17.
            RECT arrow{std::max<LONG>(field.left, field.right - 17), field.top + 2, field.right - 2, field.bottom - 2};
            FillRect(dc, &arrow, GetSysColorBrush(COLOR_3DFACE));
            drawRaised(dc, arrow, s->dropped, false);
            RECT text{field.left + 3, field.top, arrow.left - 1, field.bottom};
            std::wstring shown;
            {
                std::lock_guard g(treeLock());
                if (Window* w = findWindow(h)) shown = w->text;
            }
            SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            drawControlText(h, dc, shown, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace kvo::user::detail
