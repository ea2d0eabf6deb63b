// The print table: a list of text formats and rows of text cells that a
// module print lays out over printed pages. Rows are never split over two
// pages; proportional cells share the free width of their row; each page
// draws only its own rows. Lengths are logical units of the DC printed on.
//
// A module print builds the table when printing is prepared (formats
// first, then rows through SetCell), sets the table width to the drawing
// rectangle's and counts the pages when printing begins, draws each page
// with Draw, and frees the table when printing ends.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include "PrintGridFormat.h"
#include "PrintGridRow.h"
#include "kvo/mfc/print_info.h"

class CPrintGrid {
public:
    CPrintGrid();
    ~CPrintGrid();
    CPrintGrid(const CPrintGrid&) = delete;
    CPrintGrid& operator=(const CPrintGrid&) = delete;

    // Appends a format; the first has index 0. Always true.
    bool AddFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin, int border);
#if !KVO_PRINT_VARIANT_QOR
    bool AddFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin, int border,
                   UINT wrap);
#endif
    // A copy of format `index`; false when there is none.
    bool GetFormat(int index, CPrintGridFormat& format) const;
    // The list position of format `index`; null when there is none.
    POSITION GetFormatNode(int index) const;
    // Format `index` in place (to change it after the table was built);
    // null when there is none.
    CPrintGridFormat* GetFormatPtr(int index);
    int GetFormatCount() const { return static_cast<int>(m_Formats.GetCount()); }

    // Appends a cell to row `row` when that row exists (the height is then
    // the row's own); otherwise appends a new row of `height` holding this
    // cell at the end of the table, whatever `row` said. Always true.
    bool SetCell(int row, int height, int width, int format, LPCTSTR text);
    bool SetCell(int row, int height, int width, int format, UINT stringId);

    int GetRowCount() const { return static_cast<int>(m_Rows.GetSize()); }
    const CPrintGridRow* GetRow(int row) const;
    CPrintGridRow* GetRowPtr(int row);

    // The widest text of `column` over `count` rows from `first` (to the end
    // of the table when the range runs past it or `count` is negative): its
    // extent in its format plus both margins and 2. 0 when no row of the
    // range has a measurable cell there or `first` is outside the table.
    int CalcColumnWidth(CDC* pDC, int column, int first, int count) const;
    // Sets the width of `column` in every row of the range (rows without
    // such a cell are skipped). False when `first` is outside the table.
    bool SetColumnWidth(int column, int first, int count, int width);

    int GetMaxRowHeight() const;
    // The table width and the tallest row.
    CSize GetTableSize() const;

    void SetTableWidth(int width) { m_nWidth = width; }
    int GetTableWidth() const { return m_nWidth; }
    // The inset of the table at its left and right.
    void SetMargin(int margin) { m_nMargin = margin; }
    int GetMargin() const { return m_nMargin; }

    // Lays the rows out on pages of the drawing rectangle's height, the first
    // page starting `yOffset` down. Sets the print dialog's maximum page to
    // the page count and answers it; `endOffset` gets where the table ends on
    // its last page. 0 pages (nothing set) without a DC or print information.
    int CountPages(CDC* pDC, CPrintInfo* pInfo, int xOffset, int yOffset, int& endOffset) const;
    void SetPageRange(int firstPage, int lastPage);
    int GetFirstPage() const { return m_nFirstPage; }
    int GetLastPage() const { return m_nLastPage; }
    // The page (counted from 0) each row falls on, by the same layout.
    int GetRowPage(int row, int pageHeight, int yOffset) const;

    // Draws the rows of the print information's current page. Nothing
    // without a DC, print information or formats, or for a page outside the
    // table's range.
    void Draw(CDC* pDC, CPrintInfo* pInfo, int xOffset, int yOffset) const;

private:
    int m_nWidth = 100;
    int m_nMargin = 0;
    CList<CPrintGridFormat, const CPrintGridFormat&> m_Formats;
    CArray<CPrintGridRow, const CPrintGridRow&> m_Rows;
    int m_nFirstPage = 0;
    int m_nLastPage = 0;
};
