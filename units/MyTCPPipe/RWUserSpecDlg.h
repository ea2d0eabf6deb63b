// CRWUserSpecDlg: the editor of the owner's text, which the instrument keeps
// in a field of 20 characters. Shared by the modules whose setup dialogs
// write that text; each names its own template and edit control and the
// source its assertion reports carry. Run modally on the window thread by
// the setup dialog that owns it.
#pragma once

#include "HelpDlg.h"

// How a module's build of the editor differs: its template, the edit
// control, and the owner named in assertion reports with their lines.
struct UserSpecDlgLayout {
    UINT templateId;
    UINT editId;
    LPCTSTR owner;
    int initLine;  // the edit missing when the dialog comes up
    int setLine;   // the edit missing on "Set"
};

class CRWUserSpecDlg : public CHelpDlg {
public:
    static constexpr int kMaxChars = 20;

    explicit CRWUserSpecDlg(const UserSpecDlgLayout& layout);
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

private:
    UserSpecDlgLayout m_Layout;
};
