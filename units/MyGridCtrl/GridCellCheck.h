// A cell with a check box before its text. A click on the cell or Space
// on the focused cell toggles it when the cell is editable; it opens no editor.
#pragma once

#include "GridCell.h"

class CGridCellCheck : public CGridCell {
    DECLARE_DYNCREATE(CGridCellCheck)
public:
    CGridCellCheck() = default;

    CGridCellBase& operator=(const CGridCellBase& cell) override;

    BOOL SetCheck(BOOL bChecked = TRUE);
    BOOL GetCheck() const { return m_bChecked; }

    CSize GetCellExtent(CDC* pDC) override;
    BOOL Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd = TRUE) override;
    BOOL GetTextRect(LPRECT pRect) override;
    BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) override { return FALSE; }
    BOOL OnClick(CPoint PointCellRelative) override;
    BOOL OnKeyDown(UINT nChar) override;

protected:
    // The box's side, from the cell's height.
    static int BoxSize(const CRect& rect);

private:
    // Toggles when the grid lets the cell be edited; TRUE when it did.
    BOOL Toggle();

    BOOL m_bChecked = FALSE;
};
