// CKvoComCompositeControl: the window base of the module's ActiveX controls
// (property controls through the sheet control, monitor controls directly).
// An ATL composite control (a dialog from a template hosting child
// controls) that lets framework code run inside it:
//
// - framework data exchange (DDX/DDV) on its child controls, through the
//   helper window object m_HelperDlg, attached to the control's window only
//   while the exchange runs;
// - the module's framework state switched in at every entry from outside
//   (window messages, creation, data exchange), so resources, strings and
//   handle maps are the module's;
// - the dialog template found along the framework's resource search, so
//   it may live in another resource module of the chain;
// - context help (F1, the Help command, WM_COMMANDHELP), tooltips of the
//   child controls, owner-drawn framework controls, and the keyboard: the
//   station's pre-translation request (message 0x8300) and ATL's
//   accelerator translation.
//
// T is the final control class; it names its template in IDD and chains
// its message map to this class's.
#pragma once

#include <afxwin.h>
#include <atlctl.h>

#include "COMATLHelperDialog.h"
#include "CtrlApp.h"
#include "Help.h"
#include "kvo/base/help.h"
#include "kvo/mfc/module_state.h"
#include "kvobase.h"

// The station's request to pre-translate a keyboard message (lParam: the
// MSG); the control answers 1 when it consumed the message.
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

#ifndef WM_KVO_PRETRANSLATE
#define WM_KVO_PRETRANSLATE 0x8300
#endif

template <class T>
class CKvoComCompositeControl : public CComCompositeControl<T> {
public:
    using baseClass = CComCompositeControl<T>;

    // A control whose window carries this extended style gives Enter to its
    // own keyboard handling before the container sees it.
    static constexpr DWORD kExStyleEnterToControl = 0x00100000;

    CKvoComCompositeControl() : m_pHelpIDs(s_noHelpIDs), m_nIDHelp(0), m_HelperDlg(this) {}
    ~CKvoComCompositeControl() override = default;
    CKvoComCompositeControl(const CKvoComCompositeControl&) = delete;
    CKvoComCompositeControl& operator=(const CKvoComCompositeControl&) = delete;

    // The dialog, then the help context (fixed at the first window), then
    // the first exchange. Steps 2 and 3 run also when no window was made, so
    // a missing template is reported by the exchange.
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        HWND hWnd = baseClass::CreateControlWindow(hWndParent, rcPos);
        if (m_nIDHelp == 0) m_nIDHelp = GetDialogID();
        InitialUpdate();
        return hWnd;
    }

    // Replaces ATL's composite Create: the template through the framework's
    // resource search, shown without activation. The background follows the
    // ambient colour only when the control's ambient handlers ask for it.
    HWND Create(HWND hWndParent, RECT& /*rcPos*/, LPARAM dwInitParam = 0) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        void* self = static_cast<void*>(static_cast<CDialogImplBaseT<CWindow>*>(this));
        kvo::atl::addCreateWndData(self);
        LPCTSTR name = MAKEINTRESOURCE(LOWORD(GetDialogID()));
        HINSTANCE hInst = AfxFindResourceHandle(name, RT_DIALOG);
        if (!hInst || !kvo::res::findResource(hInst, kvo::res::ResId(LOWORD(GetDialogID())), kvo::res::ResId(RT_DIALOG)))
            hInst = kvo::atl::resourceInstance();
        HWND hWnd = AtlAxCreateDialog(hInst, name, hWndParent, T::GetStartDialogProc(), dwInitParam);
        if (!hWnd && !this->m_hWnd) kvo::atl::removeCreateWndData(self);
        if (this->m_hWnd) this->ShowWindow(SW_SHOWNOACTIVATE);
        return this->m_hWnd;
    }

    // ---- the control class's hooks ----
    // Prepares the child controls before the first exchange.
    virtual void InitControls() {}
    // Moves values between the child controls and the control's members.
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
    // The first exchange after the window is made.
    virtual void InitialUpdate() {
        InitControls();
        UpdateData(FALSE);
    }
    virtual UINT GetDialogID() { return static_cast<UINT>(T::IDD); }

    // Framework data exchange over the control window: true when it ran and
    // every value passed. Whatever framework object wrapped the window before
    // wraps it again afterwards, also when the exchange throws.
    virtual bool UpdateData(BOOL bSaveAndValidate = TRUE) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        HelperAttachment attached(m_HelperDlg, this->m_hWnd);
        if (!m_HelperDlg.m_hWnd) {
            KvoAssertFailed(L"AtlToKvo", 347, L"m_HelperDlg.m_hWnd");
            return false;
        }
        return m_HelperDlg.UpdateData(bSaveAndValidate) == TRUE;
    }

    // The tooltip text of a child control; empty leaves it to the help table.
    virtual void GetToolTipText(UINT /*nID*/, CString& /*text*/) { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    virtual void GetToolTipTextEx(UINT nID, CString& text, NMHDR* /*pHeader*/) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        GetToolTipText(nID, text);
    }

    // Keyboard translation of the in-place active control (ATL's
    // TranslateAccelerator and the station's request). As ATL's, except that
    // Enter is not left to the container: it reaches the dialog manager, so
    // the control's default command runs.
    BOOL PreTranslateAccelerator(LPMSG pMsg, HRESULT& hRet) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        hRet = S_OK;
        if (!pMsg) return FALSE;
        if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_RETURN)
            return baseClass::PreTranslateAccelerator(pMsg, hRet);
        HWND hWnd = this->m_hWnd;
        if (HWND child = DirectChild(::GetFocus()))
            if (::SendMessageW(child, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(pMsg)) == 1) return TRUE;
        BOOL consumed = ::IsDialogMessageW(hWnd, pMsg);
        if (consumed) {
            HWND newFocus = ::GetFocus();
            this->m_hWndFocus = ::IsChild(hWnd, newFocus) ? newFocus : nullptr;
        }
        return consumed;
    }

    // Creation entry for the object map: the control is made in the module's
    // state, and refuses aggregation. A control class names it with
    //     using _CreatorClass = typename CKvoComCompositeControl<T>::CreatorClass;
    struct CreatorClass {
        static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
            AFX_MANAGE_STATE(AfxGetStaticModuleState());
            return CComCreator2<CComCreator<CComObject<T>>, CComFailCreator<CLASS_E_NOAGGREGATION>>::CreateInstance(
                pv, riid, ppv);
        }
    };

    // Every message of the control window, also those the control class's
    // own map handles before it chains here, arrives in the module's state.
    DLGPROC GetDialogProc() override { return &ModuleDialogProc; }
    static INT_PTR ModuleDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return CDialogImplBaseT<CWindow>::DialogProc(hWnd, uMsg, wParam, lParam);
    }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        if (uMsg == WM_DRAWITEM) {
            // The framework control draws in the state its object recorded.
            ReflectDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            lResult = 0;
            return TRUE;
        }
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        switch (uMsg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == ID_HELP) {
                lResult = OnCommandHelp(0);
                return TRUE;
            }
            break;
        case WM_COMMANDHELP:
            lResult = OnCommandHelp(lParam);
            return TRUE;
        case WM_HELP: {
            auto* info = reinterpret_cast<HELPINFO*>(lParam);
            // Windows without an id (and a missing record) have no help.
            if (!info || info->iCtrlId == -1) {
                lResult = 0;
                return TRUE;
            }
            if (KvoHandleHelpMessage(info, m_pHelpIDs, 0)) {
                lResult = 0;
                return TRUE;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header && (header->code == TTN_NEEDTEXTA || header->code == TTN_NEEDTEXTW) && OnToolTipText(header)) {
                lResult = 1;
                return TRUE;
            }
            break;
        }
        case WM_KVO_PRETRANSLATE:
            lResult = OnHostPreTranslate(reinterpret_cast<MSG*>(lParam));
            return TRUE;
        default: break;
        }
        return baseClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    const DWORD* m_pHelpIDs;
    UINT m_nIDHelp;
    COMATLHelperDialog<T> m_HelperDlg;

protected:
    // Attaches the helper window object to the control window for a scope.
    // The framework object that wrapped the window before (if any) is
    // detached meanwhile and attached again on every way out.
    class HelperAttachment {
    public:
        HelperAttachment(CWnd& helper, HWND hWnd) : m_helper(helper), m_hWnd(hWnd) {
            m_pPrevious = hWnd ? CWnd::FromHandlePermanent(hWnd) : nullptr;
            if (m_pPrevious) m_pPrevious->Detach();
            if (hWnd) m_helper.Attach(hWnd);
        }
        ~HelperAttachment() {
            if (m_helper.m_hWnd) m_helper.Detach();
            if (m_pPrevious && ::IsWindow(m_hWnd)) m_pPrevious->Attach(m_hWnd);
        }
        HelperAttachment(const HelperAttachment&) = delete;
        HelperAttachment& operator=(const HelperAttachment&) = delete;

    private:
        CWnd& m_helper;
        HWND m_hWnd;
        CWnd* m_pPrevious;
    };

    // The window lifted to the control's direct child; null outside the control.
    HWND DirectChild(HWND h) const {
        if (!h || !this->m_hWnd || !::IsChild(this->m_hWnd, h)) return nullptr;
        while (::GetParent(h) != this->m_hWnd) h = ::GetParent(h);
        return h;
    }

    // Help for the control: the given context, else the control's topic.
    // 1 when there was a context to ask for.
    LRESULT OnCommandHelp(LPARAM lParam) {
        DWORD_PTR context = static_cast<DWORD_PTR>(lParam);
        if (context == 0 && m_nIDHelp != 0) context = HID_BASE_RESOURCE + m_nIDHelp;
        if (context == 0) return 0;
        if (GetCtrlApp()) {
            kvo::base::HelpRequest request;
            request.window = this->m_hWnd;
            request.command = kvo::base::kHelpContext;
            request.context = context;
            kvo::base::showHelp(request);
        }
        return 1;
    }

    bool OnToolTipText(NMHDR* header) {
        CString text;
        UINT id = 0;
        UINT extra = 0;
        if (!KvoNotifyQueryHelp(header, &id, &extra) || id == 0) return false;
        GetToolTipTextEx(id, text, header);
        return KvoNotifyShowHelp(header, extra, id, text, m_pHelpIDs, 0) != 0;
    }

    // The station hands a keyboard message to the control before its own
    // translation. Enter on a push button is the button's command; with the
    // Enter style the control's own translation sees Enter next. Only Enter
    // (key down) means a click: the station forwards every key message, and
    // a Tab or a key release over a focused button must not press it.
    LRESULT OnHostPreTranslate(MSG* pMsg) {
        if (!pMsg || pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_RETURN) return 0;
        if (KvoIsButtonWindow(pMsg->hwnd)) {
            this->SendMessage(WM_COMMAND, static_cast<WPARAM>(::GetWindowLongW(pMsg->hwnd, GWL_ID)),
                              reinterpret_cast<LPARAM>(pMsg->hwnd));
            return 1;
        }
        if (this->GetExStyle() & kExStyleEnterToControl) {
            HRESULT hr = S_OK;
            if (static_cast<T*>(this)->PreTranslateAccelerator(pMsg, hr)) return 1;
        }
        return 0;
    }

    // Owner-drawn framework controls draw themselves (buttons, list boxes,
    // combo boxes); the message is taken whether or not one did.
    static void ReflectDrawItem(DRAWITEMSTRUCT* pDIS) {
        if (!pDIS) return;
        CWnd* pWnd = CWnd::FromHandlePermanent(pDIS->hwndItem);
        if (!pWnd) return;
        if (auto* button = dynamic_cast<CButton*>(pWnd))
            button->DrawItem(pDIS);
        else if (auto* list = dynamic_cast<CListBox*>(pWnd))
            list->DrawItem(pDIS);
        else if (auto* combo = dynamic_cast<CComboBox*>(pWnd))
            combo->DrawItem(pDIS);
    }

    static inline const DWORD s_noHelpIDs[2] = {0, 0};
};
