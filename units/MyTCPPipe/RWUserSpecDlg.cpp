/*
 * Runs a modal editor for one text: the string given before the run fills the edit control,
 * confirming copies the control's text back and ends with 1, and cancelling ends with 0.
 */
#include "RWUserSpecDlg.h"

#include "kvobase.h"

CRWUserSpecDlg::CRWUserSpecDlg(const UserSpecDlgLayout& layout)
    : CHelpDlg(layout.templateId, nullptr), m_Layout(layout) {}

CRWUserSpecDlg::~CRWUserSpecDlg() = default;

BOOL CRWUserSpecDlg::OnInitDialog() {
    if (CWnd* edit = GetDlgItem(m_Layout.editId)) {
        edit->SetWindowText(m_strUserSpec);
        // The limit bounds typing only; a longer text given beforehand is not cut.
        edit->SendMessage(EM_LIMITTEXT, kMaxChars);
    } else {
        KvoAssertFailed(m_Layout.owner, m_Layout.initLine, L"pEB");
    }
    CHelpDlg::OnInitDialog();
    if (!m_strText.IsEmpty()) SetWindowText(m_strText);
    return TRUE;
}

void CRWUserSpecDlg::OnOK() {
    CWnd* edit = GetDlgItem(m_Layout.editId);
    if (!edit) {
        KvoAssertFailed(m_Layout.owner, m_Layout.setLine, L"pEB");
        EndDialog(1);
        return;
    }
    edit->GetWindowText(m_strUserSpec);
    EndDialog(1);
}

void CRWUserSpecDlg::OnCancel() { EndDialog(0); }
