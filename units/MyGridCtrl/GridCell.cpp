#include "GridCell.h"

#include "GridCtrl.h"
#include "InPlaceEdit.h"

IMPLEMENT_DYNCREATE(CGridCell, CGridCellBase)

CGridCell::CGridCell() = default;

// An open editor is a child window of the grid: it goes with the grid's
// window (the grid ends edits before it drops cells), never with the cell.
CGridCell::~CGridCell() = default;

BOOL CGridCell::Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) {
    if (m_bEditing && m_pEditWnd) return TRUE;
    DWORD style = ES_LEFT;
    if (m_nFormat & DT_RIGHT)
        style = ES_RIGHT;
    else if (m_nFormat & DT_CENTER)
        style = ES_CENTER;
    m_bEditing = TRUE;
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
