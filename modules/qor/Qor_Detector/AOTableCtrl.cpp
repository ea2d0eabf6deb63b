#include "AOTableCtrl.h"

#include <afxcoll.h>

#include <climits>

#include "GridCellCombo.h"
#include "GridCellNumeric.h"
#include "GridTable.h"
#include "QorMethodValues.h"
#include "qor_pages_ids.h"

CAOTableCtrl::~CAOTableCtrl() = default;

void CAOTableCtrl::Init() {
    StartGridTable(*this, ROWS, COLUMNS, 1, 1);
    CString heading;
    heading.LoadString(IDS_QOR_HEAD_RATIO);
    SetItemText(0, RATIO_COLUMN, heading);
    heading.LoadString(IDS_QOR_HEAD_OFFSET);
    SetItemText(0, OFFSET_COLUMN, heading);
    CStringArray ratios;
    for (int i = 0; g_szQorRatioTexts[i]; ++i) ratios.Add(g_szQorRatioTexts[i]);
    for (int r = 1; r < ROWS; ++r) {
        SetItemTextFmt(r, 0, L"%c", static_cast<wchar_t>(L'A' + r - 1));
        SetCellType(r, RATIO_COLUMN, RUNTIME_CLASS(CGridCellCombo));
        SetCellType(r, OFFSET_COLUMN, RUNTIME_CLASS(CGridCellNumeric));
        static_cast<CGridCellCombo*>(GetCell(r, RATIO_COLUMN))->SetOptions(ratios);
    }
    SizeGridColumnsToHeadings(*this);
    AutoSizeRows();
}

void CAOTableCtrl::SetData(const CQorCommonDetectorMethod& method) {
    if (GetRowCount() < ROWS || GetColumnCount() < COLUMNS) return;
    for (int r = 1; r < ROWS; ++r) {
        auto* ratio = dynamic_cast<CGridCellCombo*>(GetCell(r, RATIO_COLUMN));
        if (ratio && !ratio->SetCurSel(static_cast<int>(method.m_nARatio[r - 1]))) ratio->SetCurSel(-1);
        SetItemTextFmt(r, OFFSET_COLUMN, L"%d", static_cast<int>(method.m_nAOffset[r - 1]));
    }
    Refresh();
}

void CAOTableCtrl::GetData(CQorCommonDetectorMethod& method) {
    if (GetRowCount() < ROWS || GetColumnCount() < COLUMNS) return;
    for (int r = 1; r < ROWS; ++r) {
        auto* ratio = dynamic_cast<CGridCellCombo*>(GetCell(r, RATIO_COLUMN));
        if (ratio && ratio->GetCurSel() >= 0) method.m_nARatio[r - 1] = ratio->GetCurSel();
        long offset = 0;
        if (ParseGridCellInteger(GetItemText(r, OFFSET_COLUMN), INT_MIN, INT_MAX, offset))
            method.m_nAOffset[r - 1] = static_cast<LONG>(offset);
    }
}
