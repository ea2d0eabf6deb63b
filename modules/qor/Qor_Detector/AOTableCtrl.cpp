/*
 * Builds, fills and reads back the grid of analog outputs. Init has to run first: it sets the cell
 * types and drop lists that SetData and GetData work on, and both leave everything as it is while
 * the grid is smaller than the table. Row r holds output r - 1, below the heading row, and a
 * choice's position in the drop list is the ratio index the method stores. GetData collects the
 * rows in local arrays and writes the method only at the end.
 */
#include "AOTableCtrl.h"

#include <afxcoll.h>

#include <climits>
#include <cwctype>

#include "GridCellCombo.h"
#include "GridCellNumeric.h"
#include "GridTable.h"
#include "QorMethodValues.h"
#include "qor_pages_ids.h"

namespace {
// An offset cell's decimal integer. A cell without a number (empty, or a
// sign alone) or with one no 32-bit field can hold has no value to store.
bool readOffset(const CString& text, long& offset) {
    const wchar_t* p = text.GetString();
    while (std::iswspace(static_cast<wint_t>(*p))) ++p;
    if (*p == L'+' || *p == L'-') ++p;
    // Checked here so that a cell without digits is refused before the parser sees it. After the
    // one optional sign a digit must follow directly, so "- 5" is refused.
    if (*p < L'0' || *p > L'9') return false;
    return ParseGridCellInteger(text, INT_MIN, INT_MAX, offset);
}
}  // namespace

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
        // The cast is unchecked and relies on SetCellType above having made this cell a combo.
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

bool CAOTableCtrl::GetData(CQorCommonDetectorMethod& method, CString* refusal) {
    if (GetRowCount() < ROWS || GetColumnCount() < COLUMNS) return true;
    LONG ratios[CQorCommonDetectorMethod::ANALOG_OUTPUTS], offsets[CQorCommonDetectorMethod::ANALOG_OUTPUTS];
    for (int r = 1; r < ROWS; ++r) {
        // The default for a row with no choice: SetData shows an index beyond the list as none,
        // and that index must survive a page nobody edited.
        ratios[r - 1] = method.m_nARatio[r - 1];
        auto* ratio = dynamic_cast<CGridCellCombo*>(GetCell(r, RATIO_COLUMN));
        if (ratio && ratio->GetCurSel() >= 0) ratios[r - 1] = ratio->GetCurSel();
        long offset = 0;
        if (!readOffset(GetItemText(r, OFFSET_COLUMN), offset)) {
            CString format;
            format.LoadString(IDS_QOR_CELL_RANGE);
            RefuseGridCell(*this, r, OFFSET_COLUMN, format, L"-2147483648", L"2147483647", refusal);
            return false;
        }
        offsets[r - 1] = static_cast<LONG>(offset);
    }
    // Nothing is stored before every row has been read.
    for (int i = 0; i < CQorCommonDetectorMethod::ANALOG_OUTPUTS; ++i) {
        method.m_nARatio[i] = ratios[i];
        method.m_nAOffset[i] = offsets[i];
    }
    return true;
}
