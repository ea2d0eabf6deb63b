/*
 * Opens one in-place editor per cell and holds a pointer to it until the grid reports the edit
 * over.
 */
#include "GridCell.h"

#include "GridCtrl.h"
#include "InPlaceEdit.h"

IMPLEMENT_DYNCREATE(CGridCell, CGridCellBase)

CGridCell::CGridCell() = default;

CGridCell::~CGridCell() {
    // An editor still open reports to a grid that may be going: drop it quietly.
    if (m_pEditWnd && ::IsWindow(m_pEditWnd->GetSafeHwnd())) m_pEditWnd->DestroyWindow();
}

BOOL CGridCell::Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) {
    if (m_bEditing && m_pEditWnd) return TRUE;
    DWORD style = ES_LEFT;
    if (m_nFormat & DT_RIGHT)
        style = ES_RIGHT;
    else if (m_nFormat & DT_CENTER)
        style = ES_CENTER;
    m_bEditing = TRUE;
    // The editor deletes itself once its window is destroyed, so this pointer doesn't own it and
    // the cell must not delete it; OnEndEdit just forgets it.
    m_pEditWnd = new CInPlaceEdit(GetGrid(), rect, style, nID, nRow, nCol, CInPlaceEdit::kindText, m_strText, nChar);
    return TRUE;
}

void CGridCell::EndEdit() {
    if (m_pEditWnd) static_cast<CInPlaceEdit*>(m_pEditWnd)->EndEdit();
}

void CGridCell::OnEndEdit() {
    m_bEditing = FALSE;
    m_pEditWnd = nullptr;
}
