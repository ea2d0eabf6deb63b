// A cell that picks its text from a list of options in an in-place drop
// list. The selection is the index of the cell's text among the options
// (-1 when the text is none of them).
#pragma once

#include <afxcoll.h>

#include "GridCell.h"

class CGridCellCombo : public CGridCell {
    DECLARE_DYNCREATE(CGridCellCombo)
public:
    CGridCellCombo() = default;

    CGridCellBase& operator=(const CGridCellBase& cell) override;

    void SetOptions(const CStringArray& ar);
    const CStringArray& GetOptions() const { return m_Strings; }
    // CBS_DROPDOWNLIST (the default) or CBS_DROPDOWN.
    void SetStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    DWORD GetStyle() const { return m_dwStyle; }
    // Shows option nIndex (-1: empty text); FALSE for an index out of range.
    BOOL SetCurSel(int nIndex);
    int GetCurSel() const;

    CSize GetCellExtent(CDC* pDC) override;
    BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) override;
    void EndEdit() override;

private:
    CStringArray m_Strings;
    DWORD m_dwStyle = CBS_DROPDOWNLIST;
};
