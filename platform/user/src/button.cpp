// The button and static controls.
#include <algorithm>

#include "internal.h"

namespace kvo::user::detail {
namespace {

// Per-window state, attached at WM_NCCREATE and read back through button(). The input handlers
// change it and invalidate, and the next WM_PAINT draws from it. The button type is not kept here:
// it is read from the window style each time, so a BM_SETSTYLE takes effect without touching this
// struct.
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    // The look of being held down. BM_SETSTATE can set it without any press, so on its own it does
    // not lead to a click.
    bool pushed = false;
    bool focused = false;
    // Set by the space bar as well. WM_LBUTTONUP is ignored unless this is set, and losing the
    // focus clears it, which cancels the press.
    bool tracking = false;  // mouse button down over the control
    // Handles given by the application. They are stored and handed back, and this code does not
    // delete them.
    HANDLE image = nullptr;
    WPARAM imageType = 0;
    HFONT font = nullptr;
};

struct StaticState : ControlState {
    HANDLE image = nullptr;
    HFONT font = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared whole. The result is meaningful only for windows of the Button class.
DWORD typeOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool isCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// Callers test the result for null. Holding the shared pointer keeps the state alive even if a
// message sent meanwhile destroys the window.
std::shared_ptr<ButtonState> button(HWND h) { return controlState<ButtonState>(h); }

// Single path for changing the check state, used by BM_SETCHECK, by clicks and for group siblings.
// Types that cannot be checked are ignored, and setting the present value again ends early, with
// no style change and no repaint.
void setCheck(HWND h, UINT check) {
    DWORD type = typeOf(h);
    if (!isRadio(type) && !isCheck(type)) return;
    // Only the three-state types can hold the third value. For example, BM_SETCHECK with 2 on a
    // BS_AUTOCHECKBOX is stored as 1.
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
    if (auto s = button(h)) {
        if (s->check == check) return;
        s->check = check;
    }
    // A checked radio button is the tab stop of its group.
    if (isRadio(type)) {
        DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        DWORD ns = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (ns != style) {
            // The style is written straight into the window record, so the tree lock is needed. It
            // is released before InvalidateRect below.
            std::lock_guard g(treeLock());
            if (Window* w = findWindow(h)) w->style = ns;
        }
    }
    InvalidateRect(h, nullptr, FALSE);
}

// Unchecks the other automatic radio buttons of the group.
void uncheckGroupSiblings(HWND h) {
    // The group is found from sibling order: back from h to the nearest window with WS_GROUP, or
    // to the first child, then forward up to the next WS_GROUP. With A(group) B C D(group) and h =
    // C, the range is A to C, so A and B are unchecked.
    HWND parent = GetParent(h);
    if (!parent) return;
    std::vector<HWND> sibs;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sibs.push_back(c);
    auto it = std::find(sibs.begin(), sibs.end(), h);
    if (it == sibs.end()) return;
    auto first = it;
    while (first != sibs.begin() && !(GetWindowLongW(*first, GWL_STYLE) & WS_GROUP)) --first;
    // Starting after h matters: h may itself carry WS_GROUP, which opens its own group and must
    // not end it.
    auto last = it + 1;
    while (last != sibs.end() && !(GetWindowLongW(*last, GWL_STYLE) & WS_GROUP)) ++last;
    for (auto c = first; c != last; ++c) {
        if (*c == h) continue;
        wchar_t cls[16];
        GetClassNameW(*c, cls, 16);
        // The class is compared before the type because the low style bits mean something else in
        // other classes. A class name cut to fit the buffer is still longer than "Button" and
        // cannot match by mistake.
        if (sameText(cls, L"Button") && typeOf(*c) == BS_AUTORADIOBUTTON) setCheck(*c, BST_UNCHECKED);
    }
}

// What a completed click does, then BN_CLICKED to the parent.
void clicked(HWND h) {
    // The check state is settled before the parent is told, so a BN_CLICKED handler that asks for
    // BM_GETCHECK gets the new value. Types without automatic behaviour fall to the default case:
    // their state stays as it is until someone sends BM_SETCHECK.
    DWORD type = typeOf(h);
    auto s = button(h);
    if (!s) return;
    switch (type) {
    case BS_AUTOCHECKBOX: setCheck(h, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Cycles unchecked 0, checked 1, indeterminate 2, then back to 0, as (2 + 1) % 3 is 0.
    case BS_AUTO3STATE: setCheck(h, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        setCheck(h, BST_CHECKED);
        // Runs even if this button was already checked, since setCheck returning early does not
        // skip it.
        uncheckGroupSiblings(h);
        break;
    default: break;
    }
    notifyParent(h, BN_CLICKED);
}

void setPushed(HWND h, bool pushed) {
    if (auto s = button(h)) {
        // Repeated calls with the same value, such as those from an auto-repeating space bar,
        // cause no repaint.
        if (s->pushed == pushed) return;
        s->pushed = pushed;
    }
    InvalidateRect(h, nullptr, FALSE);
}

// Returns a copy taken under the tree lock, so the painting code can use the text without holding
// the lock.
std::wstring textOf(HWND h) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(h);
    return w ? w->text : std::wstring();
}

void paintButton(HWND h, HDC dc) {
    auto s = button(h);
    if (!s || !dc) return;
    DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    DWORD type = style & BS_TYPEMASK;
    RECT r;
    GetClientRect(h, &r);
    // BS_PUSHLIKE gives check boxes and radio buttons the push button look. They then appear
    // pressed while checked, but the label shifts by a pixel only while the button is really held.
    bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
    HBRUSH back = controlBrush(h, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    std::wstring text = textOf(h);
    if (push) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        drawRaised(dc, r, s->pushed || s->check == BST_CHECKED, type == BS_DEFPUSHBUTTON);
        RECT t = r;
        if (s->pushed) OffsetRect(&t, 1, 1);
        drawControlText(h, dc, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (s->focused) {
            RECT f = r;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
        return;
    }
    if (type == BS_GROUPBOX) {
        // Only the frame and the label: the controls inside show through.
        RECT frame{r.left, r.top + 6, r.right, r.bottom};
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_3DSHADOW));
        if (!text.empty()) {
            RECT label{r.left + 8, r.top, r.right - 8, r.top + 13};
            std::wstring shown = L" " + text + L" ";
            // DT_CALCRECT draws nothing and only shrinks the rectangle to the text. Filling that
            // part blanks the frame line, which runs at 6 within the label's 13 rows, so the
            // caption sits in a gap. The bottom is restored so that the fill covers the full label
            // height.
            RECT measured = label;
            DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &measured, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            measured.bottom = label.bottom;
            if (back) FillRect(dc, &measured, back);
            drawControlText(h, dc, shown, label, DT_LEFT | DT_TOP | DT_SINGLELINE);
        }
        return;
    }
    if (back) FillRect(dc, &r, back);
    // Check boxes and radio buttons: a 13 x 13 mark, then the text.
    int top = (r.bottom - 13) / 2;
    // In a client area 100 wide and 21 high, top is 4 and the box spans 0 to 13 across, with the
    // text starting at 17. With BS_LEFTTEXT the box spans 87 to 100 and the text ends at 84.
    RECT box{r.left, top, r.left + 13, top + 13};
    if (style & BS_LEFTTEXT) box = RECT{r.right - 13, top, r.right, top + 13};
    // A grey field marks both a button being held and a disabled one.
    HBRUSH field = GetSysColorBrush(s->pushed || !IsWindowEnabled(h) ? COLOR_3DFACE : COLOR_WINDOW);
    if (isRadio(type)) {
        HGDIOBJ oldBrush = SelectObject(dc, field);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (s->check == BST_CHECKED) {
            // The returned brush can be dropped because oldBrush already holds the one to restore.
            // The dot is inset by 4 on each side, leaving 5 of the 13 pixels.
            SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
        }
        // The pen must be out of the DC before it is deleted. The system colour brushes are shared
        // and are not deleted.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
    } else {
        FillRect(dc, &box, field);
        drawSunken(dc, box);
        // The indeterminate state uses the same tick as the checked one, only in grey.
        if (s->check != BST_UNCHECKED) {
            HPEN pen = CreatePen(PS_SOLID, 2,
                                 GetSysColor(s->check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, box.left + 3, box.top + 6, nullptr);
            LineTo(dc, box.left + 5, box.top + 9);
            LineTo(dc, box.left + 10, box.top + 3);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    RECT t = r;
    if (style & BS_LEFTTEXT)
        t.right = box.left - 3;
    else
        t.left = box.right + 4;
    drawControlText(h, dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (s->focused) DrawFocusRect(dc, &t);
}

// Hands the drawing to the parent through WM_DRAWITEM. It has to be sent, not posted, because the
// structure lives on this stack and the DC is valid only until EndPaint. Focus and press changes
// also arrive as ODA_DRAWENTIRE, told apart by itemState.
void drawOwner(HWND h, HDC dc) {
    auto s = button(h);
    if (!s) return;
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    di.hwndItem = h;
    di.hDC = dc;
    GetClientRect(h, &di.rcItem);
    if (HWND parent = GetParent(h)) SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

}  // namespace

// Mouse, keyboard and BM_CLICK input all meet in the WM_LBUTTONUP case, the one place that calls
// clicked(). Handlers that need the state cope with its absence, as messages can come before
// WM_NCCREATE.
LRESULT buttonWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE:
        setControlState(h, std::make_unique<ButtonState>());
        return DefWindowProcW(h, msg, wp, lp);
    case WM_GETDLGCODE: {
        DWORD type = typeOf(h);
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        // Tells the dialog code which buttons may take over the default role. Check boxes match
        // none of these tests and report plain DLGC_BUTTON.
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW || type == BS_USERBUTTON || type == BS_PUSHBOX)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (isRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case BM_GETCHECK: {
        auto s = button(h);
        return s ? s->check : 0;
    }
    case BM_SETCHECK: setCheck(h, static_cast<UINT>(wp)); return 0;
    case BM_GETSTATE: {
        auto s = button(h);
        if (!s) return 0;
        // The check value takes the low two bits and the flags lie above it: checked, pushed and
        // focused gives 1 | 4 | 8 = 13.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: setPushed(h, wp != 0); return 0;
    case BM_SETSTYLE: {
        std::lock_guard g(treeLock());
        // Replaces only the low 16 bits, which belong to the button class. The WS_ bits above
        // survive: 0x50010000 with wp = 1 becomes 0x50010001.
        if (Window* w = findWindow(h)) w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFFu);
        return 0;
    }
    case BM_CLICK:
        if (!IsWindowEnabled(h)) return 0;
        // Goes through the ordinary press and release, so focus, repainting and BN_CLICKED happen
        // as for a mouse click. A group box ignores the press, and so the release too.
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETIMAGE: {
        auto s = button(h);
        if (!s) return 0;
        // The previous handle goes back to the sender, who stays responsible for freeing it.
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(lp);
        s->imageType = wp;
        InvalidateRect(h, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
        auto s = button(h);
        return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (typeOf(h) == BS_GROUPBOX) return 0;
        // Focus moves before the press is recorded, so the focus messages are over by the time
        // tracking and pushed are set. A double click counts as a second press, and its release
        // clicks again.
        if (GetFocus() != h) SetFocus(h);
        if (auto s = button(h)) s->tracking = true;
        setPushed(h, true);
        if (msg == WM_LBUTTONDBLCLK && (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY)) notifyParent(h, BN_DOUBLECLICKED);
        return 0;
    }
    case WM_LBUTTONUP: {
        auto s = button(h);
        if (!s || !s->tracking) return 0;
        s->tracking = false;
        // Must be read before setPushed clears it. The click comes last, when the button is
        // already released, because the parent may do anything in its handler, even destroy this
        // window.
        bool wasPushed = s->pushed;
        setPushed(h, false);
        if (wasPushed) clicked(h);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_SPACE) {
            if (auto s = button(h)) s->tracking = true;
            setPushed(h, true);
        }
        return 0;
    case WM_KEYUP:
        // Reuses the mouse release. If the space bar went down elsewhere, tracking is false and
        // nothing is clicked.
        if (wp == VK_SPACE) return SendMessageW(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_SETFOCUS:
        if (auto s = button(h)) s->focused = true;
        if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_SETFOCUS);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        if (auto s = button(h)) {
            s->focused = false;
            // Abandons a press in progress: a release that arrives after the focus has gone does
            // not click.
            s->tracking = false;
        }
        setPushed(h, false);
        if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETFONT:
        if (auto s = button(h)) s->font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT: {
        auto s = button(h);
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    case WM_SETTEXT: {
        // The default handler stores the text first, so the repaint that follows picks up the new
        // one.
        LRESULT r = DefWindowProcW(h, msg, wp, lp);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (typeOf(h) == BS_OWNERDRAW)
            drawOwner(h, dc);
        else
            paintButton(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

// Static controls hold only an image and a font. What is drawn depends on the type bits of the
// style, read afresh at each paint.
LRESULT staticWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE:
        setControlState(h, std::make_unique<StaticState>());
        return DefWindowProcW(h, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the control is transparent to the mouse, and clicks go to the window
    // beneath it, such as the dialog.
    case WM_NCHITTEST: return (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case STM_SETICON:
    case STM_SETIMAGE: {
        auto s = controlState<StaticState>(h);
        if (!s) return 0;
        HANDLE old = s->image;
        // STM_SETICON carries the handle in wp and STM_SETIMAGE in lp. Both fill the same slot, so
        // either get message returns whatever was set last. The old handle is returned, not freed.
        s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: {
        auto s = controlState<StaticState>(h);
        return s ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    case WM_LBUTTONDOWN:
        // Tested again here because a click message can be sent directly, without a hit test.
        if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notifyParent(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notifyParent(h, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notifyParent(h, wp ? STN_ENABLE : STN_DISABLE);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        if (auto s = controlState<StaticState>(h)) s->font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT: {
        auto s = controlState<StaticState>(h);
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, msg, wp, lp);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills the whole control
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (dc) {
            DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
            DWORD type = style & SS_TYPEMASK;
            RECT r;
            GetClientRect(h, &r);
            HBRUSH back = controlBrush(h, dc, WM_CTLCOLORSTATIC);
            switch (type) {
            case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
            case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW)); break;
            case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
            case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
            // Etched styles are drawn as a plain one-pixel frame around the whole client area.
            case SS_GRAYFRAME:
            case SS_ETCHEDFRAME:
            case SS_ETCHEDHORZ:
            case SS_ETCHEDVERT: FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW)); break;
            case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
            case SS_ICON: {
                if (back) FillRect(dc, &r, back);
                auto s = controlState<StaticState>(h);
                // Zero width and height without DI_DEFAULTSIZE make DrawIconEx use the icon's own
                // size.
                if (s && s->image) DrawIconEx(dc, 0, 0, static_cast<HICON>(s->image), 0, 0, 0, nullptr, DI_NORMAL);
                break;
            }
            case SS_BITMAP: {
                // The picture at its own size, from the top left or centred;
                // what lies outside the control is cut.
                if (back) FillRect(dc, &r, back);
                auto s = controlState<StaticState>(h);
                BITMAP bm{};
                // GetObjectW returns 0 when the handle is not a GDI object, and then only the
                // background is drawn.
                if (s && s->image && GetObjectW(s->image, sizeof bm, &bm)) {
                    int x = 0, y = 0;
                    if (style & SS_CENTERIMAGE) {
                        // Goes negative for a picture larger than the control: 100 wide with a 140
                        // wide bitmap gives -20, which cuts 20 pixels from each side.
                        x = (r.right - bm.bmWidth) / 2;
                        y = (r.bottom - bm.bmHeight) / 2;
                    }
                    HDC memory = CreateCompatibleDC(dc);
                    HGDIOBJ old = SelectObject(memory, s->image);
                    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
                    // The bitmap belongs to the application, so it is taken out of the memory DC
                    // before that DC is deleted.
                    SelectObject(memory, old);
                    DeleteDC(memory);
                }
                break;
            }
            default: {
                if (back) FillRect(dc, &r, back);
                UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
                if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
                    format |= DT_SINGLELINE;
                else
                    format |= DT_WORDBREAK;
                // DT_VCENTER works only with DT_SINGLELINE, so centring vertically gives up word
                // wrapping.
                if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
                if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
                if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
                drawControlText(h, dc, textOf(h), r, format | DT_EXPANDTABS);
                break;
            }
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace kvo::user::detail
