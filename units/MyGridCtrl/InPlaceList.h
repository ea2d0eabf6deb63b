// The drop list a combo cell opens over itself. Choosing an option, Enter,
// Tab or the lost focus end it with the chosen text; Escape ends it with
// the text it started from. It reports as the in-place edit does
// (GVN_ENDLABELEDIT with GV_DISPINFO) and deletes itself.
#pragma once

#include <afxcoll.h>
#include <afxwin.h>

class CInPlaceList : public CComboBox {
public:
    CInPlaceList(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn, const CStringArray& Items,
                 CString sInitText, UINT nFirstChar);
    ~CInPlaceList() override = default;

    void EndEdit();

protected:
    void PostNcDestroy() override;
    void OnKillFocus(CWnd* pNewWnd);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnGetDlgCode();
    void OnSelendOK();
    DECLARE_MESSAGE_MAP()

private:
    int m_nRow;
    int m_nColumn;
    CString m_sInitText;
    UINT m_nLastChar = 0;
    BOOL m_bEnding = FALSE;
};
