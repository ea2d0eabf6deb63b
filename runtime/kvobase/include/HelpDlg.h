// CHelpDlg: the base of the modules' dialogs. It adds context help to the
// framework dialog: F1 over a control shows that control's text from the
// dialog's help table, the Help button (ID_HELP) asks for the dialog's help
// topic, and tooltips take their texts from the table.
#pragma once

#include <afxwin.h>

#include "Help.h"

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class KVO_API CHelpDlg : public CDialog {
    DECLARE_DYNAMIC(CHelpDlg)
public:
    explicit CHelpDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CHelpDlg() override;

    // Whether this dialog offers help at all; dialogs without help answer false.
    virtual BOOL IsHelpEnabled() { return TRUE; }
    // The tooltip text of a control; empty leaves it to the help table.
    virtual void GetToolTipText(UINT nID, CString& text);

    BOOL OnInitDialog() override;

    // The context-help table (pairs of control id and string id, ended by a
    // 0 control id); never null, an empty table by default. The dialog does
    // not own it: tables are static data of the module.
    void SetHelpIDs(const DWORD* pHelpIDs);
    const DWORD* GetHelpIDs() const { return m_pHelpIDs; }

    BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    void OnHelp();
    void OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    const DWORD* m_pHelpIDs;
    DECLARE_MESSAGE_MAP()
};
