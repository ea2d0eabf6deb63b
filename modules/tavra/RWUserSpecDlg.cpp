/*
 * Shows the owner's text for editing and writes it back to m_strUserSpec on OK alone.
 */
#include "RWUserSpecDlg.h"

#include "kvobase.h"
#include "setup_ids.h"

CRWUserSpecDlg::CRWUserSpecDlg() : CHelpDlg(IDD_TAVRA_USER_SPEC, nullptr) {}

CRWUserSpecDlg::~CRWUserSpecDlg() = default;

BOOL CRWUserSpecDlg::OnInitDialog() {
    if (CWnd* edit = GetDlgItem(IDC_TAVRA_USER_SPEC_EDIT)) {
        edit->SetWindowText(m_strUserSpec);
        // Limits what the user types; text set from code is not cut.
        edit->SendMessage(EM_LIMITTEXT, kMaxChars);
    } else {
        KvoAssertFailed(L"CTavraRWConfigDlg", 934, L"pEB");
    }
    CHelpDlg::OnInitDialog();
    if (!m_strText.IsEmpty()) SetWindowText(m_strText);
    return TRUE;
}

void CRWUserSpecDlg::OnOK() {
    CWnd* edit = GetDlgItem(IDC_TAVRA_USER_SPEC_EDIT);
    if (!edit) {
        KvoAssertFailed(L"CTavraRWConfigDlg", 953, L"pEB");
        // Still ends with 1, the given text unchanged.
        EndDialog(1);
        return;
    }
    edit->GetWindowText(m_strUserSpec);
    EndDialog(1);
}

void CRWUserSpecDlg::OnCancel() { EndDialog(0); }
