/*
 * Keeps a list of options beside the cell's text and edits that text through an in-place list
 * window. The text is the only record of the choice: SetCurSel writes it and GetCurSel searches
 * for it again, so new options leave the text alone but can change the index.
 */
#include "GridCellCombo.h"

#include <algorithm>

#include "GridCtrl.h"
#include "InPlaceList.h"

IMPLEMENT_DYNCREATE(CGridCellCombo, CGridCell)

CGridCellBase& CGridCellCombo::operator=(const CGridCellBase& cell) {
    CGridCellBase::operator=(cell);
    if (const auto* combo = dynamic_cast<const CGridCellCombo*>(&cell)) {
        SetOptions(combo->m_Strings);
        m_dwStyle = combo->m_dwStyle;
    }
    return *this;
}

void CGridCellCombo::SetOptions(const CStringArray& ar) {
    // GetOptions hands out this very array; emptying it first would lose the options when it is
    // passed back in.
    if (&ar == &m_Strings) return;
    m_Strings.RemoveAll();
    for (INT_PTR i = 0; i < ar.GetSize(); ++i) m_Strings.Add(ar[i]);
}

BOOL CGridCellCombo::SetCurSel(int nIndex) {
    if (nIndex < -1 || nIndex >= m_Strings.GetSize()) return FALSE;
    SetText(nIndex < 0 ? CString() : m_Strings[nIndex]);
    return TRUE;
}

int CGridCellCombo::GetCurSel() const {
    // Among duplicate options the lowest index wins.
    for (INT_PTR i = 0; i < m_Strings.GetSize(); ++i)
        if (m_Strings[i] == m_strText) return static_cast<int>(i);
    return -1;
}

CSize CGridCellCombo::GetCellExtent(CDC* pDC) {
    // Wide enough for the longest option and the drop button.
    CSize size = CGridCell::GetCellExtent(pDC);
    for (INT_PTR i = 0; i < m_Strings.GetSize(); ++i) size.cx = std::max(size.cx, GetTextExtent(m_Strings[i], pDC).cx);
    size.cx += ::GetSystemMetrics(SM_CXVSCROLL);
    return size;
}

BOOL CGridCellCombo::Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) {
    // An editor that is already open is kept, so m_pEditWnd is not overwritten.
    if (m_bEditing && m_pEditWnd) return TRUE;
    m_bEditing = TRUE;
    m_pEditWnd = new CInPlaceList(GetGrid(), rect, m_dwStyle, nID, nRow, nCol, m_Strings, m_strText, nChar);
    return TRUE;
}

void CGridCellCombo::EndEdit() {
    if (m_pEditWnd) static_cast<CInPlaceList*>(m_pEditWnd)->EndEdit();
}
