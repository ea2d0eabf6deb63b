// Invalidation and painting, and the default window procedure.
#include <algorithm>

#include "internal.h"
#include "kvo/gdi/surface.h"

namespace kvo::user::detail {
namespace {

// Tracks which parts of a window need repainting, hands out drawing contexts for them, and answers
// the messages a window procedure leaves to the default. A top-level window and its descendants
// share one cairo surface, created when a DC is first asked for, so child drawing is placed by
// offsets and clipped by ancestors. Invalidating grows the update rectangle and flags the thread
// as having paint work; WM_PAINT then leads to BeginPaint, which takes the rectangle, clears it
// and sends the frame and background messages. Window state is read and changed under the tree
// lock, and the painting messages go out after it is released.
RECT clientRectOf(Window* w) {
    RECT nc = nonClientInsets(w->style, w->exStyle);
    LONG cx = (w->rect.right - w->rect.left) - nc.left - nc.right;
    LONG cy = (w->rect.bottom - w->rect.top) - nc.top - nc.bottom;
    return RECT{0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Adds `rect` (client coordinates, null: all) to the window's update area;
// children follow when asked, or by default when the parent does not clip
// them.
void invalidate(Window* w, const RECT* rect, bool erase, UINT flags) {
    // Clip to the client area first, so the stored update rectangle cannot grow beyond what the
    // window can paint. An empty result leaves this window unmarked, but the children below are
    // still considered.
    RECT client = clientRectOf(w);
    RECT area = client;
    if (rect) IntersectRect(&area, rect, &client);
    if (!IsRectEmpty(&area)) {
        RECT u;
        // UnionRect ignores an empty operand, so the first invalidation yields just its own area.
        // Later ones give the bounding box: 0,0,10,10 joined with 50,50,60,60 becomes 0,0,60,60,
        // including the gap between them.
        UnionRect(&u, &w->update, &area);
        w->update = u;
        w->invalid = true;
        // An erase request sticks until the area is validated or the erase is sent; a later
        // invalidation without erase must not cancel it.
        w->erase = w->erase || erase;
        setPaintPending(w->threadId);
    }
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN, and both win over the style. With neither flag, a
    // parent without WS_CLIPCHILDREN may draw over its children, so they have to be repainted too.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (!children) return;
    for (HWND c : w->children) {
        Window* cw = findWindow(c);
        if (!cw) continue;
        RECT sub;
        // Stays null when the caller gave no rectangle, which makes the child invalidate its whole
        // client area as well.
        const RECT* subRect = nullptr;
        if (rect) {
            if (!IntersectRect(&sub, rect, &cw->rect)) continue;
            OffsetRect(&sub, -cw->rect.left, -cw->rect.top);
            subRect = &sub;
        }
        invalidate(cw, subRect, erase, flags);
    }
}

// Clears the pending update, the counterpart of invalidate. The update area is a single rectangle,
// so it can't have a piece cut out: a partial validation either covers the whole of it or leaves
// it as it was.
void validate(Window* w, const RECT* rect, bool children) {
    if (!rect) {
        w->invalid = false;
        w->erase = false;
        w->update = RECT{};
    } else {
        RECT covered;
        UnionRect(&covered, &w->update, rect);
        // The union equals `rect` only if the update area lies inside it. With update 10,10,20,20
        // and rect 0,0,50,50 the union is 0,0,50,50 and the window becomes valid; with rect
        // 0,0,15,15 it is 0,0,20,20 and nothing changes.
        if (EqualRect(&covered, rect)) {
            w->invalid = false;
            w->erase = false;
            w->update = RECT{};
        }
    }
    if (children)
        for (HWND c : w->children)
            if (Window* cw = findWindow(c)) validate(cw, nullptr, true);
}

// A DC on the pixels of `hwnd`'s top-level window: its client area (or the
// whole window), clipped to what its ancestors show, and further to `limit`
// (client coordinates) when given.
HDC surfaceDC(HWND hwnd, bool wholeWindow, const RECT* limit) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    std::lock_guard g(treeLock());
    Window* r = findWindow(root);
    Window* w = findWindow(hwnd);
    if (!r || !w) return nullptr;
    // At least one pixel each way, so a window of zero size still gets a usable surface.
    int width = std::max<LONG>(1, r->rect.right - r->rect.left);
    int height = std::max<LONG>(1, r->rect.bottom - r->rect.top);
    // Created on first use and kept in the root window, so drawing by different DCs and by child
    // windows accumulates in the same picture until releaseSurface drops it.
    if (!r->surface) {
        r->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        // The frame and anything never painted show the face colour.
        cairo_t* cr = cairo_create(r->surface);
        COLORREF face = GetSysColor(COLOR_3DFACE);
        cairo_set_source_rgb(cr, GetRValue(face) / 255.0, GetGValue(face) / 255.0, GetBValue(face) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Origin of the DC within the root's surface: screen position minus the root's screen
    // position. A client corner at 130,90 in a root at 100,50 gives 30,40.
    POINT o{0, 0};
    RECT area;
    if (wholeWindow) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        o = POINT{wr.left - r->rect.left, wr.top - r->rect.top};
        area = RECT{o.x, o.y, o.x + (wr.right - wr.left), o.y + (wr.bottom - wr.top)};
    } else {
        ClientToScreen(hwnd, &o);
        o.x -= r->rect.left;
        o.y -= r->rect.top;
        RECT c = clientRectOf(w);
        area = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
    }
    if (limit) {
        RECT l = *limit;
        // The limit comes in client coordinates while the area is in surface coordinates, so it is
        // shifted by the origin before the two are intersected.
        OffsetRect(&l, o.x, o.y);
        IntersectRect(&area, &area, &l);
    }
    // Ancestors clip their descendants to their client areas.
    for (Window* a = w->parent ? findWindow(w->parent) : nullptr; a; a = a->parent ? findWindow(a->parent) : nullptr) {
        POINT ao{0, 0};
        ClientToScreen(a->handle, &ao);
        RECT ac = clientRectOf(a);
        OffsetRect(&ac, ao.x - r->rect.left, ao.y - r->rect.top);
        IntersectRect(&area, &area, &ac);
    }
    return kvo::gdi::createSurfaceDC(r->surface, o, &area);
}

// Sends WM_PAINT at once to a visible window with a pending update, then optionally goes down the
// tree, parents before children so that a parent's background does not cover what a child has just
// drawn.
void updateNow(HWND hwnd, bool children) {
    bool paint;
    std::vector<HWND> kids;
    {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        if (!w) return;
        paint = w->invalid && (w->style & WS_VISIBLE);
        // Copied so that the walk below runs without the lock. A paint handler may create or
        // destroy windows; a child that has gone by its turn is not found and is skipped.
        if (children) kids = w->children;
    }
    if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
    for (HWND c : kids) updateNow(c, true);
}

}  // namespace

// Gives up the window's picture. The pointer must be reset, since surfaceDC takes a null surface
// as the signal to create a new one at the window's current size.
void releaseSurface(Window* w) {
    if (w->surface) cairo_surface_destroy(w->surface);
    w->surface = nullptr;
}

}  // namespace kvo::user::detail

using namespace kvo::user::detail;

namespace kvo::user {

// Repaints the whole top-level window synchronously, then writes the requested window's part of
// the surface as a PNG. Because this sends paint messages, the window procedures run during the
// call. Returns false for an invalid window, a missing DC or a failed write.
bool snapshot(HWND window, const std::filesystem::path& png) {
    if (!IsWindow(window)) return false;
    HWND root = GetAncestor(window, GA_ROOT);
    RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC dc = surfaceDC(window, true, nullptr);
    if (!dc) return false;
    cairo_surface_t* all = kvo::gdi::surfaceOf(dc);
    bool ok = false;
    if (window == root) {
        ok = kvo::gdi::writePng(dc, png);
    } else {
        // Only the window's own rectangle.
        RECT wr, rr;
        GetWindowRect(window, &wr);
        GetWindowRect(root, &rr);
        int w = std::max<LONG>(1, wr.right - wr.left), h = std::max<LONG>(1, wr.bottom - wr.top);
        cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(part);
        // The source is shifted so that the window's corner lands on 0,0 of the new surface: a
        // child at 130,90 in a root at 100,50 uses the offset -30,-40.
        cairo_set_source_surface(cr, all, -(wr.left - rr.left), -(wr.top - rr.top));
        cairo_paint(cr);
        cairo_destroy(cr);
        // Every write checked: cairo's own file writer does not see a
        // failure of the last buffered bytes, and leaves a cut picture.
        ok = kvo::gdi::writePng(part, png);
        cairo_surface_destroy(part);
    }
    DeleteDC(dc);
    return ok;
}

// Reads the colour from the surface as it stands; unlike snapshot it forces no repaint, so pending
// updates are not reflected.
COLORREF pixel(HWND window, POINT client) {
    HDC dc = surfaceDC(window, false, nullptr);
    if (!dc) return CLR_INVALID;
    COLORREF c = GetPixel(dc, client.x, client.y);
    DeleteDC(dc);
    return c;
}

}  // namespace kvo::user

extern "C" {

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::lock_guard g(treeLock());
    if (!hwnd) return TRUE;  // the whole screen: nothing of ours to repaint
    Window* w = checkWindow(hwnd);
    if (!w) return FALSE;
    // No flags, so whether children follow depends on the window's WS_CLIPCHILDREN style.
    invalidate(w, rect, erase != FALSE, 0);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return FALSE;
    validate(w, rect, false);
    return TRUE;
}

// Reports the pending area without validating it, so the window still owes a paint afterwards.
// With `erase` it also sends a pending WM_ERASEBKGND.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    bool sendErase = false;
    BOOL any;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        if (rect) *rect = w->invalid ? w->update : RECT{};
        any = w->invalid ? TRUE : FALSE;
        if (erase && w->erase) {
            // Cleared before the message is sent, so the BeginPaint that follows does not erase a
            // second time.
            w->erase = false;
            sendErase = true;
        }
    }
    if (sendErase) {
        HDC dc = GetDC(hwnd);
        SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(hwnd, dc);
    }
    return any;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    updateNow(hwnd, false);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN, UINT flags) {
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        if (flags & RDW_INVALIDATE) invalidate(w, update, (flags & RDW_ERASE) != 0, flags);
        if (flags & RDW_VALIDATE) validate(w, update, (flags & RDW_ALLCHILDREN) != 0);
    }
    // Runs after the lock is released and after the invalidation above, so the new area is already
    // part of what gets painted here.
    if (flags & RDW_UPDATENOW) updateNow(hwnd, (flags & RDW_ALLCHILDREN) != 0);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) return nullptr;
    return surfaceDC(hwnd, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) { return hwnd ? surfaceDC(hwnd, true, nullptr) : nullptr; }

// Each DC from surfaceDC is made for one request, so releasing it means deleting it. The window
// handle plays no part.
int ReleaseDC(HWND, HDC dc) { return dc && DeleteDC(dc) ? 1 : 0; }

// Opens a paint cycle: takes over the update area, marks the window valid, then has the frame and
// background drawn if an erase was pending. The returned DC must be handed back through EndPaint.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    bool erase;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return nullptr;
        // Painting without a pending update, as when a program sends WM_PAINT itself, covers the
        // whole client area.
        ps->rcPaint = w->invalid ? w->update : clientRectOf(w);
        erase = w->erase;
        // Validated before any message is sent. An invalidation made while painting then starts a
        // fresh update area instead of being wiped out at the end.
        validate(w, nullptr, false);
    }
    if (erase) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    // Clipped to the update area, so a background fill of the entire client rectangle touches just
    // the part being repainted.
    ps->hdc = surfaceDC(hwnd, false, &ps->rcPaint);
    ps->fErase = TRUE;
    if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // lpszName may carry a small resource number instead of a pointer; reading that as a
        // string would fault.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            std::lock_guard g(treeLock());
            if (Window* w = findWindow(hwnd)) w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_SETTEXT: {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        return copyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        // Length in characters, without the terminating null.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are reserved for the system, so they are masked off: 0xF063
        // still compares equal to SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // An empty paint cycle is still needed: BeginPaint clears the update area, and without
        // that the window would stay invalid and keep asking for a paint.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT: {
        DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
        DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
        RECT nc = nonClientInsets(style, ex);
        // These are border widths, not a real rectangle: a frame of 2,2,2,2 counts as empty
        // because right is not greater than left. The test of the top width keeps such a frame
        // from being skipped.
        if (IsRectEmpty(&nc) && !nc.top) return 0;
        HDC dc = GetWindowDC(hwnd);
        if (!dc) return 0;
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // A window DC has its origin at the window's corner, so the size alone is needed here.
        RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
        if (ex & WS_EX_CLIENTEDGE) {
            // The client rectangle widened by two pixels on each side, which is where the client
            // edge sits.
            RECT inner{nc.left - 2, nc.top - 2, r.right - nc.right + 2, r.bottom - nc.bottom + 2};
            drawSunken(dc, inner);
        }
        if ((style & WS_BORDER) && !(style & WS_DLGFRAME) && !(style & WS_THICKFRAME))
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        else if (style & (WS_DLGFRAME | WS_THICKFRAME))
            drawRaised(dc, r, false, false);
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be present; a
        // plain nonzero test would draw a title bar on any bordered window.
        if ((style & WS_CAPTION) == WS_CAPTION) {
            // Width of the outer frame alone, with the inner edges taken off: a left inset of 5
            // with a client edge gives 3.
            int frame = nc.left - ((ex & WS_EX_CLIENTEDGE) ? 2 : 0) - ((ex & WS_EX_STATICEDGE) ? 1 : 0);
            RECT cap{frame, frame, r.right - frame, nc.top - 1};
            bool active = GetActiveWindow() == hwnd;
            FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
            SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            // The title is copied under the lock so that the drawing can run without it.
            std::wstring title;
            {
                std::lock_guard g(treeLock());
                if (Window* w = findWindow(hwnd)) title = w->text;
            }
            cap.left += 3;
            drawControlText(hwnd, dc, title, cap, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        ReleaseDC(hwnd, dc);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
        // No class brush means nothing was erased; BeginPaint passes that 0 on as fErase TRUE,
        // telling the program to draw its own background.
        if (!brush) return 0;
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (dc) {
            RECT c;
            GetClientRect(hwnd, &c);
            FillRect(dc, &c, brush);
        }
        return 1;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!pos) return 0;
        if (!(pos->flags & SWP_NOMOVE)) {
            std::lock_guard g(treeLock());
            if (Window* w = findWindow(hwnd)) {
                RECT nc = nonClientInsets(w->style, w->exStyle);
                SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + nc.left, w->rect.top + nc.top));
            }
        }
        // WM_SIZE is derived here and carries the client size, not the window size. A window
        // procedure that handles WM_WINDOWPOSCHANGED without passing it on does not get it from
        // this path.
        if (!(pos->flags & SWP_NOSIZE)) {
            RECT c;
            GetClientRect(hwnd, &c);
            WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
        }
        return 0;
    }
    case WM_ACTIVATE:
        // A window being activated takes the focus, unless it is minimized and has nothing to type
        // into.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCHITTEST: return HTCLIENT;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    // The sender paints the control's background with the returned brush. System colour brushes
    // are shared and must not be deleted by the receiver.
    case WM_CTLCOLORSCROLLBAR: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CONTEXTMENU:
    case WM_HELP:
        // Unanswered help and context-menu requests travel up to the parent.
        if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) {
            // The parent's answer becomes this window's answer. If the parent is a child itself
            // and leaves the message to this procedure, the climb goes on until a top-level window
            // returns 0.
            if (HWND parent = GetParent(hwnd)) return SendMessageW(parent, msg, wParam, lParam);
        }
        return 0;
    default: return 0;
    }
}

}  // extern "C"
