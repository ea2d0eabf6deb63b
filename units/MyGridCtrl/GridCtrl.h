// The grid window: a table of cells with fixed header rows and columns,
// per-cell kinds (CRuntimeClass of a CGridCellBase), column widths and row
// heights that size to their texts, a focus cell and a selection, in-place
// editing, row insertion and deletion, sorting by a compare callback, and
// printing with header and footer hooks.
//
// The window class "MFCGridCtrl" is registered under the instance of the
// module that constructs the grid, so each module's dialog templates can
// hold grids of its own. Pages bind a template's grid with DDX_Control or
// SubclassDlgItem; code may also Create one.
//
// Edits: a cell's editor reports its text; the grid asks ValidateEdit
// (which may rewrite the text and, by default, asks OnValidateCellText and
// the cell), stores an accepted text, tells its owner with GVN_ENDLABELEDIT
// (GV_DISPINFO with the text and the ending key; an answer below 0 takes the
// edit back), then calls OnCellChanged and OnCellEditEnd, and sorts when
// sorting after edits is on and the sort column was edited. A refused text
// leaves the cell as it was; the owner hears nothing, OnCellEditEnd is told.
#pragma once

#include <vector>

#include <afxwin.h>

#include "CellRange.h"
#include "GridCell.h"

struct CPrintInfo;

#define GRIDCTRL_CLASSNAME L"MFCGridCtrl"

// Grid lines.
#define GVL_NONE 0
#define GVL_HORZ 1
#define GVL_VERT 2
#define GVL_BOTH 3

// What auto-sizing measures.
#define GVS_DEFAULT 0
#define GVS_HEADER 1
#define GVS_DATA 2
#define GVS_BOTH 3

// GetNextItem directions.
#define GVNI_FOCUSED 0x0001
#define GVNI_SELECTED 0x0002
#define GVNI_READONLY 0x0008
#define GVNI_FIXED 0x0010
#define GVNI_MODIFIED 0x0080
#define GVNI_ABOVE 0x0100
#define GVNI_BELOW 0x0200
#define GVNI_TOLEFT 0x0400
#define GVNI_TORIGHT 0x0800
#define GVNI_ALL (GVNI_BELOW | GVNI_TORIGHT)

class CGridCtrl : public CWnd {
    DECLARE_DYNCREATE(CGridCtrl)
public:
    CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CGridCtrl() override;

    // Registers "MFCGridCtrl" for the current module (once per module).
    static BOOL RegisterWindowClass();
    BOOL Create(const RECT& rect, CWnd* parent, UINT nID, DWORD dwStyle = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE);

    // ---- shape ----
    int GetRowCount() const { return static_cast<int>(m_RowData.size()); }
    int GetColumnCount() const { return static_cast<int>(m_arColWidths.size()); }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    BOOL SetRowCount(int nRows = 10);
    BOOL SetColumnCount(int nCols = 10);
    BOOL SetFixedRowCount(int nFixedRows = 1);
    BOOL SetFixedColumnCount(int nFixedCols = 1);

    // Inserts a row before nRow (-1: at the end) with `strHeading` in its
    // first column; answers its index, or -1.
    int InsertRow(LPCTSTR strHeading, int nRow = -1);
    int InsertColumn(LPCTSTR strHeading, UINT nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE, int nColumn = -1);
    BOOL DeleteRow(int nRow);
    BOOL DeleteColumn(int nColumn);
    BOOL DeleteAllItems();
    BOOL DeleteNonFixedRows();

    // ---- cells ----
    BOOL IsValid(int nRow, int nCol) const;
    BOOL IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    CGridCellBase* GetCell(int nRow, int nCol) const;
    // Replaces the cell by a new one of `pRuntimeClass` (a CGridCellBase
    // kind) keeping its values; FALSE for another class or a bad cell.
    BOOL SetCellType(int nRow, int nCol, CRuntimeClass* pRuntimeClass);
    BOOL SetDefaultCellType(CRuntimeClass* pRuntimeClass);

    BOOL SetItem(const GV_ITEM* pItem);
    BOOL GetItem(GV_ITEM* pItem);
    BOOL SetItemText(int nRow, int nCol, LPCTSTR str);
    // printf-style, MSVC conventions (CString::Format).
    BOOL SetItemTextFmt(int nRow, int nCol, LPCTSTR szFmt, ...);
    BOOL SetItemTextFmtID(int nRow, int nCol, UINT nID, ...);
    virtual CString GetItemText(int nRow, int nCol) const;
    BOOL SetItemData(int nRow, int nCol, LPARAM lParam);
    LPARAM GetItemData(int nRow, int nCol) const;
    BOOL SetItemFormat(int nRow, int nCol, UINT nFormat);
    UINT GetItemFormat(int nRow, int nCol) const;
    BOOL SetItemState(int nRow, int nCol, UINT state);
    UINT GetItemState(int nRow, int nCol) const;
    BOOL SetItemBkColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);
    BOOL SetItemFgColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);
    BOOL IsCellEditable(int nRow, int nCol) const;
    BOOL IsCellFixed(int nRow, int nCol) const;

    // ---- sizes ----
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int width);
    int GetRowHeight(int nRow) const;
    BOOL SetRowHeight(int nRow, int height);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    long GetVirtualWidth() const;
    long GetVirtualHeight() const;
    BOOL AutoSizeColumn(int nCol, UINT nAutoSizeStyle = GVS_DEFAULT);
    BOOL AutoSizeRow(int nRow);
    void AutoSizeColumns(UINT nAutoSizeStyle = GVS_DEFAULT);
    void AutoSizeRows();
    void AutoSize(UINT nAutoSizeStyle = GVS_DEFAULT);
    // Shares the client area's free width (height) among the columns
    // (rows); the fixed ones too unless bExpandFixed is FALSE.
    void ExpandColumnsToFit(BOOL bExpandFixed = TRUE);
    void ExpandRowsToFit(BOOL bExpandFixed = TRUE);
    void ExpandToFit(BOOL bExpandFixed = TRUE);
    void SetAutoSizeStyle(UINT nStyle = GVS_BOTH) { m_nAutoSizeColumnStyle = nStyle; }
    UINT GetAutoSizeStyle() const { return m_nAutoSizeColumnStyle; }
    void SetColumnResize(BOOL bResize = TRUE) { m_bAllowColumnResize = bResize; }
    BOOL GetColumnResize() const { return m_bAllowColumnResize; }
    void SetRowResize(BOOL bResize = TRUE) { m_bAllowRowResize = bResize; }
    BOOL GetRowResize() const { return m_bAllowRowResize; }

    // ---- geometry ----
    BOOL GetCellRect(int nRow, int nCol, LPRECT pRect) const;
    BOOL GetCellRect(const CCellID& cell, LPRECT pRect) const { return GetCellRect(cell.row, cell.col, pRect); }
    // The cell under a client point (invalid outside the cells).
    CCellID GetCellFromPt(CPoint point) const;
    CCellID GetTopleftNonFixedCell() const { return CCellID(m_nTopRow, m_nLeftCol); }
    void EnsureVisible(int nRow, int nCol);
    void EnsureVisible(const CCellID& cell) { EnsureVisible(cell.row, cell.col); }
    BOOL IsCellVisible(int nRow, int nCol) const;

    // ---- behaviour and look ----
    void SetEditable(BOOL bEditable = TRUE) { m_bEditable = bEditable; }
    BOOL IsEditable() const { return m_bEditable; }
    void EnableSelection(BOOL bEnable = TRUE);
    BOOL IsSelectable() const { return m_bEnableSelection; }
    void SetListMode(BOOL bEnableListMode = TRUE) { m_bListMode = bEnableListMode; }
    BOOL GetListMode() const { return m_bListMode; }
    void SetSingleRowSelection(BOOL bSing = TRUE) { m_bSingleRowSelection = bSing; }
    void SetGridLines(int nWhichLines = GVL_BOTH) { m_nGridLines = nWhichLines; }
    int GetGridLines() const { return m_nGridLines; }
    void SetGridLineColor(COLORREF clr) { m_crGridLineColour = clr; }
    COLORREF GetGridLineColor() const { return m_crGridLineColour; }
    void SetTextColor(COLORREF clr) { m_crTextColour = clr; }
    COLORREF GetTextColor() const { return m_crTextColour; }
    void SetTextBkColor(COLORREF clr) { m_crTextBkColour = clr; }
    COLORREF GetTextBkColor() const { return m_crTextBkColour; }
    void SetFixedTextColor(COLORREF clr) { m_crFixedTextColour = clr; }
    COLORREF GetFixedTextColor() const { return m_crFixedTextColour; }
    void SetFixedBkColor(COLORREF clr) { m_crFixedBkColour = clr; }
    COLORREF GetFixedBkColor() const { return m_crFixedBkColour; }
    void SetBkColor(COLORREF clr) { m_crWindowColour = clr; }
    COLORREF GetBkColor() const { return m_crWindowColour; }
    // The font cells draw and measure with (the grid's own copy).
    CFont* GetGridFont();

    BOOL GetModified(int nRow = -1, int nCol = -1) const;
    void SetModified(BOOL bModified = TRUE, int nRow = -1, int nCol = -1);

    // ---- focus and selection ----
    CCellID GetFocusCell() const { return m_idCurrentCell; }
    CCellID SetFocusCell(int nRow, int nCol);
    CCellID SetFocusCell(CCellID cell) { return SetFocusCell(cell.row, cell.col); }
    CCellRange GetSelectedRange() const { return m_SelectedRange; }
    void SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, BOOL bForceRepaint = FALSE);
    void SetSelectedRange(const CCellRange& range, BOOL bForceRepaint = FALSE);
    int GetSelectedCount() const { return m_SelectedRange.Count(); }
    BOOL IsCellSelected(int nRow, int nCol) const { return m_SelectedRange.InRange(nRow, nCol); }
    CCellID GetNextItem(CCellID& cell, int nFlags) const;

    // ---- editing ----
    // Opens the cell's editor as a user would (no-op on fixed, read-only
    // or disabled cells, or when the grid is not editable).
    virtual void OnEditCell(int nRow, int nCol, CPoint point, UINT nChar);
    // Called by the editors (through GVN_ENDLABELEDIT) when they end.
    virtual void OnEndEditCell(int nRow, int nCol, CString str);
    // Ends any open editor, which reports as usual.
    void EndEditing();
    BOOL IsEditing() const;
    // The grid's check of an edited text; the text may be rewritten. By
    // default OnValidateCellText.
    virtual BOOL ValidateEdit(int nRow, int nCol, CString& str);
    // The cell's own check by default.
    virtual BOOL OnValidateCellText(int nRow, int nCol, CString& str);
    // After an accepted edit changed the text (before any sort).
    virtual void OnCellChanged(int nRow, int nCol, const CString& str) {}
    // After every edit, with the text the cell holds then.
    virtual void OnCellEditEnd(int nRow, int nCol, const CString& str) {}
    // A right click on a cell (`point` in client coordinates).
    virtual void OnCellContextMenu(int nRow, int nCol, CPoint point) {}

    // ---- sorting ----
    // Orders the non-fixed rows by column nCol; the callback gets two cells
    // (CGridCellBase* as LPARAM) and `data`. Stable; the focus follows its row.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, int nCol, BOOL bAscending, LPARAM data = 0);
    BOOL SortItems(int nCol, BOOL bAscending, LPARAM data = 0);
    BOOL SortTextItems(int nCol, BOOL bAscending, LPARAM data = 0);
    void SetCompareFunction(PFNLVCOMPARE pfnCompare) { m_pfnCompare = pfnCompare; }
    void SetSortColumn(int nCol) { m_nSortColumn = nCol; }
    int GetSortColumn() const { return m_nSortColumn; }
    void SetSortAscending(BOOL bAscending) { m_bAscending = bAscending; }
    BOOL GetSortAscending() const { return m_bAscending; }
    // Keeps the rows sorted after every edit of the sort column; turning
    // it on sorts at once.
    void SetSortOnEdit(BOOL bSort = TRUE);
    BOOL GetSortOnEdit() const { return m_bSortOnEdit; }
    static int CALLBACK pfnCellTextCompare(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    static int CALLBACK pfnCellNumericCompare(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    // ---- drawing and printing ----
    void Refresh();
    BOOL RedrawCell(int nRow, int nCol, CDC* pDC = nullptr);
    BOOL RedrawRow(int row);
    // Draws the visible part of the grid (the window's paint uses a CMemDC).
    virtual void OnDraw(CDC* pDC);
    // A print job: OnBeginPrinting counts the pages of the rows (fixed rows
    // repeat on every page), OnPrint draws the header, the page's rows and
    // the footer into pInfo->m_rectDraw.
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {}
    // Draw into the band above and below the rows; answer the height used.
    virtual int PrintHeader(CDC* pDC, CPrintInfo* pInfo);
    virtual int PrintFooter(CDC* pDC, CPrintInfo* pInfo);
    int GetPrintPageCount() const { return m_nPrintPages; }

protected:
    void PreSubclassWindow() override;

    // Sends a notification (NM_GRIDVIEW) to the owner; its answer.
    LRESULT SendMessageToParent(int nRow, int nCol, int nMessage) const;
    virtual CGridCellBase* CreateCell(int nRow, int nCol);
    virtual void DestroyCell(int nRow, int nCol);

    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnGetDlgCode();
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    // The wheel scrolls three rows a notch (120 units), stopping with the
    // last row shown.
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);
    void OnEndInPlaceEdit(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    using GridRow = std::vector<CGridCellBase*>;

    // Runs `apply` on the cell; FALSE for a cell that does not exist.
    template <class Apply>
    BOOL withCell(int nRow, int nCol, Apply apply) {
        CGridCellBase* cell = GetCell(nRow, nCol);
        if (!cell) return FALSE;
        apply(cell);
        return TRUE;
    }
    void ResetFixedStates();
    void SetupCell(CGridCellBase* cell, int nRow, int nCol);
    void SetFontFrom(HFONT font);
    int DefaultRowHeight() const;
    int DefaultColumnWidth() const;
    // Moves the focus (and selection) as the keyboard does; fixed cells are skipped.
    void MoveFocus(int nRow, int nCol);
    int ColumnLeft(int nCol) const;
    int RowTop(int nRow) const;
    void DrawGrid(CDC* pDC, const CRect& area, int firstRow, int lastRow, int topRow, int leftCol, bool screen);

    std::vector<GridRow> m_RowData;
    std::vector<int> m_arColWidths;
    std::vector<int> m_arRowHeights;
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    CRuntimeClass* m_pRtcDefault;

    CFont m_Font;
    COLORREF m_crWindowColour;
    COLORREF m_crTextColour;
    COLORREF m_crTextBkColour;
    COLORREF m_crFixedTextColour;
    COLORREF m_crFixedBkColour;
    COLORREF m_crGridLineColour;
    int m_nGridLines = GVL_BOTH;
    UINT m_nAutoSizeColumnStyle = GVS_BOTH;

    BOOL m_bEditable = TRUE;
    BOOL m_bEnableSelection = TRUE;
    BOOL m_bListMode = FALSE;
    BOOL m_bSingleRowSelection = FALSE;
    BOOL m_bAllowColumnResize = TRUE;
    BOOL m_bAllowRowResize = TRUE;
    BOOL m_bModified = FALSE;
    // The window is going: editors that end now report to nobody.
    BOOL m_bDestroying = FALSE;

    CCellID m_idCurrentCell;
    CCellRange m_SelectedRange;
    // The first scrollable row and column shown after the fixed ones.
    int m_nTopRow = 0;
    int m_nLeftCol = 0;
    CCellID m_idEditing;
    // The key that ended the last edit, for the owner's notification.
    UINT m_nLastEditKey = 0;
    // The cell pressed by the left button, and whether it had the focus then.
    CCellID m_idClicked;
    BOOL m_bClickedWasFocused = FALSE;

    PFNLVCOMPARE m_pfnCompare = nullptr;
    int m_nSortColumn = -1;
    BOOL m_bAscending = TRUE;
    BOOL m_bSortOnEdit = FALSE;

    int m_nPrintPages = 0;
    // The first non-fixed row of each printed page.
    std::vector<int> m_PrintPageStarts;
};
