// CWnd's wrappers of the window system and its default message handlers.
#include <afxcmn.h>

namespace {
// Lets optional window arguments be null: a null object becomes a null handle.
HWND hwndOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }
}  // namespace

// The messages CWnd handles for every window: teardown, and those it offers to the control first.
// The other default handlers further down are not listed, so they run only when a derived map
// names them or an override calls them.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

// ---- state and text ----------------------------------------------------------------

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

namespace {
// Replaces style bits at `index` (GWL_STYLE or GWL_EXSTYLE); nFlags asks
// SetWindowPos to apply the change (e.g. SWP_FRAMECHANGED).
BOOL modifyStyle(HWND h, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    // Returns FALSE when the bits are already as wanted, and then neither writes the style nor
    // repositions the window.
    auto style = static_cast<DWORD>(::GetWindowLongW(h, index));
    // Removal comes first, so a bit in both masks ends up set. Example: 0x50000000 without
    // 0x10000000 is 0x40000000, and adding 0x00800000 gives 0x40800000.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style) return FALSE;
    ::SetWindowLongW(h, index, static_cast<LONG>(changed));
    // The zeros are ignored because of the NOSIZE and NOMOVE flags; the call exists only to make
    // nFlags take effect, since Windows caches frame data.
    if (nFlags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return modifyStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return modifyStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
// Returns the previous ID.
int CWnd::SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongW(m_hWnd, GWL_ID, nID)); }

void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
// nMaxCount includes the terminating null, so a buffer of 10 receives at most 9 characters.
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const {
    // The reported length may exceed the real one, so it only sizes the buffer. For a length of 5,
    // six characters are reserved, the last for the null, and the string is cut to the count
    // actually copied.
    int n = ::GetWindowTextLengthW(m_hWnd);
    std::wstring buf(static_cast<std::size_t>(n) + 1, L'\0');
    int got = ::GetWindowTextW(m_hWnd, buf.data(), n + 1);
    rString = CString(buf.c_str(), got);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    // A null font asks the control to use the system font. The control does not copy the font, so
    // the GDI object must live as long as it is in use.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}
// A control that draws with the system font answers with a null handle.
CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// The result is the earlier state: nonzero if the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
// Returns whether the window was visible before, not whether the call succeeded.
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, hwndOf(pWnd)); }

// ---- family ----------------------------------------------------------------------

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// Returns the previous parent. Like the lookups around it, it goes through FromHandle, so the
// answer may be a temporary object that should not be kept.
CWnd* CWnd::SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, hwndOf(pWndNewParent))); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetNextWindow(UINT nFlag) const { return FromHandle(::GetNextWindow(m_hWnd, nFlag)); }
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
// Hands out the raw handle and so creates no wrapper object. It is null if there is no such
// control.
void CWnd::GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, hwndOf(pWndCtl), bPrevious));
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, hwndOf(pWndCtl), bPrevious));
}
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
// Focus, active window and capture belong to the calling thread's input state, so a window of
// another thread is normally not reported.
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
// Returns the window that had the focus before.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }

// ---- dialog items ------------------------------------------------------------------

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    // Emptied first, so a missing control gives an empty string and length 0 instead of leaving
    // old text in place.
    rString.Empty();
    if (HWND h = ::GetDlgItem(m_hWnd, nID)) FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}
int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount));
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
// Since 0 is also a valid number, only lpTrans tells whether the text could be converted.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
// The answer can be 0 (clear), 1 (checked) or 2 (indeterminate), so it should not be treated as a
// plain yes or no.
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
// Checks one button and clears the others in the ID range, both ends included. The IDs of a group
// therefore have to be consecutive.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}

// ---- geometry ------------------------------------------------------------------------

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
// A RECT has the layout of two POINTs, its top-left and bottom-right corners, so both are mapped
// in one call. The null window stands for the screen.
void CWnd::ClientToScreen(LPRECT lpRect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPRECT lpRect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2); }
// lpPoint must hold nCount points, which are changed in place. A null pwndTo maps to screen
// coordinates.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, hwndOf(pwndTo), lpPoint, nCount);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, hwndOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // This is where wndTopMost and its siblings work: their m_hWnd holds the special value. A null
    // pointer becomes HWND_TOP, which is 0, so pass SWP_NOZORDER to keep the order.
    return ::SetWindowPos(m_hWnd, hwndOf(pWndInsertAfter), x, y, cx, cy, nFlags);
}

// Centres the window over the given window or, by default, over its parent (for a child) or owner.
// `area` is what to centre on and `bounds` is what to stay inside; for a child both are in the
// parent's client coordinates, otherwise in screen coordinates.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    // This is the primary monitor only, and a top-level window is kept within it.
    CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    DWORD style = GetStyle();
    HWND center = hwndOf(pAlternateOwner);
    if (!center) center = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    CRect area;
    CRect bounds = screen;
    if (style & WS_CHILD) {
        // A child is positioned relative to its parent's client area, so the limits are taken from
        // there, and a different centre window has to be converted from screen coordinates.
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &bounds);
        if (center && center != parent) {
            ::GetWindowRect(center, &area);
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&area), 2);
        } else {
            // The parent itself is the centre, so its client area serves as both.
            area = bounds;
        }
    } else if (center && center != ::GetDesktopWindow() && ::IsWindowVisible(center)) {
        ::GetWindowRect(center, &area);
    } else {
        // With no owner, a hidden one or the desktop, the screen is the reference.
        area = screen;
    }
    CRect me;
    GetWindowRect(&me);
    // Brings the rectangle into the same coordinates as `area`; only its width and height are used
    // below.
    if (style & WS_CHILD) ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&me), 2);
    int w = me.Width(), h = me.Height();
    // Half of the spare room goes on each side: an area from 100 to 500 and a width of 300 give
    // 100 + (400 - 300) / 2 = 150. A wider window gives a negative offset, which the limits below
    // correct.
    int left = area.left + (area.Width() - w) / 2;
    int top = area.top + (area.Height() - h) / 2;
    // Keep the window inside its bounds where it fits.
    if (left + w > bounds.right) left = bounds.right - w;
    // Tested after the right edge so that the left edge wins for a window that is too wide: with
    // bounds 0 to 1920 and a width of 2000, left first becomes -80 and then 0, keeping the
    // caption's start visible. Top and bottom follow the same order.
    if (left < bounds.left) left = bounds.left;
    if (top + h > bounds.bottom) top = bounds.bottom - h;
    if (top < bounds.top) top = bounds.top;
    ::SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The point is in client coordinates. If it lies in the client area but over no child, the system
// returns this window itself.
CWnd* CWnd::ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }

// ---- painting ------------------------------------------------------------------------

void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
// Only marks the area as needing paint; WM_PAINT follows later. A null rectangle means the whole
// client area.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
// Sends WM_PAINT at once, past the message queue, but only if something is marked for painting.
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void*, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, nullptr, flags);
}
// Turning redraw back on does not by itself repaint what changed meanwhile, so callers usually
// invalidate afterwards.
void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, bRedraw); }
// A context from here or from GetWindowDC must go back through ReleaseDC on the same window and
// thread.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }
// For WM_PAINT handlers only, and to be paired with EndPaint. It also validates the update region,
// which stops further WM_PAINT messages.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

// ---- messages and timers ----------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Returns only after the receiver has handled the message, so parameters may point to local
    // data.
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Returns at once and the message is handled later, so parameters must not point to data that
    // may be gone by then.
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    // Visits the children in Z order, from the top one down. Each child gets the message before
    // its own descendants do.
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageW(child, message, wParam, lParam);
        // The check for grandchildren avoids creating wrapper objects for childless windows. With
        // bDeep false only direct children are reached.
        if (bDeep && ::GetTopWindow(child)) FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, bDeep);
    }
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void (*lpfnTimer)(HWND, UINT, UINT_PTR, DWORD)) {
    // Without a callback, the timer arrives as WM_TIMER. Reusing an ID on the same window replaces
    // the earlier timer.
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    // Declared outside the block because lpszCaption points into it until MessageBoxW returns.
    CString caption;
    if (!lpszCaption) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : L"";
        lpszCaption = caption.GetString();
    }
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}

// ---- default handlers -------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// This handler and its neighbours ignore their arguments, because Default replays the message from
// the thread's record. An override that passes changed values to the base class therefore does not
// change what the original procedure sees.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
// Where the sender uses the answer, the default result is passed back. Here nonzero means that the
// background has been erased.
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

// Owner-draw and colour messages go to the control's own object first.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
    LRESULT result = 0;
    // The brush chosen by the control's own object becomes the answer for the parent's message. If
    // it declines, the original procedure picks the colours.
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &result)) return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // For a menu item hwndItem holds a menu handle, not a window, so there is no control to ask.
    if (lpDrawItemStruct->CtlType != ODT_MENU && ReflectLastMsg(lpDrawItemStruct->hwndItem)) return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (lpMeasureItemStruct->CtlType != ODT_MENU) {
        // Unlike the draw structure, this one carries no window handle, so the control is looked
        // up by its ID.
        if (HWND item = ::GetDlgItem(m_hWnd, nIDCtl); item && ReflectLastMsg(item)) return;
    }
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
    // pScrollBar is null when the window's own scroll bar was used; only a separate scroll bar
    // control can take the message back.
    if (pScrollBar && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && ReflectLastMsg(reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd)) return;
    Default();
}

void CWnd::OnNcDestroy() {
    // Hand the window back to its original procedure, forget it, and let
    // the object end itself (PostNcDestroy may delete it).
    auto ours = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    // The original procedure must see this last message while m_pfnSuper is still set, so it runs
    // before anything is taken apart.
    Default();
    // Restores only if the procedure is still the one read before Default. If it was changed
    // during that call, that change is left alone.
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == ours && m_pfnSuper)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    // Detaching precedes PostNcDestroy, so a destructor run from there finds no window to destroy.
    // No member may be touched after PostNcDestroy.
    Detach();
    PostNcDestroy();
}

// ---- global helpers -------------------------------------------------------------------------

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    // Null while there is no application object or it has no main window yet, so callers have to
    // check.
    return app ? app->m_pMainWnd : nullptr;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
    HWND owner = ::GetActiveWindow();
    // The active window is preferred as owner, since the box disables its owner while open. The
    // main window stands in when this thread has no active one; with neither, the box has no
    // owner.
    if (CWnd* main = AfxGetMainWnd(); !owner && main) owner = main->m_hWnd;
    CWinApp* app = AfxGetApp();
    // Never passes null, for which MessageBoxW would show its own default title, "Error".
    LPCTSTR caption = app && app->m_pszAppName ? app->m_pszAppName : L"";
    return ::MessageBoxW(owner, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    // The framework's own text for the ID comes first; the string resource is loaded only when
    // that is empty.
    CString text = AfxFrameworkPrompt(nIDPrompt);
    if (text.IsEmpty()) text.LoadString(nIDPrompt);
    // -1 means that no help ID was given, and the prompt's ID takes its place.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
