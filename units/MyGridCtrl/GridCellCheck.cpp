/*
 * Adds an on/off flag to a grid cell and draws it as a system check box before the text. A click
 * or Space leads to Toggle, which asks the grid and the cell whether editing is allowed and then
 * calls SetCheck; code that calls SetCheck directly is not held to that. Draw and GetTextRect both
 * take the box's side from BoxSize, so box and text keep in step.
 */
#include "GridCellCheck.h"

#include <algorithm>

#include "GridCtrl.h"

IMPLEMENT_DYNCREATE(CGridCellCheck, CGridCell)

namespace {
constexpr int kMaxBox = 13;
}

CGridCellBase& CGridCellCheck::operator=(const CGridCellBase& cell) {
    CGridCellBase::operator=(cell);
    // A cell of another type carries no flag, so this one keeps its own.
    if (const auto* check = dynamic_cast<const CGridCellCheck*>(&cell)) m_bChecked = check->m_bChecked;
    return *this;
}

BOOL CGridCellCheck::SetCheck(BOOL bChecked) {
    const BOOL previous = m_bChecked;
    m_bChecked = bChecked ? TRUE : FALSE;
    if (CGridCtrl* grid = GetGrid(); grid && grid->GetSafeHwnd()) grid->Invalidate();
    return previous;
}

// Keeps at least two pixels free above and below: height 20 gives 13, 10 gives 6, and 3 gives 0
// instead of a negative side.
int CGridCellCheck::BoxSize(const CRect& rect) { return std::max(0, std::min<int>(kMaxBox, rect.Height() - 4)); }

CSize CGridCellCheck::GetCellExtent(CDC* pDC) {
    CSize size = CGridCell::GetCellExtent(pDC);
    size.cx += kMaxBox + static_cast<int>(GetMargin());
    size.cy = std::max<LONG>(size.cy, kMaxBox + 4);
    return size;
}

BOOL CGridCellCheck::GetTextRect(LPRECT pRect) {
    if (!pRect) return FALSE;
    // Copied before the base call can change *pRect, because the box is sized from the full cell
    // height.
    const CRect cell(*pRect);
    CGridCell::GetTextRect(pRect);
    pRect->left += BoxSize(cell) + static_cast<int>(GetMargin());
    return TRUE;
}

BOOL CGridCellCheck::Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd) {
    if (!CGridCell::Draw(pDC, nRow, nCol, rect, bEraseBkgnd)) return FALSE;
    const int side = BoxSize(rect);
    const int left = rect.left + static_cast<int>(GetMargin());
    const int top = rect.top + (rect.Height() - side) / 2;
    CRect box(left, top, left + side, top + side);
    // With no text the box stands in the middle, as a lone flag does.
    if (CString(GetText()).IsEmpty()) box.OffsetRect((rect.Width() - side) / 2 - (left - rect.left), 0);
    UINT state = DFCS_BUTTONCHECK | (m_bChecked ? DFCS_CHECKED : 0);
    if (IsReadOnly()) state |= DFCS_INACTIVE;
    return pDC->DrawFrameControl(&box, DFC_BUTTON, state);
}

BOOL CGridCellCheck::Toggle() {
    CGridCtrl* grid = GetGrid();
    if (!grid || !grid->IsEditable() || IsReadOnly() || IsFixed()) return FALSE;
    SetCheck(!m_bChecked);
    grid->SetModified(TRUE);
    return TRUE;
}

BOOL CGridCellCheck::OnClick(CPoint) {
    Toggle();
    return TRUE;  // never an editor, whether or not it toggled
}

BOOL CGridCellCheck::OnKeyDown(UINT nChar) { return nChar == VK_SPACE && Toggle(); }
