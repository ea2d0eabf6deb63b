// The plain text cell: holds its own values and edits its text in a
// CInPlaceEdit aligned as the cell's text is.
#pragma once

#include "GridCellBase.h"

// Stores one cell's values in plain fields behind the base class's virtual accessors, which the
// base's drawing and copying read. Edit opens a CInPlaceEdit and keeps its pointer, EndEdit passes
// the request on to that editor, and OnEndEdit forgets it, after which Edit can open a new one.
class CGridCell : public CGridCellBase {
    DECLARE_DYNCREATE(CGridCell)
public:
    CGridCell();
    ~CGridCell() override;
    using CGridCellBase::operator=;

    void SetText(LPCTSTR szText) override { m_strText = szText ? szText : L""; }
    // Points into m_strText, so it holds only until the text next changes.
    LPCTSTR GetText() const override { return m_strText; }
    void SetData(LPARAM lParam) override { m_lParam = lParam; }
    LPARAM GetData() const override { return m_lParam; }
    void SetFormat(DWORD nFormat) override { m_nFormat = nFormat; }
    DWORD GetFormat() const override { return m_nFormat; }
    // Replaces the whole state word; to change one bit, combine it with GetState first.
    void SetState(DWORD nState) override { m_nState = nState; }
    DWORD GetState() const override { return m_nState; }
    void SetImage(int nImage) override { m_nImage = nImage; }
    int GetImage() const override { return m_nImage; }
    void SetTextClr(COLORREF clr) override { m_crFgClr = clr; }
    COLORREF GetTextClr() const override { return m_crFgClr; }
    void SetBackClr(COLORREF clr) override { m_crBkClr = clr; }
    COLORREF GetBackClr() const override { return m_crBkClr; }
    void SetMargin(UINT nMargin) override { m_nMargin = nMargin; }
    UINT GetMargin() const override { return m_nMargin; }
    void SetGrid(CGridCtrl* pGrid) override { m_pGrid = pGrid; }
    CGridCtrl* GetGrid() const override { return m_pGrid; }

    BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) override;
    BOOL IsEditing() const override { return m_bEditing; }
    CWnd* GetEditWnd() const override { return m_pEditWnd; }
    void EndEdit() override;
    // Only clears the flag and pointer; it neither closes nor deletes the window.
    void OnEndEdit() override;

protected:
    CString m_strText;
    LPARAM m_lParam = 0;
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DWORD m_nFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    DWORD m_nState = 0;
    int m_nImage = -1;
    // CLR_DEFAULT makes Draw take the grid's colour for a fixed or an ordinary cell.
    COLORREF m_crFgClr = CLR_DEFAULT;
    COLORREF m_crBkClr = CLR_DEFAULT;
    UINT m_nMargin = 3;
    CGridCtrl* m_pGrid = nullptr;

    BOOL m_bEditing = FALSE;
    // The open editor; it deletes itself when its window goes.
    CWnd* m_pEditWnd = nullptr;
};
