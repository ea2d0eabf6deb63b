#include "SDKTablePrint.h"

#include <algorithm>

#include "kvobase.h"

template <class B>
CSDKTablePrintT<B>::CSDKTablePrintT() = default;

template <class B>
CSDKTablePrintT<B>::~CSDKTablePrintT() {
    delete m_pPTable;
    m_pPTable = nullptr;
}

template <class B>
int CSDKTablePrintT<B>::GetRowHeight(int fontHeight) {
    return fontHeight < 0 ? MulDiv(-fontHeight, 8, 5) : MulDiv(fontHeight, 6, 5);
}

template <class B>
bool CSDKTablePrintT<B>::MakeTable(LPCTSTR source, int line) {
    if (m_pPTable) {
        KvoAssertFailed(source, line, L"m_pPTable == 0");
        return false;
    }
    m_pPTable = new CPrintGrid;
    m_LabelCells.clear();
    const int height = this->m_nFontHeight;
    const CString& face = this->m_strFontFace;
    m_nTableFontHeight = height;
    m_pPTable->AddFormat(height, 0, face, RGB(0, 0, 0), CPrintGridFormat::ALIGN_LEFT, kTableMargin, 0);
    m_pPTable->AddFormat(height, CPrintGridFormat::STYLE_ITALIC, face, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER,
                         kTableMargin, 0);
    m_pPTable->AddFormat(height, 0, face, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER, kTableMargin, 1);
    return true;
}

template <class B>
void CSDKTablePrintT<B>::AddRow(std::initializer_list<CPrintGridCell> cells, int height) {
    const int row = m_pPTable->GetRowCount();
    const int rowHeight = height > 0 ? height : GetRowHeight(this->m_nFontHeight);
    for (const CPrintGridCell& cell : cells)
        m_pPTable->SetCell(row, rowHeight, cell.m_nWidth, cell.m_nFormat, cell.m_strText);
}

template <class B>
void CSDKTablePrintT<B>::AddPairs(std::initializer_list<std::pair<CString, CString>> pairs) {
    const int row = m_pPTable->GetRowCount();
    const int height = GetRowHeight(this->m_nFontHeight);
    for (const auto& [label, value] : pairs) {
        m_LabelCells.emplace_back(row, row < m_pPTable->GetRowCount() ? m_pPTable->GetRow(row)->GetCellCount() : 0);
        m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, label);
        m_pPTable->SetCell(row, height, -1, FORMAT_TEXT, value);
    }
}

template <class B>
void CSDKTablePrintT<B>::AddSpacer() { AddRow({CPrintGridCell(0, FORMAT_TEXT, L"")}, kSpacerHeight); }

template <class B>
SIZE CSDKTablePrintT<B>::GetMinSize(CDC* pDC, CPrintInfo*) {
    if (!m_pPTable) return SIZE{0, 0};
    SettleFont(pDC);
    const CSize size = m_pPTable->GetTableSize();
    return SIZE{size.cx, size.cy};
}

template <class B>
void CSDKTablePrintT<B>::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    B::BeginPrinting(pDC, pInfo);
    if (!m_pPTable || !pInfo) return;
    SettleFont(pDC);
    if (pInfo->m_rectDraw.IsRectEmpty() && pDC && pDC->m_hDC) {
        // Hosts that set the drawing rectangle only for each page (as the
        // framework's own print loop does) begin with none: the table is laid
        // out on the DC's printable page, or every row would count a page.
        CRect page(0, 0, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
        pDC->DPtoLP(&page);
        pInfo->m_rectDraw = page;
    }
    m_pPTable->SetTableWidth(pInfo->m_rectDraw.right - pInfo->m_rectDraw.left);
    m_pPTable->SetMargin(kTableMargin);
    FitFramedColumns(pDC);
    int end = 0;
    const int pages = m_pPTable->CountPages(pDC, pInfo, this->m_nOffsetX, this->m_nOffsetY, end);
    if (pages > 0) {
        this->m_nEndOffset = end;
        this->SetPageCount(pInfo, pages);
    }
    m_pPTable->SetPageRange(this->m_nFirstPage, this->m_nLastPage);
    this->m_bPrepared = true;
}

template <class B>
void CSDKTablePrintT<B>::SettleFont(CDC* pDC) {
    // The station may ask for the size before printing begins: the font is
    // settled here as printing would settle it.
    if (!this->m_bFontSet || this->m_nFontHeight == 0) this->MakeDefaultFont(pDC);
    if (m_nTableFontHeight != this->m_nFontHeight) {
        // Made before the station set a font: the text rows and the formats
        // take the font the print settled on for this DC, so the rows are
        // not 0 high.
        const int oldHeight = GetRowHeight(m_nTableFontHeight);
        const int newHeight = GetRowHeight(this->m_nFontHeight);
        for (int r = 0; r < m_pPTable->GetRowCount(); ++r) {
            CPrintGridRow* row = m_pPTable->GetRowPtr(r);
            if (row->m_nHeight == oldHeight) row->m_nHeight = newHeight;
        }
        for (int f = 0; f < m_pPTable->GetFormatCount(); ++f)
            m_pPTable->GetFormatPtr(f)->m_nHeight = this->m_nFontHeight;
        m_nTableFontHeight = this->m_nFontHeight;
    }
    FitLabels(pDC);
}

template <class B>
void CSDKTablePrintT<B>::FitLabels(CDC* pDC) {
    if (!pDC || !pDC->m_hDC) return;
    int widest = kLabelWidth;
    for (const auto& [row, cell] : m_LabelCells) widest = std::max(widest, m_pPTable->CalcColumnWidth(pDC, cell, row, 1));
    // One width for every label keeps the value columns aligned.
    for (const auto& [row, cell] : m_LabelCells)
        if (CPrintGridRow* r = m_pPTable->GetRowPtr(row))
            if (CPrintGridCell* c = r->GetCellPtr(cell)) c->m_nWidth = widest;
}

template <class B>
bool CSDKTablePrintT<B>::HasFramedCell(int row) const {
    const CPrintGridRow* r = m_pPTable->GetRow(row);
    for (int c = 0; r && c < r->GetCellCount(); ++c)
        if (r->m_Cells[c].m_nFormat == FORMAT_FRAMED) return true;
    return false;
}

template <class B>
void CSDKTablePrintT<B>::FitFramedColumns(CDC* pDC) {
    if (!pDC || !pDC->m_hDC) return;
    const int available = m_pPTable->GetTableWidth() - 2 * m_pPTable->GetMargin();
    const int rows = m_pPTable->GetRowCount();
    for (int first = 0; first < rows;) {
        int end = first;
        while (end < rows && HasFramedCell(end)) ++end;
        if (end > first) FitFramedBlock(pDC, first, end, available);
        first = end + 1;
    }
}

template <class B>
void CSDKTablePrintT<B>::FitFramedBlock(CDC* pDC, int first, int end, int available) {
    int columns = 0;
    for (int r = first; r < end; ++r) columns = std::max(columns, m_pPTable->GetRow(r)->GetCellCount());
    // A column is fitted when all its cells are fixed and framed; shares
    // take what is left, so the table keeps its width.
    std::vector<int> widths(columns, -1);
    for (int c = 0; c < columns; ++c) {
        int width = 0;
        for (int r = first; r < end && width >= 0; ++r) {
            const CPrintGridCell* cell = m_pPTable->GetRow(r)->GetCellPtr(c);
            if (!cell) continue;
            width = cell->m_nWidth >= 0 && cell->m_nFormat == FORMAT_FRAMED ? std::max(width, cell->m_nWidth) : -1;
        }
        if (width >= 0) widths[c] = std::max(width, m_pPTable->CalcColumnWidth(pDC, c, first, end - first));
    }
    for (int r = first; r < end; ++r) {
        const CPrintGridRow* row = m_pPTable->GetRow(r);
        int fixed = 0;
        for (int c = 0; c < row->GetCellCount(); ++c) {
            const int width = widths[c] >= 0 ? widths[c] : row->m_Cells[c].m_nWidth;
            fixed += std::max(width, 0);
        }
        // Wider than the page: the kind's widths stay (cut headings rather
        // than a table that runs off the paper).
        if (fixed > available) return;
    }
    for (int c = 0; c < columns; ++c)
        if (widths[c] >= 0)
            m_pPTable->SetColumnWidth(c, first, end - first, widths[c]);
}

template <class B>
void CSDKTablePrintT<B>::PrintPage(CDC* pDC, CPrintInfo* pInfo) {
    if (m_pPTable) m_pPTable->Draw(pDC, pInfo, this->m_nOffsetX, this->m_nOffsetY);
}

template <class B>
void CSDKTablePrintT<B>::EndPrinting(CDC*, CPrintInfo*) {
    delete m_pPTable;
    m_pPTable = nullptr;
    m_LabelCells.clear();
}

template class CSDKTablePrintT<CSDKPrintOEM>;
template class CSDKTablePrintT<CLCPrintOEM>;
