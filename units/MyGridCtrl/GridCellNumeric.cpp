#include "GridCellNumeric.h"

#include <climits>
#include <cwchar>

#include "GridCtrl.h"

IMPLEMENT_DYNCREATE(CGridCellNumeric, CGridCell)
IMPLEMENT_DYNCREATE(CGridCellNumericUInt, CGridCell)
IMPLEMENT_DYNCREATE(CGridCellNumericDbl, CGridCell)
IMPLEMENT_DYNCREATE(CGridCellNumericUDbl, CGridCell)
IMPLEMENT_DYNCREATE(CGridCellNumericHex, CGridCell)

BOOL CGridCellNumericBase::Edit(int nRow, int nCol, CRect rect, CPoint, UINT nID, UINT nChar) {
    // One editor per cell: a second would be orphaned when the first ends.
    if (m_bEditing && m_pEditWnd) return TRUE;
    m_bEditing = TRUE;
    m_pEditWnd = new CInPlaceEdit(GetGrid(), rect, static_cast<DWORD>(ES_RIGHT), nID, nRow, nCol, EditorKind(), m_strText, nChar);
    return TRUE;
}

void CGridCellNumeric::EndEdit() {
#if KVO_GRID_VARIANT_QOR
    // Blanks, then digits up to the first other character; 0 for none.
    long long v = std::wcstoll(m_strText, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    m_strText.Format(L"%d", static_cast<int>(v));
#endif
    CGridCell::EndEdit();
}
