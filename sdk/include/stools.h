// Drop-down lists of the method pages and configuration dialogs, filled
// from tables. A table ends with a zero entry (a null text, or the string
// id 0).
#pragma once

#include <afxwin.h>

#include "kvobase.h"

inline void BeginComboFill(HWND hCombo) {
    ::SendMessageW(hCombo, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
}

inline void EndComboFill(HWND hCombo) {
    ::SendMessageW(hCombo, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(hCombo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

inline void CopyComboText(CString& text, LPCTSTR source) { text = source; }
// The entry's text from the module's string table (then the runtimes').
inline void LoadComboText(CString& text, UINT nID) { text.LoadString(nID); }

// Refills combo box nID of hDlg with one entry per table value, formatted by
// `format`; the list's own sort order applies and nothing is selected. A
// missing combo box is reported and the fill goes on (to no window).
template <class T, class Formatter>
void FillCombo(HWND hDlg, int nID, const T* pTable, Formatter format) {
    HWND hCombo = ::GetDlgItem(hDlg, nID);
    if (!hCombo) KvoAssertFailed(L"stools", 278, L"hCombo");
    BeginComboFill(hCombo);
    for (const T* entry = pTable; entry && *entry != T{}; ++entry) {
        CString text;
        format(text, *entry);
        ::SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
    EndComboFill(hCombo);
}
