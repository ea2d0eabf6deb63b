#include "SDKTablePrint.h"

#include "kvobase.h"

CSDKTablePrint::CSDKTablePrint() = default;

CSDKTablePrint::~CSDKTablePrint() {
    delete m_pPTable;
    m_pPTable = nullptr;
}

int CSDKTablePrint::GetRowHeight(int fontHeight) {
    return fontHeight < 0 ? MulDiv(-fontHeight, 8, 5) : MulDiv(fontHeight, 6, 5);
}

bool CSDKTablePrint::MakeTable(LPCTSTR source, int line) {
    if (m_pPTable) {
        KvoAssertFailed(source, line, L"m_pPTable == 0");
        return false;
    }
    m_pPTable = new CPrintGrid;
    m_nTableFontHeight = m_nFontHeight;
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_LEFT, kTableMargin, 0);
    m_pPTable->AddFormat(m_nFontHeight, CPrintGridFormat::STYLE_ITALIC, m_strFontFace, RGB(0, 0, 0),
                         CPrintGridFormat::ALIGN_CENTER, kTableMargin, 0);
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER, kTableMargin, 1);
    return true;
}

void CSDKTablePrint::AddRow(std::initializer_list<CPrintGridCell> cells, int height) {
    const int row = m_pPTable->GetRowCount();
    const int rowHeight = height > 0 ? height : GetRowHeight(m_nFontHeight);
    for (const CPrintGridCell& cell : cells) m_pPTable->SetCell(row, rowHeight, cell.m_nWidth, cell.m_nFormat, cell.m_strText);
}

void CSDKTablePrint::AddPairs(std::initializer_list<std::pair<CString, CString>> pairs) {
    const int row = m_pPTable->GetRowCount();
    const int height = GetRowHeight(m_nFontHeight);
    for (const auto& [label, value] : pairs) {
        m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, label);
        m_pPTable->SetCell(row, height, -1, FORMAT_TEXT, value);
    }
}

void CSDKTablePrint::AddSpacer() { AddRow({CPrintGridCell(0, FORMAT_TEXT, L"")}, kSpacerHeight); }

SIZE CSDKTablePrint::GetMinSize(CDC*, CPrintInfo*) {
    if (!m_pPTable) return SIZE{0, 0};
    const CSize size = m_pPTable->GetTableSize();
    return SIZE{size.cx, size.cy};
}

void CSDKTablePrint::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    CSDKPrintOEM::BeginPrinting(pDC, pInfo);
    if (!m_pPTable || !pInfo) return;
    if (m_nTableFontHeight != m_nFontHeight) {
        // Made before the station set a font: the text rows and the formats
        // take the font the print settled on for this DC, so the rows are
        // not 0 high.
        const int oldHeight = GetRowHeight(m_nTableFontHeight);
        const int newHeight = GetRowHeight(m_nFontHeight);
        for (int r = 0; r < m_pPTable->GetRowCount(); ++r) {
            CPrintGridRow* row = m_pPTable->GetRowPtr(r);
            if (row->m_nHeight == oldHeight) row->m_nHeight = newHeight;
        }
        for (int f = 0; f < m_pPTable->GetFormatCount(); ++f) m_pPTable->GetFormatPtr(f)->m_nHeight = m_nFontHeight;
        m_nTableFontHeight = m_nFontHeight;
    }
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
    int end = 0;
    const int pages = m_pPTable->CountPages(pDC, pInfo, m_nOffsetX, m_nOffsetY, end);
    if (pages > 0) {
        m_nEndOffset = end;
        SetPageCount(pInfo, pages);
    }
    m_pPTable->SetPageRange(m_nFirstPage, m_nLastPage);
    m_bPrepared = true;
}

void CSDKTablePrint::PrintPage(CDC* pDC, CPrintInfo* pInfo) {
    if (m_pPTable) m_pPTable->Draw(pDC, pInfo, m_nOffsetX, m_nOffsetY);
}

void CSDKTablePrint::EndPrinting(CDC*, CPrintInfo*) {
    delete m_pPTable;
    m_pPTable = nullptr;
}
