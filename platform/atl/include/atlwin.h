// Windows of the framework: the CWindow handle wrapper, message maps,
// CWindowImpl and CDialogImpl with their window and dialog procedures.
//
// The framework this stands in for routes a window's messages to its C++
// object through a machine-code thunk. Here the window procedure is a static
// function of the template and the object is found by window handle in a
// table kept by libkvoatl (kvo::atl::bindWindow); the object registers
// itself for the calling thread just before the window is created and the
// first message the window receives binds the two, as the thunk did.
#pragma once

#include <cwchar>

#include <windows.h>
#include <winuser.h>
#include <wingdi.h>

#include "atlbase.h"

namespace kvo::atl {
// The object whose window the calling thread is about to create. Objects
// stack, so a window created while another one is being created finds its
// own object.
KVO_API void addCreateWndData(void* object);
// Takes the calling thread's most recent object (null when none).
KVO_API void* extractCreateWndData();
// Withdraws an object whose window was never created (creation failed
// before the window received its first message).
KVO_API void removeCreateWndData(void* object);
// Both start procedures call this before they switch the window to its lasting procedure, because
// that procedure finds its object by looking the handle up with boundObject.
KVO_API void bindWindow(HWND hwnd, void* object);
// WindowProc and DialogProc call this for each message and treat null as a window without an
// object: the first falls back to DefWindowProcW, the second answers FALSE.
KVO_API void* boundObject(HWND hwnd);
// Forgets the binding when it still names `object`.
KVO_API void unbindWindow(HWND hwnd, void* object);

// The instance whose resources the framework's dialogs load first (the
// module's; lookups go on along the runtime chain).
inline HINSTANCE resourceInstance() { return _pAtlModule ? _pAtlModule->GetResourceInstance() : nullptr; }
// Window classes are registered under this instance and windows are created with it, so the two
// calls agree on where a class name is looked up. Without a module object both get null.
inline HINSTANCE moduleInstance() { return _pAtlModule ? _pAtlModule->GetModuleInstance() : nullptr; }
}  // namespace kvo::atl

// ---- CWindow ---------------------------------------------------------------------

class CWindow {
public:
    static RECT rcDefault;
    HWND m_hWnd;

    // The wrapper does not own the window: CWindow has no destructor that destroys it, and copies
    // share one handle. The constructor is implicit so that a plain HWND can be passed where a
    // CWindow is expected.
    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    CWindow& operator=(HWND hWnd) noexcept {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const noexcept { return m_hWnd; }

    void Attach(HWND hWndNew) noexcept { m_hWnd = hWndNew; }
    // Gives up the handle without touching the window, which goes on living under the caller's
    // care.
    HWND Detach() noexcept {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }
    HWND Create(LPCTSTR lpstrWndClass, HWND hWndParent, LPCRECT rect = nullptr, LPCTSTR szWindowName = nullptr,
                DWORD dwStyle = 0, DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr) {
        RECT r = rect ? *rect : rcDefault;
        // CreateWindowExW wants a width and a height while RECT holds edges, hence the
        // subtractions: left 10 and right 110 give a width of 100.
        m_hWnd = ::CreateWindowExW(dwExStyle, lpstrWndClass, szWindowName, dwStyle, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, hWndParent, hMenu, kvo::atl::moduleInstance(), lpCreateParam);
        return m_hWnd;
    }
    BOOL DestroyWindow() {
        // The handle is dropped after the window system has agreed; when destruction is refused
        // m_hWnd still names the living window.
        if (!::DestroyWindow(m_hWnd)) return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) { return modify(GWL_STYLE, dwRemove, dwAdd, nFlags); }
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) {
        return modify(GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
    }
    LONG GetWindowLong(int nIndex) const { return ::GetWindowLongW(m_hWnd, nIndex); }
    LONG SetWindowLong(int nIndex, LONG dwNewLong) { return ::SetWindowLongW(m_hWnd, nIndex, dwNewLong); }
    LONG_PTR GetWindowLongPtr(int nIndex) const { return ::GetWindowLongPtrW(m_hWnd, nIndex); }
    LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR dwNewLong) { return ::SetWindowLongPtrW(m_hWnd, nIndex, dwNewLong); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    // Sends to every child (and, when bDeep, their children).
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE) {
        // Walks the direct children in sibling order. The next sibling is asked from the child
        // after the message was sent to it, so the walk relies on that child still existing.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            ::SendMessageW(child, message, wParam, lParam);
            // Depth first: a child has handled the message before its own children see it. The
            // temporary CWindow just lends the handle to the recursive call and leaves the window
            // alone when it goes away.
            if (bDeep && ::GetWindow(child, GW_CHILD)) CWindow(child).SendMessageToDescendants(message, wParam, lParam, bDeep);
        }
    }

    BOOL SetWindowText(LPCTSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
        return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
    }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    // Replaces the string the caller passes in, so bstrText must be null or a valid BSTR on entry;
    // an uninitialised variable would be freed as if it were one. The caller owns the new string.
    BOOL GetWindowText(BSTR& bstrText) const {
        int n = GetWindowTextLength();
        ::SysFreeString(bstrText);
        // The allocation adds room for a terminator beyond the n characters, which is why the copy
        // below may pass n + 1 as its buffer size. A text of 5 characters gets 6 places.
        bstrText = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
        // The old string is already freed here, so on failure the caller holds null and not a
        // stale pointer.
        if (!bstrText) return FALSE;
        ::GetWindowTextW(m_hWnd, bstrText, n + 1);
        return TRUE;
    }

    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        // The rectangle holds edges, not a size: {10, 20, 110, 70} becomes position 10, 20 with
        // width 100 and height 50.
        return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                            lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT lpRect, UINT nFlags) {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                              lpRect->bottom - lpRect->top, nFlags);
    }
    BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
    BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
    BOOL ClientToScreen(LPPOINT lpPoint) const { return ::ClientToScreen(m_hWnd, lpPoint); }
    BOOL ScreenToClient(LPPOINT lpPoint) const { return ::ScreenToClient(m_hWnd, lpPoint); }
    int MapWindowPoints(HWND hWndTo, LPPOINT lpPoint, UINT nCount) const {
        return ::MapWindowPoints(m_hWnd, hWndTo, lpPoint, nCount);
    }
    int MapWindowPoints(HWND hWndTo, LPRECT lpRect) const {
        // A RECT is laid out as two POINTs, top left then bottom right, so it can be mapped in
        // place as an array of 2 points.
        return ::MapWindowPoints(m_hWnd, hWndTo, reinterpret_cast<LPPOINT>(lpRect), 2);
    }

    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, lpRect, bErase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }

    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    static HWND GetFocus() { return ::GetFocus(); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
    BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }
    HWND GetTopWindow() const { return ::GetTopWindow(m_hWnd); }
    HWND GetWindow(UINT nCmd) const { return ::GetWindow(m_hWnd, nCmd); }
    // GA_ROOT climbs the chain of parents and leaves owners out, so a control inside an owned
    // dialog answers the dialog and not the dialog's owner.
    HWND GetTopLevelWindow() const { return ::GetAncestor(m_hWnd, GA_ROOT); }

    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // The identifier lives in the window's GWL_ID slot; the answer is the identifier it had
    // before.
    int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongW(m_hWnd, GWL_ID, nID)); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    BOOL SetDlgItemText(int nID, LPCTSTR lpszString) { return ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
    UINT GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
        return ::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount);
    }
    BOOL SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { return ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
    }
    BOOL CheckDlgButton(int nIDButton, UINT nCheck) { return ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
    }
    HWND GetNextDlgTabItem(HWND hWndCtl, BOOL bPrevious = FALSE) const {
        return ::GetNextDlgTabItem(m_hWnd, hWndCtl, bPrevious);
    }
    HWND GetNextDlgGroupItem(HWND hWndCtl, BOOL bPrevious = FALSE) const {
        return ::GetNextDlgGroupItem(m_hWnd, hWndCtl, bPrevious);
    }
    BOOL IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageW(m_hWnd, lpMsg); }
    BOOL MapDialogRect(LPRECT lpRect) const { return ::MapDialogRect(m_hWnd, lpRect); }

    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = L"", UINT nType = MB_OK) {
        return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

    // Centres on the parent's window (or the screen for a window without one).
    BOOL CenterWindow(HWND hWndCenter = nullptr) {
        RECT rc{};
        GetWindowRect(&rc);
        // For a child window GetParent gives the parent, for an owned popup its owner, so a dialog
        // with an owner is centred over that owner when no window is named.
        HWND center = hWndCenter ? hWndCenter : ::GetParent(m_hWnd);
        // The fallback area is the primary screen, whose top left corner is 0, 0. It is replaced
        // below as soon as there is a window to centre on.
        RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (center) ::GetWindowRect(center, &area);
        int w = rc.right - rc.left, h = rc.bottom - rc.top;
        // Half of the spare room goes on each side. A window 400 wide over an area from 100 to 900
        // gets x = 100 + (800 - 400) / 2 = 300. A window wider than the area gets a negative share
        // and sticks out evenly: 1000 over the same area gives x = 0.
        POINT p{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
        // The sum above is in screen coordinates, but a child window is positioned relative to its
        // parent's client area. The conversion goes through the real parent even when hWndCenter
        // names some other window.
        if (GetStyle() & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &p);
        // SWP_NOSIZE makes the two zeros for the size irrelevant; the window keeps its size, its
        // place in the stacking order and its activation state.
        return ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    // Common part of ModifyStyle and ModifyStyleEx; index selects which of the two style words is
    // changed.
    BOOL modify(int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
        DWORD old = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
        // Bits are removed first and added second, so a bit named in both ends up set. For example
        // 0x50000000 with 0x10000000 removed and 0x00010000 added becomes 0x40010000.
        DWORD now = (old & ~dwRemove) | dwAdd;
        // FALSE here means that nothing had to change, not that something failed; the window is
        // not touched and nFlags is not acted on.
        if (now == old) return FALSE;
        ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(now));
        // With flags such as SWP_FRAMECHANGED the window is told to take the new style into
        // account. The fixed flags keep its position, size, order and activation, so just the
        // caller's request has an effect.
        if (nFlags)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
        return TRUE;
    }
};

inline RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

// Rectangle or null, and menu or control identifier, as Create takes them.
class _U_RECT {
public:
    _U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}
    // Keeps the address and not a copy, so the rectangle must stay alive until the Create call
    // that receives this object has returned.
    _U_RECT(RECT& rc) : m_lpRect(&rc) {}
    _U_RECT(decltype(nullptr)) : m_lpRect(nullptr) {}
    LPRECT m_lpRect;
};

// CreateWindowExW uses one parameter for a menu handle and for a child window's identifier; the
// two constructors let callers pass either without a cast.
class _U_MENUorID {
public:
    _U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}
    // Widened through UINT_PTR first so that the integer has pointer size before it is
    // reinterpreted. A literal 0 would fit both constructors equally well and be ambiguous, which
    // is why the default in CWindowImpl::Create is written 0U.
    _U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    HMENU m_hMenu;
};

// ---- message maps -------------------------------------------------------------------

class CMessageMap {
public:
    // BEGIN_MSG_MAP generates the override. This declaration has no default for dwMsgMapID while
    // the generated one has 0, so a call through CMessageMap must name the map.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through a CMessageMap pointer. Code
    // that deletes a window object has to do it through the object's full type.
    ~CMessageMap() = default;
};

// A map answers TRUE when a handler took the message, with lResult set.
// Handlers clear bHandled to let the rest of the map (and the default
// procedure) see the message.
#define BEGIN_MSG_MAP(theClass)                                                                                    \
public:                                                                                                            \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,             \
                              DWORD dwMsgMapID = 0) override {                                                  \
        BOOL bHandled = TRUE;                                                                                      \
        (void)hWnd;                                                                                                \
        (void)uMsg;                                                                                                \
        (void)wParam;                                                                                              \
        (void)lParam;                                                                                              \
        (void)lResult;                                                                                             \
        (void)bHandled;                                                                                            \
        switch (dwMsgMapID) {                                                                                      \
        case 0:

// Closes the map before it and opens the next case of the switch. Without the break, a message
// that no entry of one map took would run on into the alternate map.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// Entries are tried in the order they are written and the first handler that leaves bHandled TRUE
// ends the search. bHandled is set again for each entry because an earlier handler may have
// cleared it on its way past.
#define MESSAGE_HANDLER(msg, func)                         \
    if (uMsg == (msg)) {                                   \
        bHandled = TRUE;                                   \
        lResult = func(uMsg, wParam, lParam, bHandled);    \
        if (bHandled) return TRUE;                         \
    }

// Both ends belong to the range. The handler gets uMsg, so one function can tell the messages of
// the range apart.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)        \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {            \
        bHandled = TRUE;                                      \
        lResult = func(uMsg, wParam, lParam, bHandled);       \
        if (bHandled) return TRUE;                            \
    }

// WM_COMMAND packs the identifier into the low word and the notification code into the high word:
// wParam 0x030003E9 is identifier 1001 with code 0x0300. The handler gets the code first, then the
// identifier, then the control's window.
#define COMMAND_HANDLER(id, code, func)                                                                    \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                        \
        bHandled = TRUE;                                                                                   \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
        if (bHandled) return TRUE;                                                                         \
    }

// Matches whatever the code is, so placed before a COMMAND_HANDLER for the same identifier it gets
// the command first.
#define COMMAND_ID_HANDLER(id, func)                                                                       \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                                    \
        bHandled = TRUE;                                                                                   \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
        if (bHandled) return TRUE;                                                                         \
    }

// Takes the code from any control; the handler has to look at its identifier argument to know
// which one sent it.
#define COMMAND_CODE_HANDLER(code, func)                                                                   \
    if (uMsg == WM_COMMAND && (code) == HIWORD(wParam)) {                                                  \
        bHandled = TRUE;                                                                                   \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
        if (bHandled) return TRUE;                                                                         \
    }

// The range includes both idFirst and idLast and, like COMMAND_ID_HANDLER, does not look at the
// notification code.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                       \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {                 \
        bHandled = TRUE;                                                                                   \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);          \
        if (bHandled) return TRUE;                                                                         \
    }

// lParam may be read as an NMHDR just because the test for WM_NOTIFY comes first in the condition.
// The code is cast to UINT because notification codes are often written as negative numbers: -2
// has to compare as 0xFFFFFFFE.
#define NOTIFY_HANDLER(id, cd, func)                                                                         \
    if (uMsg == WM_NOTIFY && (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&                           \
        static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                                 \
        bHandled = TRUE;                                                                                     \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);               \
        if (bHandled) return TRUE;                                                                           \
    }

// Compares the sender's identifier from the NMHDR, while the handler is given wParam as its
// identifier argument. The handler tells the notifications apart by the code in the header.
#define NOTIFY_ID_HANDLER(id, func)                                                                          \
    if (uMsg == WM_NOTIFY && (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom) {                           \
        bHandled = TRUE;                                                                                     \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);               \
        if (bHandled) return TRUE;                                                                           \
    }

// Takes the code from any sender; the cast to UINT serves the same purpose as in NOTIFY_HANDLER.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                        \
    if (uMsg == WM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {            \
        bHandled = TRUE;                                                                                     \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);               \
        if (bHandled) return TRUE;                                                                           \
    }

// The qualified name calls the base class's map directly. A virtual call would land in the map
// that is running now and never end. On FALSE the entries after this one are still tried. The map
// number is left out, so map 0 of the base runs.
#define CHAIN_MSG_MAP(theChainClass)                                                          \
    {                                                                                         \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
    }

// Runs the member's map with this window's handle and message. The call goes past the member's
// DispatchToMap, so the member's own m_pCurrentMsg is not set during it.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                  \
    {                                                                                         \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
    }

// Like CHAIN_MSG_MAP, but enters the section that ALT_MSG_MAP opened with the same number. A
// number the class does not know reaches the default case and answers FALSE.
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                       \
    {                                                                                                    \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE; \
    }

// Sends WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and the other notifications back
// to the child they came from, as OCM_* messages.
#define REFLECT_NOTIFICATIONS()                                         \
    {                                                                   \
        bHandled = TRUE;                                                \
        lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled); \
        if (bHandled) return TRUE;                                      \
    }

// Meant for the map of the child that receives reflected messages. Entries written after it see no
// OCM_* message that DefaultReflectionHandler knows, since it answers TRUE for each of them.
#define DEFAULT_REFLECTION_HANDLER()                                                  \
    if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Reached when no entry took the message or the map number is unknown. The FALSE makes the window
// procedure go on to default handling.
#define END_MSG_MAP() \
    break;            \
    default: break;   \
        }             \
        return FALSE; \
        }

// Reflected notification messages.
#define OCM__BASE (WM_USER + 0x1c00)
// Each OCM_* value is the plain message shifted by OCM__BASE, which is 0x0400 + 0x1C00 = 0x2000;
// WM_COMMAND, 0x0111, becomes 0x2111. The shift lets a child tell its own notifications from those
// its children send it.
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_DELETEITEM (OCM__BASE + WM_DELETEITEM)
#define OCM_VKEYTOITEM (OCM__BASE + WM_VKEYTOITEM)
#define OCM_CHARTOITEM (OCM__BASE + WM_CHARTOITEM)
#define OCM_COMPAREITEM (OCM__BASE + WM_COMPAREITEM)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#define OCM_PARENTNOTIFY (OCM__BASE + WM_PARENTNOTIFY)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)

// A control hands a keyboard message to its child ActiveX controls first.
#ifndef WM_FORWARDMSG
#define WM_FORWARDMSG 0x037F
#endif

// ---- window traits and classes ----------------------------------------------------

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    // Zero stands for "not given" and is replaced by the trait's style; any other value is taken
    // whole and the defaults are not mixed in. A caller who passes WS_CHILD alone to
    // CControlWinTraits gets a window without WS_VISIBLE.
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};

// Adds fixed style bits on top of another traits class, whatever the caller passes to Create.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CWinTraits<>>
class CWinTraitsOR {
public:
    // With t_dwStyle WS_TABSTOP over CControlWinTraits, 0 gives the control defaults plus
    // WS_TABSTOP. WS_CHILD gives WS_CHILD and WS_TABSTOP alone, because the inner trait drops its
    // defaults for a value that is not zero.
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle | t_dwStyle | TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) {
        return dwExStyle | t_dwExStyle | TWinTraits::GetWndExStyle(dwExStyle);
    }
};

using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits = CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>;
using CMDIChildWinTraits = CWinTraits<WS_OVERLAPPEDWINDOW | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_MDICHILD>;
using CNullTraits = CWinTraits<0, 0>;

// A window class registered at the first Create, in the module that
// compiled the window class (classes are per module instance). A class
// without a name gets "ATL:" and the record's address. A superclass
// (m_lpszOrigName) takes the original class's settings and remembers its
// procedure as the one to call by default.
struct CWndClassInfo {
    // Starts as the settings written in the class; for a superclass, Register overwrites it with
    // the original class's settings merged with these.
    WNDCLASSEXW m_wc;
    LPCWSTR m_lpszOrigName;
    // The original class's procedure, filled in by Register for a superclass and null otherwise.
    WNDPROC pWndProc;
    LPCWSTR m_lpszCursorID;
    BOOL m_bSystemCursor;
    // Zero until registration has succeeded, and the test for it makes later Create calls skip the
    // work. It can also hold 1 as a mere marker, so windows are created by class name and not by
    // this value.
    ATOM m_atom;
    // With 8-byte pointers this is 22 places; the prefix takes 4, the address 16 digits and the
    // terminator 1.
    wchar_t m_szAutoName[5 + sizeof(void*) * 2 + 1];

    // Answers 0 on failure and leaves m_atom at 0, so the next Create tries again. pProc is
    // written for a superclass alone; for a plain class the caller's default procedure stays as it
    // was.
    ATOM Register(WNDPROC* pProc) {
        if (m_atom == 0) {
            if (m_lpszOrigName) {
                WNDCLASSEXW wc{};
                wc.cbSize = sizeof wc;
                // Classes of the window system are looked up first, then those this module
                // registered itself. When neither has the name there is nothing to build on, and
                // *pProc is left alone.
                if (!::GetClassInfoExW(nullptr, m_lpszOrigName, &wc) &&
                    !::GetClassInfoExW(kvo::atl::moduleInstance(), m_lpszOrigName, &wc))
                    return 0;
                // The original procedure has to be saved before the next line puts the framework's
                // start procedure in its place; afterwards it could no longer be read from wc.
                pWndProc = wc.lpfnWndProc;
                wc.lpfnWndProc = m_wc.lpfnWndProc;
                // Keeps the new class's own name, which may be null and is then made up below.
                // Keeping the original's name would ask for a second class of that name.
                wc.lpszClassName = m_wc.lpszClassName;
                // Styles are merged so that the original keeps the behaviour it depends on; the
                // remaining settings, such as the extra bytes and the background, come from the
                // original.
                wc.style |= m_wc.style;
                m_wc = wc;
            }
            // Set after the superclass copy, which would otherwise leave the original class's
            // instance in the record.
            m_wc.hInstance = kvo::atl::moduleInstance();
            if (!m_wc.lpszClassName) {
                autoName();
                // The name points into this very record, so the record must stay where it is once
                // registered. The function-local statics that hold these records do.
                m_wc.lpszClassName = m_szAutoName;
            }
            m_atom = ::RegisterClassExW(&m_wc);
            if (m_atom == 0) {
                // Registered before by this module (a second record of the same name).
                WNDCLASSEXW existing{};
                existing.cbSize = sizeof existing;
                // The class is there already, so Create can use it by name. The atom is not known
                // at this point, and 1 simply records success.
                if (::GetClassInfoExW(m_wc.hInstance, m_wc.lpszClassName, &existing)) m_atom = 1;
            }
        }
        // Outside the registration block because each new object needs the original procedure for
        // its own m_pfnSuperWindowProc, not just the first one.
        if (m_lpszOrigName && pProc) *pProc = pWndProc;
        return m_atom;
    }

private:
    // "ATL:" and the record's address in hex.
    void autoName() {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        // Two records alive at the same time have different addresses, so the made-up names differ
        // within a process.
        auto v = reinterpret_cast<ULONG_PTR>(this);
        std::size_t at = 0;
        for (const wchar_t* p = L"ATL:"; *p; ++p) m_szAutoName[at++] = *p;
        // Goes from the highest digit to the lowest and keeps leading zeros, so the length is
        // fixed. With 8-byte pointers shift runs from 60 down to 0, and the address 0x7FF612340000
        // gives "ATL:00007FF612340000".
        for (int shift = static_cast<int>(sizeof(void*) * 8) - 4; shift >= 0; shift -= 4)
            m_szAutoName[at++] = digits[(v >> shift) & 0xF];
        m_szAutoName[at] = 0;
    }
};

// The record is a static inside the function, so all objects of the class share one registration.
// The background follows the window system's rule that a system colour is given as its index plus
// one: COLOR_WINDOW is 5 and is stored as 6.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                        \
    static CWndClassInfo& GetWndClassInfo() {                                                                   \
        static CWndClassInfo wc = {{sizeof(WNDCLASSEXW), static_cast<UINT>(style), StartWindowProc, 0, 0,      \
                                    nullptr, nullptr, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)), \
                                    nullptr, WndClassName, nullptr},                                            \
                                   nullptr, nullptr, nullptr, TRUE, 0, {}};                                     \
        return wc;                                                                                              \
    }
#define DECLARE_WND_CLASS(WndClassName) DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
// StartWindowProc has to be named here because CWindowImpl::Create fills in the procedure just for
// records without an original class. The zero style and the null background are harmless
// placeholders: Register takes both from the original.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                   \
    static CWndClassInfo& GetWndClassInfo() {                                                                    \
        static CWndClassInfo wc = {{sizeof(WNDCLASSEXW), 0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,   \
                                    nullptr, nullptr, WndClassName, nullptr},                                    \
                                   OrigWndClassName, nullptr, nullptr, TRUE, 0, {}};                             \
        return wc;                                                                                               \
    }

// ---- implementation roots ------------------------------------------------------------

#define WINSTATE_DESTROYED 0x00000001

// Shared base of windows and dialogs: ties the object to its handle, keeps track of the message
// being handled and decides when the window is finished. It cannot be copied, since the handle
// table holds the object's address.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
public:
    // Points at a local of the innermost DispatchToMap call, so it must not be kept beyond the
    // handler. Null means that no map of this object is running.
    const MSG* m_pCurrentMsg = nullptr;
    // Carries WINSTATE_DESTROYED from the WM_NCDESTROY call to the outermost message call, which
    // acts on it.
    DWORD m_dwState = 0;

    CWindowImplRoot() = default;
    CWindowImplRoot(const CWindowImplRoot&) = delete;
    CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
    // The window must not outlive its object: an object going away first
    // withdraws its binding so that late messages reach no freed memory.
    ~CWindowImplRoot() {
        // The window itself is not destroyed here. Messages that still arrive find no object and
        // get the default treatment of WindowProc or DialogProc.
        if (this->m_hWnd) kvo::atl::unbindWindow(this->m_hWnd, static_cast<void*>(this));
    }

    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // Runs the map (map 0) with this message as the current one.
    BOOL DispatchToMap(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
        // Time and cursor position are not known here and are filled with zeros, so handlers
        // cannot rely on them in GetCurrentMessage.
        MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        // Handlers can cause further messages to the same window before they return. Saving the
        // outer message and putting it back keeps GetCurrentMessage right for the outer handler,
        // and null comes back when the outermost call leaves.
        const MSG* outer = m_pCurrentMsg;
        m_pCurrentMsg = &msg;
        BOOL handled = ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        m_pCurrentMsg = outer;
        return handled;
    }
    // Once the window's last message is through and no other message of it
    // is still being handled further up the stack: forgets the window and
    // answers it (null otherwise), for the final-message call.
    HWND TakeDestroyedWindow() {
        // Example: a WM_COMMAND handler destroys its own window. WM_NCDESTROY arrives nested, sets
        // the flag, and finds m_pCurrentMsg still pointing at the WM_COMMAND message, so null is
        // answered. When the WM_COMMAND call gets here the pointer is null and the window is
        // handed out.
        if (!(m_dwState & WINSTATE_DESTROYED) || m_pCurrentMsg) return nullptr;
        // Cleared so that the window is handed out once and the object can be used for another
        // Create.
        m_dwState &= ~WINSTATE_DESTROYED;
        return UnbindWindow();
    }

    // Forgets the window without destroying it: its messages no longer
    // reach this object. Answers the window.
    HWND UnbindWindow() {
        HWND h = this->m_hWnd;
        // The object's address goes along because the binding is removed just when it still names
        // this object; a later binding by another object survives.
        if (h) kvo::atl::unbindWindow(h, static_cast<void*>(this));
        this->m_hWnd = nullptr;
        return h;
    }

    // Called through REFLECT_NOTIFICATIONS in the parent's map. It works out which child a
    // notification came from, since each message carries that in a different place, and sends the
    // shifted message to it.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        HWND child = nullptr;
        switch (uMsg) {
        case WM_COMMAND:
            // Commands from menus and accelerators come with lParam 0; they have no control to go
            // back to and stay unhandled.
            if (lParam) child = reinterpret_cast<HWND>(lParam);
            break;
        case WM_NOTIFY: child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom; break;
        case WM_PARENTNOTIFY:
            // Here lParam holds the child's handle for creation and destruction only; for mouse
            // clicks it holds coordinates and must not be taken for a window.
            switch (LOWORD(wParam)) {
            case WM_CREATE:
            case WM_DESTROY: child = reinterpret_cast<HWND>(lParam); break;
            default: child = ::GetDlgItem(this->m_hWnd, HIWORD(wParam)); break;
            }
            break;
        case WM_DRAWITEM:
            // wParam 0 marks an owner-drawn menu item, for which hwndItem is not a control's
            // window.
            if (wParam) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
            break;
        case WM_MEASUREITEM:
            // The structure for this message has no window handle, so the control is looked up by
            // its identifier. As with WM_DRAWITEM, wParam 0 means a menu.
            if (wParam) child = ::GetDlgItem(this->m_hWnd, static_cast<int>(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID));
            break;
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
            if (wParam) child = ::GetDlgItem(this->m_hWnd, static_cast<int>(wParam));
            break;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        // For these messages lParam is the control's handle. A window's own scroll bars send
        // WM_HSCROLL and WM_VSCROLL with 0 there, which ends in the unhandled branch below.
        case WM_CTLCOLORSTATIC: child = reinterpret_cast<HWND>(lParam); break;
        default: break;
        }
        if (!child) {
            // Clearing bHandled makes the macro go on with the rest of the map, so the returned 1
            // does not become the message's answer unless something later leaves it in place.
            bHandled = FALSE;
            return 1;
        }
        // bHandled stays TRUE as the macro set it, so the child's answer counts as final even when
        // the child did nothing and answered 0. Entries after REFLECT_NOTIFICATIONS do not see the
        // message.
        return ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
    }

    static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
        switch (uMsg) {
        case OCM_COMMAND:
        case OCM_NOTIFY:
        case OCM_PARENTNOTIFY:
        case OCM_DRAWITEM:
        case OCM_MEASUREITEM:
        case OCM_COMPAREITEM:
        case OCM_DELETEITEM:
        case OCM_VKEYTOITEM:
        case OCM_CHARTOITEM:
        case OCM_HSCROLL:
        case OCM_VSCROLL:
        case OCM_CTLCOLORBTN:
        case OCM_CTLCOLORDLG:
        case OCM_CTLCOLOREDIT:
        case OCM_CTLCOLORLISTBOX:
        case OCM_CTLCOLORMSGBOX:
        case OCM_CTLCOLORSCROLLBAR:
        case OCM_CTLCOLORSTATIC:
            // Undoes the shift so that the default procedure recognises the message: 0x2138 goes
            // back to 0x0138, WM_CTLCOLORSTATIC, and the default brush is returned to the parent.
            lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
            return TRUE;
        default: break;
        }
        return FALSE;
    }
};

// Adds the window procedures to the root: one for the first message, which ties object and window
// together, and one for the rest. It also holds the procedure that unhandled messages go to.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
public:
    // DefWindowProcW for a plain window, the original class's procedure for a superclass, the
    // replaced one after SubclassWindow. It goes back to DefWindowProcW when the object lets go of
    // the window.
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

    static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

    // An override takes effect in StartWindowProc, SubclassWindow and UnsubclassWindow alike. It
    // should answer the same procedure each time, because UnsubclassWindow compares it with the
    // installed one.
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // Called after the window's last message (WM_NCDESTROY); the window
    // handle is already cleared. Objects that own themselves delete here.
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
        // Goes through CallWindowProcW because a procedure obtained from a window may be a handle
        // that the window system has to translate, not a function to call directly.
        return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
    LRESULT DefWindowProc() {
        const MSG* pMsg = this->m_pCurrentMsg;
        // Repeats the message being handled with its original parameters, so a handler can run the
        // default first and then add to it. Outside a handler there is no message and the answer
        // is 0.
        return pMsg ? DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam) : 0;
    }

    // Routes an existing window's messages through this object; the old
    // procedure becomes the default one.
    BOOL SubclassWindow(HWND hWnd) {
        // One object serves one window at a time; an object that has a window must release it
        // first.
        if (this->m_hWnd || !::IsWindow(hWnd)) return FALSE;
        this->m_hWnd = hWnd;
        // The binding has to exist before the procedure is swapped, since from then on WindowProc
        // looks the object up for each message and would send an unbound window's messages to
        // DefWindowProcW.
        kvo::atl::bindWindow(hWnd, static_cast<void*>(this));
        WNDPROC old = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc())));
        // The swap failed, so both the binding and the handle are taken back and the object is
        // free for another attempt.
        if (!old) {
            kvo::atl::unbindWindow(hWnd, static_cast<void*>(this));
            this->m_hWnd = nullptr;
            return FALSE;
        }
        m_pfnSuperWindowProc = old;
        return TRUE;
    }
    // Gives the window its old procedure back; false when someone else has
    // subclassed it since.
    HWND UnsubclassWindow(BOOL bForce = FALSE) {
        WNDPROC ours = GetWindowProc();
        WNDPROC now = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(this->m_hWnd, GWLP_WNDPROC));
        // Somebody who subclassed the window later still calls our procedure as the next one;
        // writing the old procedure now would cut theirs out. Null is answered and the object
        // stays attached, unless bForce accepts that loss.
        if (!bForce && now != ours) return nullptr;
        ::SetWindowLongPtrW(this->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        m_pfnSuperWindowProc = ::DefWindowProcW;
        HWND h = this->m_hWnd;
        kvo::atl::unbindWindow(h, static_cast<void*>(this));
        this->m_hWnd = nullptr;
        return h;
    }

    static LRESULT StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        // The cast must name the type whose address Create put on the stack, CWindowImplBaseT,
        // because a void pointer carries no type that could correct a difference.
        auto* pThis = static_cast<CWindowImplBaseT*>(kvo::atl::extractCreateWndData());
        // A window of this class that was created without Create has no waiting object and behaves
        // as a default window.
        if (!pThis) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
        pThis->m_hWnd = hWnd;
        kvo::atl::bindWindow(hWnd, static_cast<void*>(pThis));
        WNDPROC proc = pThis->GetWindowProc();
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        // The first message goes on to the real procedure, so the map sees the window's messages
        // from the very first one.
        return proc(hWnd, uMsg, wParam, lParam);
    }

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        auto* pThis = static_cast<CWindowImplBaseT*>(kvo::atl::boundObject(hWnd));
        if (!pThis) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
        LRESULT lRes = 0;
        BOOL bRet = pThis->DispatchToMap(hWnd, uMsg, wParam, lParam, lRes);
        if (uMsg == WM_NCDESTROY) {
            if (!bRet) {
                // Remembered before the default call, because the procedure called there may
                // itself put another one in place while it cleans up.
                LONG_PTR ours = ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
                lRes = pThis->DefWindowProc(uMsg, wParam, lParam);
                // The old procedure is restored just when there was one and nobody changed the
                // slot during the call; a change made by the default procedure is respected.
                if (pThis->m_pfnSuperWindowProc != ::DefWindowProcW && ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == ours)
                    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pThis->m_pfnSuperWindowProc));
            }
            // Marked whether or not the map handled it: the window is gone.
            pThis->m_dwState |= WINSTATE_DESTROYED;
        } else if (!bRet) {
            lRes = pThis->DefWindowProc(uMsg, wParam, lParam);
        }
        // Runs after each message, not just WM_NCDESTROY, because a window destroyed from within a
        // handler is released when that outer handler's call gets here.
        if (HWND gone = pThis->TakeDestroyedWindow()) {
            pThis->m_pfnSuperWindowProc = ::DefWindowProcW;
            // An override may delete the object, so nothing may use pThis after this call; the
            // answer is kept in a local for that reason.
            pThis->OnFinalMessage(gone);
        }
        return lRes;
    }

};

using CWindowImplBase = CWindowImplBaseT<CWindow>;

// The class a concrete window derives from, passing itself as T. Calls through T pick up its own
// class record, caption and styles without virtual functions, because these are static.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    // The procedure is filled in by Create (T's own StartWindowProc).
    static CWndClassInfo& GetWndClassInfo() {
        // Each T gets its own instantiation and therefore its own record. The name is left null,
        // so Register makes one up.
        static CWndClassInfo wc = {{sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, 0, 0, nullptr,
                                    nullptr, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)),
                                    nullptr, nullptr, nullptr},
                                   nullptr, nullptr, nullptr, TRUE, 0, {}};
        return wc;
    }

    static LPCTSTR GetWndCaption() { return nullptr; }

    HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) {
        CWndClassInfo& info = T::GetWndClassInfo();
        // Must happen before Register, which hands the record to the window system. A superclass
        // record already carries its start procedure.
        if (info.m_lpszOrigName == nullptr) info.m_wc.lpfnWndProc = &T::StartWindowProc;
        // For a superclass this also sets the object's default procedure, which has to be in place
        // before the first message arrives during creation.
        ATOM atom = info.Register(&this->m_pfnSuperWindowProc);
        if (!szWindowName) szWindowName = T::GetWndCaption();
        dwStyle = T::GetWndStyle(dwStyle);
        dwExStyle = T::GetWndExStyle(dwExStyle);
        // Leaves before the object is put on the thread's stack, so there is nothing to withdraw.
        if (atom == 0) return nullptr;
        RECT r = rect.m_lpRect ? *rect.m_lpRect : CWindow::rcDefault;
        // Pushed right before creation so that no other window takes it. The inner cast fixes the
        // address to the base that StartWindowProc casts back to; a T with several bases could
        // otherwise hand over a different address.
        kvo::atl::addCreateWndData(static_cast<void*>(static_cast<CWindowImplBaseT<TBase, TWinTraits>*>(this)));
        HWND hWnd = ::CreateWindowExW(dwExStyle, info.m_wc.lpszClassName, szWindowName, dwStyle, r.left, r.top,
                                      r.right - r.left, r.bottom - r.top, hWndParent, MenuOrID.m_hMenu,
                                      kvo::atl::moduleInstance(), lpCreateParam);
        // An object left waiting would be tied to the next framework window this thread creates.
        if (!hWnd) kvo::atl::removeCreateWndData(static_cast<void*>(static_cast<CWindowImplBaseT<TBase, TWinTraits>*>(this)));
        return hWnd;
    }
};

// ---- dialogs -----------------------------------------------------------------------------

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
public:
    // The counterpart of GetWindowProc: an override replaces the procedure that StartDialogProc
    // installs after the first message.
    virtual DLGPROC GetDialogProc() { return DialogProc; }
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    static INT_PTR StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        // Works as StartWindowProc does, but the procedure is swapped in the dialog's DWLP_DLGPROC
        // slot; the window procedure itself stays the dialog manager's.
        auto* pThis = static_cast<CDialogImplBaseT*>(kvo::atl::extractCreateWndData());
        // FALSE tells the dialog manager that the message was not handled, so it does the default
        // work.
        if (!pThis) return FALSE;
        pThis->m_hWnd = hWnd;
        kvo::atl::bindWindow(hWnd, static_cast<void*>(pThis));
        DLGPROC proc = pThis->GetDialogProc();
        ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
        return proc(hWnd, uMsg, wParam, lParam);
    }

    static INT_PTR DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        auto* pThis = static_cast<CDialogImplBaseT*>(kvo::atl::boundObject(hWnd));
        if (!pThis) return FALSE;
        LRESULT lRes = 0;
        BOOL bRet = pThis->DispatchToMap(hWnd, uMsg, wParam, lParam, lRes);
        // Stays FALSE for messages the map did not take. Unlike WindowProc there is no default
        // call here, because the dialog manager does that after a FALSE.
        INT_PTR result = FALSE;
        if (bRet) {
            switch (uMsg) {
            // These answer through the procedure's own result.
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_INITDIALOG:
            case WM_QUERYDRAGICON:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            // Here the returned value is the answer itself, for example the brush of a WM_CTLCOLOR
            // message or whether WM_INITDIALOG lets the system set the focus. A plain TRUE would
            // lose it.
            case WM_CTLCOLORSTATIC: result = static_cast<INT_PTR>(lRes); break;
            default:
                // For the other messages the procedure's result just says "handled", and the
                // handler's lResult travels in the DWLP_MSGRESULT slot. It is written after the
                // handler has run, so nested messages cannot leave their value in it.
                if (uMsg != WM_NCDESTROY) ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
                result = TRUE;
                break;
            }
        }
        if (uMsg == WM_NCDESTROY) pThis->m_dwState |= WINSTATE_DESTROYED;
        // An override of OnFinalMessage may delete the object, so this comes last and result is
        // returned from a local.
        if (HWND gone = pThis->TakeDestroyedWindow()) pThis->OnFinalMessage(gone);
        return result;
    }

    BOOL MapDialogRect(LPRECT lpRect) { return ::MapDialogRect(this->m_hWnd, lpRect); }
};

using CDialogImplBase = CDialogImplBaseT<CWindow>;

// A dialog from the resource template T::IDD, found in the module's
// resources first and then along the runtime chain.
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
public:
    // The default parent is looked up at each call, so it is the window active at that moment. The
    // call returns when the dialog has been ended.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
        kvo::atl::addCreateWndData(static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this)));
        // IDD is read through the T object, so it can be an enum constant of the class or a data
        // member that differs between objects.
        INT_PTR r = ::DialogBoxParamW(kvo::atl::resourceInstance(), MAKEINTRESOURCE(static_cast<T*>(this)->IDD),
                                      hWndParent, &T::StartDialogProc, dwInitParam);
        // A handle in m_hWnd means StartDialogProc has already taken the object off the thread's
        // stack. Otherwise it is withdrawn, so that a later dialog or window does not pick it up.
        if (r == -1 && !this->m_hWnd) kvo::atl::removeCreateWndData(static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this)));
        return r;
    }
    // For dialogs run by DoModal; nRetCode becomes what DoModal returns. A dialog made by Create
    // is closed with DestroyWindow.
    BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

    // Returns at once with a modeless dialog, so the object must outlive this call, and the
    // caller's message loop has to pass messages to IsDialogMessage for keyboard navigation.
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) {
        kvo::atl::addCreateWndData(static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this)));
        HWND hWnd = ::CreateDialogParamW(kvo::atl::resourceInstance(), MAKEINTRESOURCE(static_cast<T*>(this)->IDD),
                                         hWndParent, &T::StartDialogProc, dwInitParam);
        if (!hWnd && !this->m_hWnd) kvo::atl::removeCreateWndData(static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this)));
        return hWnd;
    }
    // The rectangle is accepted so that calls written for CWindowImpl's parameter order compile;
    // position and size come from the template.
    HWND Create(HWND hWndParent, RECT&, LPARAM dwInitParam = 0) { return Create(hWndParent, dwInitParam); }
    // Leaves m_hWnd alone: the handle is cleared by TakeDestroyedWindow once WM_NCDESTROY has gone
    // through DialogProc.
    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
};
