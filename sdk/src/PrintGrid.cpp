/*
 * Holds a table of text rows with shared cell formats, splits it into pages and draws one page at
 * a time. Cells refer to formats by index, in the order the formats were added. Counting pages,
 * finding a row's page and drawing all run the same layout routine, so they agree as long as they
 * are given the same page height and offset. The table width, margin and page range have to be set
 * before drawing, as they decide the column widths and which page is shown.
 */
#include "PrintGrid.h"

#include <algorithm>

namespace {

// Where each row goes: rows fill a page from `yOffset` (first page) or 0
// (later pages) down; a row that would cross the page's end starts the
// next page, unless it is the first thing on its page (a row taller than a
// page stands alone and runs over rather than leave an empty page behind).
// `place(row, page, top)` gets the page counted from 0 and the row's top
// below the page's top. Answers the number of pages; `end` the used height
// of the last page.
template <class Rows, class Place>
int LayOut(const Rows& rows, int pageHeight, int yOffset, int& end, Place place) {
    int page = 0;
    int used = yOffset;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        const int height = rows[i].m_nHeight;
        // With a page height of 100, no offset and rows of 60 and 50, the first row sits at 0 on
        // page 0; 50 + 60 exceeds 100, so the second starts page 1 at 0, giving 2 pages and an
        // `end` of 50.
        if (used > 0 && height + used > pageHeight) {
            ++page;
            used = 0;
        }
        // A false answer stops before the row's height is added, so `end` describes the last page
        // only when every row was placed.
        if (!place(static_cast<int>(i), page, used)) break;
        used += height;
    }
    end = used;
    return page + 1;
}

}  // namespace

CPrintGrid::CPrintGrid() : m_Formats(10) {}

CPrintGrid::~CPrintGrid() {
    m_Rows.RemoveAll();
    m_Formats.RemoveAll();
}

bool CPrintGrid::AddFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin,
                           int border) {
    m_Formats.AddTail(CPrintGridFormat(height, style, face, color, alignment, margin, border));
    return true;
}

#if !KVO_PRINT_VARIANT_QOR
bool CPrintGrid::AddFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin,
                           int border, UINT wrap) {
    m_Formats.AddTail(CPrintGridFormat(height, style, face, color, alignment, margin, border, wrap));
    return true;
}
#endif

POSITION CPrintGrid::GetFormatNode(int index) const {
    if (index < 0) return nullptr;
    POSITION pos = m_Formats.GetHeadPosition();
    for (int i = 0; pos && i < index; ++i) m_Formats.GetNext(pos);
    return pos;
}

CPrintGridFormat* CPrintGrid::GetFormatPtr(int index) {
    POSITION pos = GetFormatNode(index);
    return pos ? &m_Formats.GetAt(pos) : nullptr;
}

bool CPrintGrid::GetFormat(int index, CPrintGridFormat& format) const {
    POSITION pos = GetFormatNode(index);
    if (!pos) return false;
    format = m_Formats.GetAt(pos);
    return true;
}

// A row number outside the table appends a new row instead of failing, and `height` counts only
// then: an existing row keeps its own. Cells are added at the row's right end, so they must be set
// from left to right.
bool CPrintGrid::SetCell(int row, int height, int width, int format, LPCTSTR text) {
    if (row >= 0 && row < GetRowCount()) {
        m_Rows.ElementAt(row).AddTextCell(width, format, text);
    } else {
        CPrintGridRow added(height);
        added.AddTextCell(width, format, text);
        m_Rows.Add(added);
    }
    return true;
}

bool CPrintGrid::SetCell(int row, int height, int width, int format, UINT stringId) {
    CString text;
    if (stringId != 0) text.LoadString(stringId);
    return SetCell(row, height, width, format, static_cast<LPCTSTR>(text));
}

const CPrintGridRow* CPrintGrid::GetRow(int row) const {
    return row >= 0 && row < GetRowCount() ? &m_Rows.GetAt(row) : nullptr;
}

CPrintGridRow* CPrintGrid::GetRowPtr(int row) {
    return row >= 0 && row < GetRowCount() ? &m_Rows.ElementAt(row) : nullptr;
}

int CPrintGrid::CalcColumnWidth(CDC* pDC, int column, int first, int count) const {
    const int rows = GetRowCount();
    if (first < 0 || first > rows) return 0;
    int end = first + count;
    if (end < 0 || end > rows) end = rows;
    int widest = 0;
    for (int r = first; r < end; ++r) {
        const CPrintGridCell* cell = m_Rows[r].GetCellPtr(column);
        if (!cell) continue;
        CPrintGridFormat format;
        if (!GetFormat(cell->m_nFormat, format)) continue;
        CSize size;
        if (!format.GetTextExtent(pDC, cell->m_strText, size)) continue;
        // The margin counts on both sides, plus 2 units: a text 50 wide with a margin of 5 needs
        // 50 + 10 + 2 = 62.
        widest = std::max(widest, static_cast<int>(size.cx) + 2 * format.m_nMargin + 2);
    }
    return widest;
}

bool CPrintGrid::SetColumnWidth(int column, int first, int count, int width) {
    const int rows = GetRowCount();
    if (first < 0 || first > rows) return false;
    int end = first + count;
    // A negative count means all rows from `first` on.
    if (count < 0 || end > rows) end = rows;
    for (int r = first; r < end; ++r)
        if (CPrintGridCell* cell = m_Rows.ElementAt(r).GetCellPtr(column)) cell->m_nWidth = width;
    return true;
}

int CPrintGrid::GetMaxRowHeight() const {
    int tallest = 0;
    for (INT_PTR r = 0; r < m_Rows.GetSize(); ++r) tallest = std::max(tallest, m_Rows[r].m_nHeight);
    return tallest;
}

CSize CPrintGrid::GetTableSize() const { return CSize(m_nWidth, GetMaxRowHeight()); }

int CPrintGrid::CountPages(CDC* pDC, CPrintInfo* pInfo, int, int yOffset, int& endOffset) const {
    if (!pDC || !pInfo) return 0;
    const int pageHeight = pInfo->m_rectDraw.bottom - pInfo->m_rectDraw.top;
    const int pages = LayOut(m_Rows, pageHeight, yOffset, endOffset, [](int, int, int) { return true; });
    if (pInfo->m_pPD) pInfo->SetMaxPage(static_cast<UINT>(pages));
    return pages;
}

void CPrintGrid::SetPageRange(int firstPage, int lastPage) {
    m_nFirstPage = firstPage;
    m_nLastPage = lastPage;
}

// Lays out the rows until the wanted one is reached and returns its page counted from 0, or -1 for
// a row not in the table.
int CPrintGrid::GetRowPage(int row, int pageHeight, int yOffset) const {
    int found = -1;
    int end = 0;
    LayOut(m_Rows, pageHeight, yOffset, end, [&](int r, int page, int) {
        if (r == row) found = page;
        return r < row;
    });
    return found;
}

void CPrintGrid::Draw(CDC* pDC, CPrintInfo* pInfo, int xOffset, int yOffset) const {
    if (!pDC || !pInfo || m_Formats.IsEmpty()) return;
    const int current = static_cast<int>(pInfo->m_nCurPage);
    if (current < m_nFirstPage || current > m_nLastPage) return;

    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&black);
    CGdiObject* oldBrush = pDC->SelectStockObject(HOLLOW_BRUSH);

    const CRect& rect = pInfo->m_rectDraw;
    const int available = m_nWidth - 2 * m_nMargin;
    // Printed pages start at `m_nFirstPage`, layout pages at 0: with a first page of 3, current
    // page 5 shows layout page 2.
    const int wanted = current - m_nFirstPage;
    int end = 0;
    LayOut(m_Rows, rect.Height(), yOffset, end, [&](int r, int page, int top) {
        // Page numbers never fall from row to row, so the first row past the wanted page ends the
        // walk; earlier rows must still be passed through to place the later ones.
        if (page > wanted) return false;
        if (page < wanted) return true;
        const CPrintGridRow& row = m_Rows[r];
        const int y = rect.top + top;
        int x = rect.left + xOffset + m_nMargin;
        for (int c = 0; c < row.GetCellCount(); ++c) {
            const CPrintGridCell& cell = row.m_Cells[c];
            const int width = row.GetColumnWidth(c, available);
            CPrintGridFormat format;
            GetFormat(cell.m_nFormat, format);  // an unknown index draws in the default format
            format.DrawCell(pDC, x, y, x + width, y + row.m_nHeight, cell.m_strText);
            x += width;
        }
        return true;
    });

    if (oldBrush) pDC->SelectObject(oldBrush);
    // The pen must leave the DC before `black` is destroyed at the end of the function, as GDI
    // does not delete a pen that is still selected.
    pDC->SelectObject(oldPen);
}
