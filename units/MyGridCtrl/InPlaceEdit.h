// The editor a cell opens over itself. It starts from the cell's text and
// the key that began the edit, and when it ends (focus lost, Tab, Enter,
// Escape, or an arrow key when a typed key began the edit) it tells the
// grid with GVN_ENDLABELEDIT (GV_DISPINFO: row, column, text and, in
// lParam, the ending key) and deletes itself.
//
// A numeric kind drops keystrokes that would make the text a malformed
// number: 0 text (no filter), 1 signed integer, 2 unsigned integer, 3 real,
// 4 unsigned real, 5 hexadecimal, 6 octal; above 6 counts as 1.
#pragma once

#include <afxwin.h>

class CInPlaceEdit : public CEdit {
public:
    enum { kindText = 0, kindInt = 1, kindUInt = 2, kindDouble = 3, kindUDouble = 4, kindHex = 5, kindOct = 6 };

    CInPlaceEdit(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn, int nKind,
                 CString sInitText, UINT nFirstChar);
    // The kit's form without a numeric kind: a text editor.
    CInPlaceEdit(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn, CString sInitText,
                 UINT nFirstChar);
    ~CInPlaceEdit() override = default;

    // Reports the text to the grid and closes the editor (once).
    void EndEdit();
    int GetKind() const { return m_nKind; }

    // Whether `text` is well formed for the numeric kind; the empty text
    // passes (the user is about to type), a null text fails.
    static BOOL IsValidText(LPCTSTR text, int nKind);

protected:
    void PostNcDestroy() override;

    void OnKillFocus(CWnd* pNewWnd);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnGetDlgCode();
    DECLARE_MESSAGE_MAP()

private:
    void Init(CWnd* pParent, DWORD dwStyle, UINT nID, UINT nFirstChar);
    // Widens the editor to its text plus two blanks, within the grid.
    void FitToText();

    int m_nKind;
    int m_nRow;
    int m_nColumn;
    CString m_sInitText;
    UINT m_nLastChar = 0;
    BOOL m_bExitOnArrows = FALSE;
    CRect m_Rect;
    BOOL m_bEnding = FALSE;
};
