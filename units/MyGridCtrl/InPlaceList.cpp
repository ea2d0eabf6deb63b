/*
 * Runs a combo box as a one-shot cell editor. The ending keys and the list's notifications only
 * hand the focus to the parent; the lost focus then leads through OnKillFocus to EndEdit, which
 * reports the text and posts WM_CLOSE. The object frees itself once its window is gone, so it must
 * be created with new.
 */
#include "InPlaceList.h"

#include "GridCellBase.h"

BEGIN_MESSAGE_MAP(CInPlaceList, CComboBox)
    ON_WM_KILLFOCUS()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_GETDLGCODE()
    ON_CONTROL_REFLECT(CBN_SELENDOK, &CInPlaceList::OnSelendOK)
    ON_CONTROL_REFLECT(CBN_CLOSEUP, &CInPlaceList::OnSelendOK)
END_MESSAGE_MAP()

CInPlaceList::CInPlaceList(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn,
                           const CStringArray& Items, CString sInitText, UINT nFirstChar)
    : m_nRow(nRow), m_nColumn(nColumn), m_sInitText(sInitText) {
    // Room below the cell for the dropped list.
    CRect dropped = rect;
    // A combo box's height includes its dropped list: a cell 20 high gets 160 more below it.
    dropped.bottom = rect.bottom + 8 * rect.Height();
    if (!Create(dwStyle | WS_CHILD | WS_VISIBLE | WS_VSCROLL, dropped, pParent, nID)) return;
    if (pParent) SetFont(pParent->GetFont());
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) AddString(Items[i]);
    // A text that is none of the options gives -1, which leaves nothing selected.
    SetCurSel(FindStringExact(-1, sInitText));
    SetFocus();
    // A typed key picks the first option that starts with it.
    if (nFirstChar >= 32 && nFirstChar != VK_LBUTTON) {
        const wchar_t prefix[2] = {static_cast<wchar_t>(nFirstChar), 0};
        const int found = FindString(-1, prefix);
        if (found >= 0) SetCurSel(found);
    }
}

UINT CInPlaceList::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

void CInPlaceList::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_RETURN || nChar == VK_TAB || nChar == VK_ESCAPE) return;  // their characters end the edit
    Default();
}

void CInPlaceList::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // If the starting text is no option this clears the selection, and EndEdit falls back to
    // m_sInitText.
    if (nChar == VK_ESCAPE) SetCurSel(FindStringExact(-1, m_sInitText));
    if (nChar == VK_RETURN || nChar == VK_TAB || nChar == VK_ESCAPE) {
        m_nLastChar = nChar;
        if (CWnd* parent = GetParent()) parent->SetFocus();
        return;
    }
    Default();
}

void CInPlaceList::OnSelendOK() {
    // The user chose: the edit is over.
    if (CWnd* parent = GetParent()) parent->SetFocus();
}

void CInPlaceList::OnKillFocus(CWnd* pNewWnd) {
    CComboBox::OnKillFocus(pNewWnd);
    EndEdit();
}

void CInPlaceList::EndEdit() {
    if (m_bEnding) return;
    // Set before the report, so that a further loss of focus or a second list notification cannot
    // report again.
    m_bEnding = TRUE;
    CString text;
    const int selection = GetCurSel();
    if (selection >= 0)
        GetLBText(selection, text);
    else
        text = m_sInitText;

    SendEndLabelEdit(this, GetParent(), m_nRow, m_nColumn, text, m_nLastChar);
    // Posted because this may run inside the focus handler; the check covers a window destroyed
    // during the report.
    if (IsWindow(GetSafeHwnd())) PostMessage(WM_CLOSE);
}

void CInPlaceList::PostNcDestroy() { delete this; }
