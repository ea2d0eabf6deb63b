#include "HelpDlg.h"

namespace {
// The table of a dialog that has none: the closing pair alone.
const DWORD kNoHelpIDs[2] = {0, 0};
}  // namespace

IMPLEMENT_DYNAMIC(CHelpDlg, CDialog)

BEGIN_MESSAGE_MAP(CHelpDlg, CDialog)
    ON_WM_HELPINFO()
    ON_COMMAND(ID_HELP, &CHelpDlg::OnHelp)
    ON_MESSAGE(WM_COMMANDHELP, &CHelpDlg::OnCommandHelp)
END_MESSAGE_MAP()

CHelpDlg::CHelpDlg(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd), m_pHelpIDs(kNoHelpIDs) {
    // The dialog's own help topic is its template, as the framework numbers
    // topics; a dialog may replace it before it opens.
    m_nIDHelp = nIDTemplate;
}

CHelpDlg::~CHelpDlg() = default;

void CHelpDlg::SetHelpIDs(const DWORD* pHelpIDs) { m_pHelpIDs = pHelpIDs ? pHelpIDs : kNoHelpIDs; }

void CHelpDlg::GetToolTipText(UINT, CString& text) { text.Empty(); }

BOOL CHelpDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

BOOL CHelpDlg::OnHelpInfo(HELPINFO* pHelpInfo) {
    if (!IsHelpEnabled() || !pHelpInfo) return TRUE;
    // A control the table knows shows its popup text; anything else (the
    // dialog itself, a control without an entry) opens the dialog's topic.
    if (KvoHandleHelpMessage(pHelpInfo, m_pHelpIDs, 0)) return TRUE;
    return OnCommandHelp(0, 0) != 0;
}

void CHelpDlg::OnHelp() { OnCommandHelp(0, 0); }

LRESULT CHelpDlg::OnCommandHelp(WPARAM, LPARAM lParam) {
    if (!IsHelpEnabled()) return FALSE;
    DWORD_PTR context = static_cast<DWORD_PTR>(lParam);
    if (context == 0 && m_nIDHelp != 0) context = HID_BASE_RESOURCE + m_nIDHelp;
    if (context == 0) return FALSE;
    kvo::base::HelpRequest request;
    request.window = m_hWnd;
    request.command = kvo::base::kHelpContext;
    request.context = context;
    kvo::base::showHelp(request);
    return TRUE;
}

BOOL CHelpDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Tooltips name their tool by window or by any id, so they are caught
    // here rather than through map entries keyed by control id.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && (header->code == TTN_NEEDTEXTW || header->code == TTN_NEEDTEXTA)) {
        LRESULT result = 0;
        OnToolTipText(0, header, &result);
        if (pResult) *pResult = result;
        if (result) return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CHelpDlg::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
    UINT id = 0;
    UINT extra = 0;
    *pResult = 0;
    if (!KvoNotifyQueryHelp(pNMHDR, &id, &extra) || id == 0) return;
    CString text;
    GetToolTipText(id, text);
    if (KvoNotifyShowHelp(pNMHDR, extra, id, text, m_pHelpIDs, 0)) *pResult = 1;
}
