/*
 * Shows one spectral parameter block as a grid with a heading row and one editable row, and reads
 * the edits back. Init has to build the cells first: on a smaller grid SetData does nothing and
 * GetData reports success with the block untouched. In both directions numberField ties columns 0
 * to 4 to the block's number fields, while column 5 is a check cell for the reference flag.
 */
#include "SPTableCtrl.h"

#include "GridCellCheck.h"
#include "GridCellNumeric.h"
#include "TavraPageTools.h"
#include "TavraTexts.h"
#include "pages_ids.h"

namespace {
constexpr int kColumns = 6;
constexpr int kCheckColumn = 5;
constexpr UINT kHeadings[kColumns] = {IDS_TAVRA_HEAD_START_WL,     IDS_TAVRA_HEAD_STOP_WL,
                                      IDS_TAVRA_HEAD_SAMPLE_BW,    IDS_TAVRA_HEAD_REFERENCE_WL,
                                      IDS_TAVRA_HEAD_REFERENCE_BW, IDS_TAVRA_HEAD_REFERENCE_USE};

// Returns the field's address so that one mapping serves reading and writing. Any column other
// than 0 to 3 lands on wRefBW, so callers must stay below kCheckColumn.
WORD* numberField(TAVRA_SPECTRUM_PARS& block, int column) {
    switch (column) {
        case 0: return &block.wStartWL;
        case 1: return &block.wStopWL;
        case 2: return &block.wSampleBW;
        case 3: return &block.wRefWL;
        default: return &block.wRefBW;
    }
}
}  // namespace

CSPTableCtrl::~CSPTableCtrl() = default;

void CSPTableCtrl::Init() {
    EnableSelection(FALSE);
    StartGridTable(*this, 2, kColumns, 1, 0);
    for (int c = 0; c < kColumns; ++c) SetItemText(0, c, LoadModuleString(kHeadings[c]));
    AutoSizeColumns(GVS_HEADER);
    for (int c = 0; c < kColumns; ++c)
        if (GetColumnWidth(c) > 0) SetColumnWidth(c, GetColumnWidth(c) + 10);
    for (int c = 0; c < kCheckColumn; ++c) SetCellType(1, c, RUNTIME_CLASS(CGridCellNumericUInt));
    SetCellType(1, kCheckColumn, RUNTIME_CLASS(CGridCellCheck));
    SetColumnResize(FALSE);
    SetRowResize(FALSE);
    if (GetSafeHwnd()) ExpandToFit(FALSE);
}

void CSPTableCtrl::SetData(const TAVRA_SPECTRUM_PARS& block) {
    if (GetRowCount() < 2 || GetColumnCount() < kColumns) return;
    // A copy, because numberField takes a block it may change.
    TAVRA_SPECTRUM_PARS shown = block;
    for (int c = 0; c < kCheckColumn; ++c) SetItemTextFmt(1, c, L"%u", static_cast<UINT>(*numberField(shown, c)));
    if (auto* check = dynamic_cast<CGridCellCheck*>(GetCell(1, kCheckColumn))) check->SetCheck(block.dwRefUse != 0);
    Refresh();
}

bool CSPTableCtrl::GetData(TAVRA_SPECTRUM_PARS& block, CString* refusal) {
    if (GetRowCount() < 2 || GetColumnCount() < kColumns) return true;
    TAVRA_SPECTRUM_PARS read = block;
    for (int c = 0; c < kCheckColumn; ++c) {
        long value = 0;
        // The limits are those of a WORD, so the cast that stores the value cannot cut it: 65535
        // is taken, 65536 is refused.
        if (!ParseGridCellInteger(GetItemText(1, c), 0, 0xFFFF, value)) {
            RefuseTavraCell(*this, 1, c, L"0", L"65535", refusal);
            return false;
        }
        *numberField(read, c) = static_cast<WORD>(value);
    }
    if (auto* check = dynamic_cast<CGridCellCheck*>(GetCell(1, kCheckColumn))) read.dwRefUse = check->GetCheck() ? 1 : 0;
    block = read;
    return true;
}
