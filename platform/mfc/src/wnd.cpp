// CCmdTarget, message-map dispatch, CWnd and the framework's window procedure.
#include <afxcmn.h>

#include <cwctype>
#include <deque>
#include <string>

#include "handle_map.h"

namespace {

using kvo::mfc::detail::HandleMap;

// A temporary object of the wrapper class that matches the window's class,
// so code that treats GetDlgItem's answer as the control's wrapper calls
// into an object of that type.
CWnd* makeTempWnd(HWND h) {
    // If the class name can't be read, the buffer stays empty and the window gets a plain CWnd.
    wchar_t cls[64] = {};
    ::GetClassNameW(h, cls, 64);
    std::wstring name(cls);
    // Window class names are case-insensitive, so both sides are compared in upper case: a class
    // reported as "Button" matches L"BUTTON".
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
    CWnd* w = nullptr;
    if (name == L"BUTTON") w = new CButton;
    else if (name == L"EDIT") w = new CEdit;
    else if (name == L"STATIC") w = new CStatic;
    else if (name == L"COMBOBOX") w = new CComboBox;
    else if (name == L"LISTBOX") w = new CListBox;
    else if (name == L"SCROLLBAR") w = new CScrollBar;
    else if (name == L"SYSLISTVIEW32") w = new CListCtrl;
    else if (name == L"SYSTABCONTROL32") w = new CTabCtrl;
    else if (name == L"MSCTLS_UPDOWN32") w = new CSpinButtonCtrl;
    else if (name == L"RICHEDIT" || name == L"RICHEDIT20W") w = new CRichEditCtrl;
    else if (name == L"#32770") w = new CDialog;
    else w = new CWnd;
    // The handle is stored directly instead of through Attach, so this object is not registered as
    // the window's permanent owner and ~CWnd would not destroy the window on its account.
    w->m_hWnd = h;
    return w;
}

HandleMap<HWND, CWnd>& windowMap() {
    // Built on first use, so it is ready even for CWnd objects constructed during static
    // initialisation. The three callbacks make a temporary object, dispose of one, and tell
    // whether a handle still names a window.
    static HandleMap<HWND, CWnd> map({&makeTempWnd,
                                      [](CWnd* w) {
                                          // Clearing the handle first makes ~CWnd skip its
                                          // cleanup: deleting a wrapper must not touch the window
                                          // it wrapped.
                                          w->m_hWnd = nullptr;
                                          delete w;
                                      },
                                      [](HWND h) { return ::IsWindow(h) != FALSE; }});
    return map;
}

// The window the next creation on this thread attaches to, and the
// message being handled (plain records: no thread-local destructors).
thread_local CWnd* t_pWndInit = nullptr;
thread_local MSG t_lastSentMsg{};

// True only while AfxWndProc is the outermost procedure. If other code has subclassed the window
// on top of it, the answer is false.
bool isSubclassed(HWND h) { return reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC)) == &AfxWndProc; }

HWND hwndOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }

// Binds a new window to its object. `subclass` is false when the window's class already uses
// AfxWndProc, and true when another procedure has to be replaced and remembered.
void attachCreated(CWnd* pWnd, HWND hWnd, bool subclass) {
    pWnd->Attach(hWnd);
    if (subclass) {
        auto old = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
        // Keeping AfxWndProc as its own predecessor would make CWnd::DefWindowProc call back into
        // it endlessly. Null stands for "go on to ::DefWindowProcW".
        pWnd->m_pfnSuper = old == &AfxWndProc ? nullptr : old;
    }
    // Called once the handle is attached, so an override can already use m_hWnd.
    pWnd->PreSubclassWindow();
}

// Turns an exception into a message result, since it must not travel through the window system's
// frames. For WM_CREATE the -1 makes window creation fail.
LRESULT processWndProcException(CException* e, const MSG& msg) {
    if (msg.message == WM_CREATE) return -1;
    // The failed handler may not have validated the window. An update region left in place would
    // bring WM_PAINT back at once, and the same error with it.
    if (msg.message == WM_PAINT) ::ValidateRect(msg.hwnd, nullptr);
    // A user exception was reported to the user already.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
    return 0;
}

LRESULT callWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Handlers often send further messages, which re-enter here. If a WM_SIZE handler sets some
    // text, the record holds WM_SETTEXT during the nested call and WM_SIZE again afterwards, so a
    // later Default() in the outer handler still replays the right message.
    MSG saved = t_lastSentMsg;
    t_lastSentMsg = MSG{hWnd, nMsg, wParam, lParam, 0, {}};
    LRESULT result = 0;
    {
        // Handlers run under the module state that was current when the object was constructed.
        // The inner block limits the switch to the dispatch itself.
        AFX_MANAGE_STATE(pWnd->m_pModuleState);
        try {
            result = pWnd->WindowProc(nMsg, wParam, lParam);
        } catch (CException* e) {
            result = processWndProcException(e, t_lastSentMsg);
            e->Delete();
        }
    }
    // From here on pWnd must not be used: handling WM_NCDESTROY may have deleted the object.
    t_lastSentMsg = saved;
    return result;
}

}  // namespace

// ---- CCmdTarget ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The root of each map chain. The null base function ends the walk over maps, and the entry with a
// null pfn ends the walk over entries in FindMessageEntry.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

// Starts at the map GetMessageMap returns and moves towards the base maps. The first match wins,
// so an entry in a derived class hides one in its base. Both ends of the ID range are included;
// callers looking up plain window messages pass 0 for code and ID.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
    }
    return nullptr;
}

// Looks up and runs the handler for a command or a control notification. FALSE means that no entry
// matched or that the handler declined, so the caller may try elsewhere.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    if (HIWORD(static_cast<UINT>(nCode)) == WM_NOTIFY) {
        message = WM_NOTIFY;
        // OnNotify packs WM_NOTIFY into the high word and the low 16 bits of the code into the low
        // word. Notification codes are negative, so the sign must be restored: NM_CLICK (-2)
        // arrives as 0x004EFFFE, its low word 0xFFFE becomes the short -2, and the UINT is
        // 0xFFFFFFFE, as in the map entry.
        code = static_cast<UINT>(static_cast<int>(static_cast<short>(LOWORD(static_cast<UINT>(nCode)))));
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, code, nID);
    if (!e) return FALSE;
    // With pHandlerInfo the call is only a question: it records who would handle the command and
    // runs nothing.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
        // Without the AFX_NOTIFY record there is neither a header to pass nor a place for the
        // result.
        if (!notify) return FALSE;
        return e->pfn(this, WM_NOTIFY, nID, reinterpret_cast<LPARAM>(notify->pNMHDR), notify->pResult);
    }
    LRESULT ignored = 0;
    return e->pfn(this, WM_COMMAND, MAKEWPARAM(nID, static_cast<WORD>(code)), 0, &ignored);
}

// The wait-cursor calls pass +1, -1 or 0 to the application object, and do nothing while there is
// none. Each Begin needs its End to balance the count.
void CCmdTarget::BeginWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
}
void CCmdTarget::EndWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
}
void CCmdTarget::RestoreWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
}

// ---- CWnd: objects and handle maps -----------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These objects carry SetWindowPos's special insert-after values, not real windows. They are never
// attached, so their destruction leaves the window system alone.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// The current module state is captured here, and callWndProc and AfxPreTranslateMessage switch
// back to it later. An object therefore belongs to the module that constructed it.
CWnd::CWnd() : m_pModuleState(AfxGetModuleState()) {}

// Wraps a handle without entering it in the map, so the object gets no messages and does not own
// the window.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd), m_pModuleState(AfxGetModuleState()) {}

CWnd::~CWnd() {
    // Only the registered owner destroys the window; a wrapper that merely holds the same handle
    // does not.
    if (m_hWnd && windowMap().permanent(m_hWnd) == this) {
        HWND h = m_hWnd;
        // A window that outlives its object would call into freed memory.
        if (::IsWindow(h)) ::DestroyWindow(h);
        // DestroyWindow normally reaches OnNcDestroy, which detaches. The handle is tested again
        // for windows that did not take that path. By now the object is only a CWnd, so overrides
        // in derived classes no longer run.
        if (m_hWnd) Detach();
    }
}

HWND CWnd::GetSafeHwnd() const {
    const CWnd* self = this;
    // The language lets the compiler assume that `this` is not null and drop the test below. The
    // empty asm hides where the value came from, so the test stays.
    asm("" : "+r"(self));  // callers may ask through a null pointer
    return self ? self->m_hWnd : nullptr;
}

// Where no object is attached, the answer may be a temporary one from makeTempWnd. DeleteTempMap
// frees those, so callers should not keep the pointer.
CWnd* CWnd::FromHandle(HWND hWnd) { return windowMap().fromHandle(hWnd); }

// Null when no object is attached to the window. Dispatch and reflection rely on this to tell
// windows with their own object from all others.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? windowMap().permanent(hWnd) : nullptr; }

void CWnd::DeleteTempMap() { windowMap().deleteTemps(); }

BOOL CWnd::Attach(HWND hWndNew) { return windowMap().attach(m_hWnd, hWndNew, this); }

HWND CWnd::Detach() { return windowMap().detach(m_hWnd, this); }

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attaching comes before the procedure is swapped: AfxWndProc finds the object through the
    // map, and a message arriving in between would otherwise miss the control's original
    // procedure.
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // With no previous procedure the swap failed, so the attachment is undone and the object can
    // be used again.
    if (!old) {
        Detach();
        return FALSE;
    }
    m_pfnSuper = old == &AfxWndProc ? nullptr : old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    HWND hWndControl = ::GetDlgItem(hwndOf(pParent), static_cast<int>(nID));
    return hWndControl ? SubclassWindow(hWndControl) : FALSE;
}

// Gives the window back its earlier procedure and lets go of it without destroying it. The
// returned handle is then the caller's concern.
HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    WNDPROC original = m_pfnSuper ? m_pfnSuper : &::DefWindowProcW;
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- CWnd: creation and destruction ------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // An override may set its own class, or change any other field, before the window is made.
    // Only a missing class gets the shared default here.
    if (!cs.lpszClass) {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        // DefWindowProcW acts as a marker: AfxRegisterClass replaces it with AfxWndProc, so
        // windows of this class reach their object from their first message on.
        wc.lpfnWndProc = &::DefWindowProcW;
        // Windows expects a system colour used as a class brush to be given as its index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"AfxWnd";
        wc.hInstance = AfxGetInstanceHandle();
        if (!AfxRegisterClass(&wc)) return FALSE;
        cs.lpszClass = L"AfxWnd";
    }
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // Edges become a size: left 10 and right 110 give a width of 100. For a child window the menu
    // argument carries the control ID, hence the cast.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, hwndOf(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// The other creation calls end here. After FALSE the object may be gone, since PostNcDestroy is
// where an object may delete itself; the exception is the early return for an object that already
// has a window.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // The hook lets AfxWndProc bind this object on the window's first message, before
    // CreateWindowExW returns, so that handlers for creation messages run.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Must directly follow the creation, or the next window made on this thread could be bound to
    // this object.
    bool claimed = AfxUnhookWindowCreate();
    if (!hWnd) {
        // A window that reached us was ended through WM_NCDESTROY already.
        if (!claimed) PostNcDestroy();
        return FALSE;
    }
    // A class of the window system itself never called our procedure:
    // subclass now (its creation messages went to the class alone).
    if (!claimed) attachCreated(this, hWnd, true);
    // FALSE if the object did not end up attached to the new window.
    return m_hWnd == hWnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    // Both facts are gathered before the destruction, because afterwards `this` may no longer
    // exist.
    CWnd* permanent = FromHandlePermanent(h);
    bool routed = permanent == this && isSubclassed(h);
    BOOL result = ::DestroyWindow(h);
    // Our procedure saw WM_NCDESTROY and detached (this object may be gone);
    // otherwise nothing told the object.
    if (!routed) Detach();
    return result;
}

void CWnd::PreSubclassWindow() {}

void CWnd::PostNcDestroy() {}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT) { ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle()); }

void CWnd::WinHelp(DWORD_PTR, UINT) {}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// ---- CWnd: dispatch ------------------------------------------------------------------

const MSG* CWnd::GetCurrentMessage() { return &t_lastSentMsg; }

// Replays the message being handled with its original parameters, so it is meaningful only inside
// a handler.
LRESULT CWnd::Default() { return DefWindowProc(t_lastSentMsg.message, t_lastSentMsg.wParam, t_lastSentMsg.lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcW is required here: the value SetWindowLongPtrW returned may be a special
    // handle instead of a callable address.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Routes one message and reports whether it was handled. On FALSE, WindowProc passes it to
// DefWindowProc, so a handler that declines still gets the default behaviour.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        result = 1;
    } else if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || !OnNotify(wParam, lParam, &result)) return FALSE;
    } else {
        UINT key = message;
        // The colour messages from 0x0132 to 0x0138 share a single map entry. The handler still
        // receives the original number and can tell them apart.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) key = WM_CTLCOLOR;
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(key, 0, 0);
        if (!e || !e->pfn(this, message, wParam, lParam, &result)) return FALSE;
    }
    if (pResult) *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    auto hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    // Accelerators arrive with 1 in the high word and menus with 0. Both become CN_COMMAND, so one
    // map entry serves both.
    if (!hWndCtrl) {
        nCode = CN_COMMAND;  // a menu or an accelerator
    } else if (ReflectLastMsg(hWndCtrl)) {
        return TRUE;  // the control handled its own notification
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // The control's own object is asked first; the parent's map is tried only if it declines.
    if (hdr->hwndFrom && ReflectLastMsg(hdr->hwndFrom, pResult)) return TRUE;
    AFX_NOTIFY notify{pResult, hdr};
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), static_cast<int>(MAKELONG(static_cast<WORD>(hdr->code), WM_NOTIFY)),
                    &notify, nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    // Only a window with an attached object can take its notifications back.
    CWnd* child = FromHandlePermanent(hWndChild);
    return child ? child->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    // Reads the thread's current message instead of taking arguments, so reflection works only
    // while the parent is handling that very message.
    return OnChildNotify(t_lastSentMsg.message, t_lastSentMsg.wParam, t_lastSentMsg.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks in the control's own map under WM_REFLECT_BASE plus the message. The ID is 0, so a control
// class can handle its notifications whatever ID it has in the parent.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    UINT key = message;
    UINT code = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
    } else if (message == WM_NOTIFY) {
        // The full 32-bit code is used here; it has not passed through the 16-bit packing of
        // OnNotify.
        code = reinterpret_cast<NMHDR*>(lParam)->code;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        key = WM_CTLCOLOR;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_BASE + key, code, 0);
    if (!e) return FALSE;
    LRESULT result = 0;
    if (!e->pfn(this, message, wParam, lParam, &result)) return FALSE;
    if (pResult) *pResult = result;
    return TRUE;
}

// Runs DoDataExchange in the direction given by bSaveAndValidate. A failed exchange surfaces as an
// exception and is turned into FALSE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException* e) {
        // The routine that failed has told the user and moved the focus.
        e->Delete();
    } catch (CException* e) {
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    return FALSE;
}

// ---- the window procedure ------------------------------------------------------------

void AfxHookWindowCreate(CWnd* pWnd) { t_pWndInit = pWnd; }

BOOL AfxUnhookWindowCreate() {
    // The slot is empty only if AfxWndProc or AfxDlgProc took the object in the meantime.
    bool claimed = t_pWndInit == nullptr;
    t_pWndInit = nullptr;
    return claimed;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) {
        // A window with no object is adopted only if a creation is pending and the pending object
        // has no window yet. Any other gets default handling.
        if (!t_pWndInit || t_pWndInit->m_hWnd) return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
        pWnd = t_pWndInit;
        // Cleared before the message is handled, so that child windows created by the handler are
        // not bound to this object as well.
        t_pWndInit = nullptr;
        attachCreated(pWnd, hWnd, false);
    }
    return callWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM, LPARAM) {
    // The dialog's first message to its procedure: from now on the object's
    // map sees everything, WM_INITDIALOG included.
    if (t_pWndInit && !t_pWndInit->m_hWnd && !CWnd::FromHandlePermanent(hWnd)) {
        CWnd* pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        // The dialog class has a procedure of its own. Subclassing keeps it in m_pfnSuper, so
        // unhandled messages still get the dialog manager's behaviour.
        attachCreated(pWnd, hWnd, true);
    }
    // TRUE for WM_INITDIALOG lets the system set the initial focus; FALSE leaves the other
    // messages to the dialog manager.
    return nMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// Offers a queued message to each attached window from the target up through its parents, and
// stops at the first that consumes it.
BOOL AfxPreTranslateMessage(MSG* pMsg) {
    CWnd* main = AfxGetMainWnd();
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h)) {
            AFX_MANAGE_STATE(w->m_pModuleState);
            if (w->PreTranslateMessage(pMsg)) return TRUE;
        }
        // The main window has had its turn by now, and nothing above it is asked.
        if (main && h == main->m_hWnd) break;
    }
    return FALSE;
}

BOOL AfxRegisterClass(WNDCLASS* lpWndClass) {
    WNDCLASS wc = *lpWndClass;
    if (!wc.hInstance) wc.hInstance = AfxGetInstanceHandle();
    WNDCLASS existing{};
    // A name that is already registered counts as success, which lets PreCreateWindow ask for
    // "AfxWnd" each time. The existing class is kept even if other attributes were requested.
    if (::GetClassInfoW(wc.hInstance, wc.lpszClassName, &existing)) return TRUE;
    if (wc.lpfnWndProc == &::DefWindowProcW) wc.lpfnWndProc = &AfxWndProc;
    return ::RegisterClassW(&wc) != 0;
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    // The name says what the class is, so equal requests share one class.
    static std::mutex lock;
    static std::deque<std::wstring> names_;  // stable addresses: callers keep the pointers
    auto* names = &names_;
    CString name;
    name.Format(L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
                static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    // Held over both search and registration, so two threads with the same request cannot both add
    // the name.
    std::lock_guard g(lock);
    for (const auto& n : *names)
        if (n == name.GetString()) return n.c_str();
    WNDCLASS wc{};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    // Stored before registering, because lpszClassName has to point at the kept string.
    names->emplace_back(name.GetString());
    wc.lpszClassName = names->back().c_str();
    if (!AfxRegisterClass(&wc)) {
        // A name left behind would be handed out by the search above although no such class
        // exists.
        names->pop_back();
        AfxThrowResourceException();
    }
    return names->back().c_str();
}
