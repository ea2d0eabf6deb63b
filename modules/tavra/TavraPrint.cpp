#include "TavraPrint.h"

#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "kvobase.h"
#include "module_strings.h"
#include "print_ids.h"

namespace {
constexpr int kTitleKey = 10000;
constexpr int kLabelWidth = 120;
}  // namespace

CTavraPrint::CTavraPrint() = default;

CTavraPrint::~CTavraPrint() {
    delete m_pPTable;
    m_pPTable = nullptr;
}

int CTavraPrint::GetRowHeight(int fontHeight) {
    return fontHeight < 0 ? MulDiv(-fontHeight, 8, 5) : MulDiv(fontHeight, 6, 5);
}

CString CTavraPrint::Text(UINT id) { return LoadModuleString(id); }

void CTavraPrint::GetTitle(CString& title) {
    title.Empty();
    CString text;
    if (GetPrintText(kTitleKey, text) && !text.IsEmpty()) title = text;
    if (title.IsEmpty()) title = Text(IDS_TAVRA_MODEL_NAME);
}

CTavraRWConfig* CTavraPrint::GetTavraRWConfig() const { return dynamic_cast<CTavraRWConfig*>(GetRWConfig()); }

CTavraROConfig* CTavraPrint::GetTavraROConfig() const { return dynamic_cast<CTavraROConfig*>(GetROConfig()); }

CTavraCommonDetectorMethod* CTavraPrint::GetPrintCommon() const {
    CBasePoolMethod* method = GetPrintSource();
    return method ? dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon()) : nullptr;
}

CString CTavraPrint::MakeTitleLine(const CString& channelName) {
    CString title;
    GetTitle(title);
    CTavraROConfig* ro = GetTavraROConfig();
    const CString serial = ro ? ro->GetSerialNumber() : CString();
    CString line;
    line.Format(Text(IDS_TAVRA_PRN_TITLE), title, channelName, serial);
    return line;
}

void CTavraPrint::AddRow(std::initializer_list<CPrintGridCell> cells, int height) {
    const int row = m_pPTable->GetRowCount();
    const int rowHeight = height > 0 ? height : GetRowHeight(m_nFontHeight);
    for (const CPrintGridCell& cell : cells) m_pPTable->SetCell(row, rowHeight, cell.m_nWidth, cell.m_nFormat, cell.m_strText);
}

void CTavraPrint::AddPairs(std::initializer_list<std::pair<CString, CString>> pairs) {
    const int row = m_pPTable->GetRowCount();
    const int height = GetRowHeight(m_nFontHeight);
    for (const auto& [label, value] : pairs) {
        m_pPTable->SetCell(row, height, kLabelWidth, FORMAT_TEXT, label);
        m_pPTable->SetCell(row, height, -1, FORMAT_TEXT, value);
    }
}

void CTavraPrint::AddSpacer() { AddRow({CPrintGridCell(0, FORMAT_TEXT, L"")}, kSpacerHeight); }

bool CTavraPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKPrintOEM::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    const Checks checks = GetChecks();
    CSubDeviceRWConfig* channel = GetSubDeviceRWConfig();
    if (!channel) {
        KvoAssertFailed(checks.source, checks.lineChannel, L"pSC");
        return false;
    }
    if (!GetTavraRWConfig()) {
        KvoAssertFailed(checks.source, checks.lineConfig, L"pRW");
        return false;
    }
    if (!GetPrintSource()) return false;
    CTavraCommonDetectorMethod* common = GetPrintCommon();
    if (!common) {
        KvoAssertFailed(checks.source, checks.lineCommon, L"pC");
        return false;
    }
    if (m_pPTable) {
        KvoAssertFailed(checks.source, checks.lineTable, L"m_pPTable == 0");
        return false;
    }
    m_pPTable = new CPrintGrid;
    m_nTableFontHeight = m_nFontHeight;
    const CString titleLine = MakeTitleLine(channel->m_strName);
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_LEFT, kTableMargin, 0);
    m_pPTable->AddFormat(m_nFontHeight, CPrintGridFormat::STYLE_ITALIC, m_strFontFace, RGB(0, 0, 0),
                         CPrintGridFormat::ALIGN_CENTER, kTableMargin, 0);
    m_pPTable->AddFormat(m_nFontHeight, 0, m_strFontFace, RGB(0, 0, 0), CPrintGridFormat::ALIGN_CENTER, kTableMargin, 1);
    AddRow({CPrintGridCell(-1, FORMAT_TITLE, titleLine)});
    AddSpacer();
    FillTable(*common);
    return true;
}

SIZE CTavraPrint::GetMinSize(CDC*, CPrintInfo*) {
    if (!m_pPTable) return SIZE{0, 0};
    const CSize size = m_pPTable->GetTableSize();
    return SIZE{size.cx, size.cy};
}

void CTavraPrint::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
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

void CTavraPrint::PrintPage(CDC* pDC, CPrintInfo* pInfo) {
    if (m_pPTable) m_pPTable->Draw(pDC, pInfo, m_nOffsetX, m_nOffsetY);
}

void CTavraPrint::EndPrinting(CDC*, CPrintInfo*) {
    delete m_pPTable;
    m_pPTable = nullptr;
}
