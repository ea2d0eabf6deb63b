// CDialog: modeless and modal dialogs built from templates of the module's
// resource chain.
#include <afxwin.h>

namespace {
HWND hwndOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }
}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

// A string name is copied into m_templateName and m_lpszTemplateName points at that copy, so the
// caller's buffer need not outlive the constructor. A resource number has no text behind it and is
// kept as it is.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    if (lpszTemplateName && !IS_INTRESOURCE(lpszTemplateName)) {
        m_templateName = lpszTemplateName;
        m_lpszTemplateName = m_templateName.GetString();
    } else {
        m_lpszTemplateName = lpszTemplateName;
    }
}

CDialog::~CDialog() {
    // A modeless dialog still up when its object goes.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

// The hook is set around create() so that the new window is attached to this object while it is
// still being created; WM_INITDIALOG can then reach the message map before the call returns.
BOOL CDialog::createModeless(const std::function<HWND()>& create) {
    AfxHookWindowCreate(this);
    HWND h = create();
    AfxUnhookWindowCreate();
    if (!h) {
        // A failed creation can leave a handle attached; dropping it keeps the m_hWnd test in
        // Create from refusing the next try.
        if (m_hWnd) Detach();
        return FALSE;
    }
    return m_hWnd == h;
}

HINSTANCE CDialog::templateInstance() const { return AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG); }

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    if (m_hWnd || !lpszTemplateName) return FALSE;
    if (!IS_INTRESOURCE(lpszTemplateName)) {
        m_templateName = lpszTemplateName;
        m_lpszTemplateName = m_templateName.GetString();
    } else {
        m_lpszTemplateName = lpszTemplateName;
        if (!m_nIDHelp) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    }
    // A null parent keeps the one given to the constructor.
    if (pParentWnd) m_pParentWnd = pParentWnd;
    return createModeless([&] {
        return ::CreateDialogParamW(templateInstance(), m_lpszTemplateName, hwndOf(m_pParentWnd), &AfxDlgProc, 0);
    });
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }

BOOL CDialog::CreateIndirect(const kvo::res::DialogTemplate* lpDialogTemplate, CWnd* pParentWnd) {
    if (m_hWnd || !lpDialogTemplate) return FALSE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    return createModeless([&] {
        return ::CreateDialogIndirectParamW(AfxGetResourceHandle(), lpDialogTemplate, hwndOf(m_pParentWnd),
                                            &AfxDlgProc, 0);
    });
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd || !m_lpszTemplateName) return -1;
    HWND owner = hwndOf(m_pParentWnd);
    // The system disables the owner while a modal dialog runs, so the main window stands in when
    // no parent was given.
    if (!owner) owner = hwndOf(AfxGetMainWnd());
    AfxHookWindowCreate(this);
    INT_PTR result = ::DialogBoxParamW(templateInstance(), m_lpszTemplateName, owner, &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    // The window is gone; WM_NCDESTROY detached it unless it never came up.
    if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
    return result;
}

// The result of OnInitDialog answers WM_INITDIALOG: TRUE lets the system place the focus, FALSE
// keeps the focus an override has set.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    Default();
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    // Loading fails only through a routine that could not find its control;
    // the dialog still comes up.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // When the data exchange rejects a control's contents, the dialog stays open for correction.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) {
    if (!m_hWnd) return;
    // With a dialog procedure present, the system call ends the dialog and nResult becomes the
    // value DoModal returns. Without one the window is just hidden and nResult is dropped.
    if (::GetWindowLongPtrW(m_hWnd, DWLP_DLGPROC)) {
        ::EndDialog(m_hWnd, nResult);
    } else {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
// The final 1 marks the argument before it as a window handle; with 0, as in the two methods
// above, it is a direction.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndOf(pWndCtrl)), 1);
}
void CDialog::SetDefID(UINT nID) { ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    // TRUE means the key was already handled as dialog navigation, such as Tab or Enter, and must
    // not be dispatched again.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) return ::IsDialogMessageW(m_hWnd, pMsg);
    return FALSE;
}
