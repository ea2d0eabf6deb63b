// CRWUserSpecDlg: the editor of the owner's text,
// which the instrument keeps in a field of 20 characters.
#pragma once

#include "HelpDlg.h"

class CRWUserSpecDlg : public CHelpDlg {
public:
    static constexpr int kMaxChars = 20;

    CRWUserSpecDlg();
    ~CRWUserSpecDlg() override;

    // Replaces the window title when not empty.
    void SetText(LPCTSTR text) { m_strText = text ? text : L""; }

    BOOL OnInitDialog() override;

    // Given before the run; the edited text after "Set".
    CString m_strUserSpec;

protected:
    // "Set": the edited text, and 1.
    void OnOK() override;
    // 0; the given text stays.
    void OnCancel() override;

    CString m_strText;
};
