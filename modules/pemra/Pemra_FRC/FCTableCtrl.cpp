/*
 * Shows fraction rows in an editable grid and reads them back. SetupGrid must run first, as it
 * creates the columns; Fill then writes the rows and appends the empty one, and ReadBack leaves
 * that one out. During editing, OnValidateCellText normalises the typed text and OnCellEditEnd
 * adds, deletes or updates rows. Both rely on the layout that header row 0 comes first and the
 * last row is the empty one, so code that changes the row count must keep it.
 */
#include "FCTableCtrl.h"

#include <cwchar>

#include "GridCellCombo.h"
#include "GridCellNumeric.h"
#include "PemraTexts.h"
#include "kvobase.h"
#include "pemra_print_ids.h"

namespace {

constexpr UINT kFCRightFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kFCLeftFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kFCHeadFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kFCBrokenHeadFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK;

struct FCColumnKind {
    CRuntimeClass* kind;
    UINT format;
};

// Indexed by the column enum, so the entries must stay in its order. The number column has no kind
// because SetupRow starts at NAME_COLUMN and never asks for it. `col` is not checked.
const FCColumnKind& FCColumn(int col) {
    static const FCColumnKind kinds[CFCTableCtrl::COLUMNS] = {
        {nullptr, kFCRightFormat},
        {RUNTIME_CLASS(CGridCell), kFCLeftFormat},
        {RUNTIME_CLASS(CGridCellNumericUDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericUDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericUDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellCombo), kFCLeftFormat},
        {RUNTIME_CLASS(CGridCellCombo), kFCLeftFormat},
        {RUNTIME_CLASS(CGridCellNumericDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericDbl), kFCRightFormat},
        {RUNTIME_CLASS(CGridCellNumericUInt), kFCRightFormat},
    };
    return kinds[col];
}

// The two ranges leave out the signal and condition columns between them, which hold selections,
// not numbers.
bool FCIsRealColumn(int col) {
    return (col >= CFCTableCtrl::START_TIME_COLUMN && col <= CFCTableCtrl::VOLUME_COLUMN) ||
           (col >= CFCTableCtrl::START_LEVEL_COLUMN && col <= CFCTableCtrl::STOP_SLOPE_COLUMN);
}

// An unparsable text reads 0.
double FCDecimal(const CString& text) { return std::wcstod(text.GetString(), nullptr); }
// Parsing stops at the first character that does not fit, so "12.7" reads 12.
int FCInteger(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

CString FCFormatted(LPCTSTR format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

void CFCTableCtrl::SetSignalNames(const CStringArray& names) { m_SignalNames.Copy(names); }

void CFCTableCtrl::SetConditionNames(const CStringArray& names) { m_ConditionNames.Copy(names); }

void CFCTableCtrl::SetupGrid() {
    SetRowCount(0);
    SetColumnCount(COLUMNS);
    SetFixedRowCount(1);
    SetFixedColumnCount(1);
    SetRowCount(1);
    SetRowHeight(0, HEADER_HEIGHT);
    for (int c = NAME_COLUMN; c < COLUMNS; ++c) {
        // The header strings must be consecutive in column order: the name column takes the first
        // id, the start time column the next.
        SetItemText(0, c, LoadPemraText(IDS_PEMRA_FC_HEADER_FIRST + c - NAME_COLUMN));
        const bool broken = c >= START_TIME_COLUMN && c <= VOLUME_COLUMN;
        SetItemFormat(0, c, broken ? kFCBrokenHeadFormat : kFCHeadFormat);
    }
    AutoSizeColumns(GVS_HEADER);
    // The number column holds two digits; every other column gets as much
    // again, and what the window leaves goes to the data columns.
    SetItemText(0, NUMBER_COLUMN, L"99");
    AutoSizeColumn(NUMBER_COLUMN, GVS_HEADER);
    SetItemText(0, NUMBER_COLUMN, L"");
    const int numberWidth = GetColumnWidth(NUMBER_COLUMN);
    // A column of width 0 is hidden and must stay so; widening it would make it appear.
    for (int c = NAME_COLUMN; c < COLUMNS; ++c)
        if (GetColumnWidth(c) > 0) SetColumnWidth(c, GetColumnWidth(c) + numberWidth);
    if (GetSafeHwnd()) ExpandColumnsToFit(FALSE);
}

void CFCTableCtrl::Fill(const std::vector<FCTableRow>& table) {
    const int rows = static_cast<int>(table.size());
    // One row more than the table for the header. The empty row is not counted yet; AppendEmptyRow
    // adds it after the rows are written.
    if (!SetRowCount(rows + 1) || GetRowCount() - 1 != rows) {
        KvoAssertFailed(kSource, __LINE__, L"(GetRowCount()-1) == nRows");
        return;
    }
    for (int i = 0; i < rows; ++i) WriteRow(i + 1, table[static_cast<std::size_t>(i)]);
    AppendEmptyRow();
    if (GetSafeHwnd()) Invalidate();
}

void CFCTableCtrl::ReadBack(std::vector<FCTableRow>& table) const {
    // Header and empty row are taken off: 5 grid rows are 3 fractions. A grid with only its header
    // gives 0 rather than -1.
    const int rows = GetRowCount() < 2 ? 0 : GetRowCount() - 2;
    table.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) table[static_cast<std::size_t>(i)] = ReadRow(i + 1);
}

// Gives a row its number, cell kinds, formats and combo options but writes no data texts, so it
// can also be run on a row already filled.
void CFCTableCtrl::SetupRow(int row) {
    SetItemTextFmt(row, NUMBER_COLUMN, L"%d", row);
    SetItemFormat(row, NUMBER_COLUMN, kFCRightFormat);
    for (int c = NAME_COLUMN; c < COLUMNS; ++c) {
        const FCColumnKind& kind = FCColumn(c);
        // The cell kind is set only where it differs, so a row that is set up again keeps its
        // cells.
        if (!GetCell(row, c) || !GetCell(row, c)->IsKindOf(kind.kind)) SetCellType(row, c, kind.kind);
        SetItemFormat(row, c, kind.format);
    }
    // The options are handed over here, so names set later reach an existing row only when it is
    // set up again.
    if (auto* signal = dynamic_cast<CGridCellCombo*>(GetCell(row, SIGNAL_COLUMN))) signal->SetOptions(m_SignalNames);
    if (auto* condition = dynamic_cast<CGridCellCombo*>(GetCell(row, CONDITION_COLUMN)))
        condition->SetOptions(m_ConditionNames);
}

void CFCTableCtrl::AppendEmptyRow() {
    const int row = GetRowCount();
    SetRowCount(row + 1);
    SetupRow(row);
}

void CFCTableCtrl::SetSelection(int row, int col, const CStringArray& options, int index) {
    auto* cell = dynamic_cast<CGridCellCombo*>(GetCell(row, col));
    if (!cell) return;
    // A stored index past the list shows the last option; others go to the
    // cell as they are (one it does not hold leaves the cell empty).
    const int count = static_cast<int>(options.GetSize());
    // With 4 options index 7 becomes 3. With an empty list index 2 becomes -1, no selection.
    if (index > 0 && index >= count) index = count - 1;
    if (!cell->SetCurSel(index)) cell->SetCurSel(-1);
}

void CFCTableCtrl::WriteRow(int row, const FCTableRow& r) {
    if (row < 0 || row >= GetRowCount()) return;
    // Comes before the texts, because the selections below need combo cells that already have
    // their options.
    SetupRow(row);
    SetItemText(row, NAME_COLUMN, r.Name);
    SetItemText(row, START_TIME_COLUMN, FCFormatted(L"%lg", r.StartTime));
    SetItemText(row, STOP_TIME_COLUMN, FCFormatted(L"%lg", r.StopTime));
    SetItemText(row, VOLUME_COLUMN, FCFormatted(L"%lg", r.FracVolume));
    SetSelection(row, SIGNAL_COLUMN, m_SignalNames, r.Index);
    SetSelection(row, CONDITION_COLUMN, m_ConditionNames, r.Condition);
    SetItemText(row, START_LEVEL_COLUMN, FCFormatted(L"%lg", r.StartLevel));
    SetItemText(row, STOP_LEVEL_COLUMN, FCFormatted(L"%lg", r.StopLevel));
    SetItemText(row, START_SLOPE_COLUMN, FCFormatted(L"%lg", r.StartSlope));
    SetItemText(row, STOP_SLOPE_COLUMN, FCFormatted(L"%lg", r.StopSlope));
    SetItemTextFmt(row, FILTER_COLUMN, L"%d", r.Filter);
    // Runs for every written row, so a row reused for another record does not keep the disabled
    // cells of the old condition.
    ApplyCondition(row, r.Condition);
}

FCTableRow CFCTableCtrl::ReadRow(int row) const {
    FCTableRow r;
    auto selection = [&](int col) {
        auto* cell = dynamic_cast<const CGridCellCombo*>(GetCell(row, col));
        // -1 stands for no selection, and also for a cell that is no combo.
        return cell ? cell->GetCurSel() : -1;
    };
    r.Name = GetItemText(row, NAME_COLUMN);
    r.StartTime = FCDecimal(GetItemText(row, START_TIME_COLUMN));
    r.StopTime = FCDecimal(GetItemText(row, STOP_TIME_COLUMN));
    r.FracVolume = FCDecimal(GetItemText(row, VOLUME_COLUMN));
    r.Index = selection(SIGNAL_COLUMN);
    r.Condition = selection(CONDITION_COLUMN);
    r.StartLevel = FCDecimal(GetItemText(row, START_LEVEL_COLUMN));
    r.StopLevel = FCDecimal(GetItemText(row, STOP_LEVEL_COLUMN));
    r.StartSlope = FCDecimal(GetItemText(row, START_SLOPE_COLUMN));
    r.StopSlope = FCDecimal(GetItemText(row, STOP_SLOPE_COLUMN));
    r.Filter = FCInteger(GetItemText(row, FILTER_COLUMN));
    return r;
}

void CFCTableCtrl::ApplyCondition(int row, int condition) {
    if (row < 0 || row >= GetRowCount()) return;
    // Waste All and Collect All read no signal; Level reads no slope and
    // Slope no level.
    const bool levels = condition != 0 && condition != 1 && condition != 3;
    const bool slopes = condition != 0 && condition != 1 && condition != 2;
    auto enable = [&](int col, bool on) {
        const UINT state = GetItemState(row, col);
        // Only the disabled bit changes; the cell's other state bits are kept.
        SetItemState(row, col, on ? state & ~UINT(GVIS_DISABLED) : state | GVIS_DISABLED);
    };
    enable(START_LEVEL_COLUMN, levels);
    enable(STOP_LEVEL_COLUMN, levels);
    enable(START_SLOPE_COLUMN, slopes);
    enable(STOP_SLOPE_COLUMN, slopes);
}

// Runs on a typed text before it is accepted and may rewrite `str`. False refuses the text.
// Signal, condition and, below the row limit, name texts pass unchanged.
BOOL CFCTableCtrl::OnValidateCellText(int nRow, int nCol, CString& str) {
    if (!CGridCtrl::OnValidateCellText(nRow, nCol, str)) return FALSE;
    if (nRow <= 0) {
        KvoAssertFailed(kSource, __LINE__, L"nRow > 0");
        return FALSE;
    }
    if (nCol <= 0) {
        KvoAssertFailed(kSource, __LINE__, L"nCol > 0");
        return FALSE;
    }
    // A full table takes no further row; the empty row must not show a name
    // that no row holds.
    if (nCol == NAME_COLUMN && nRow == EmptyRow() && nRow > MAX_ROWS) return FALSE;
    // Only a name makes a row: numbers typed into the empty row go.
    const bool fraction = IsFractionRow(nRow);
    if (FCIsRealColumn(nCol)) {
        // Brings the text to the form WriteRow uses: "1.50" becomes "1.5" and "abc" becomes "0".
        // "%lg" keeps six significant digits, so 12.345678 becomes 12.3457.
        str = fraction ? FCFormatted(L"%lg", FCDecimal(str)) : CString();
    } else if (nCol == FILTER_COLUMN) {
        if (fraction)
            str.Format(L"%d", FCInteger(str));
        else
            str.Empty();
    }
    return TRUE;
}

// Acts on the finished edit in one of three ways: a name in the empty row adds a row, an emptied
// name deletes its row, a changed condition updates the cells it governs. Other edits need no
// follow-up and return without a redraw.
void CFCTableCtrl::OnCellEditEnd(int nRow, int nCol, const CString& str) {
    if (nRow <= 0 || nCol <= 0) return;
    if (nCol == NAME_COLUMN && nRow == EmptyRow() && !str.IsEmpty()) {
        // With 100 fractions the empty row is grid row 101, so no further row is added.
        if (nRow > MAX_ROWS) return;
        FCTableRow row;
        // The first fraction has only the header above it and starts from a default record. Later
        // ones copy the row above: a stop time of 20 gives 30, while the start time is copied
        // unchanged.
        if (nRow > 1) {
            row = ReadRow(nRow - 1);
            row.StopTime += kNewRowStopStep;
        }
        row.Name = str;
        WriteRow(nRow, row);
        // This turns the row just written into a fraction row, since IsFractionRow excludes the
        // last row of the grid.
        AppendEmptyRow();
    } else if (nCol == NAME_COLUMN && GetRowCount() >= 2 && IsFractionRow(nRow) && str.IsEmpty()) {
        DeleteRow(nRow);
        // The numbers are cell texts and do not follow the shift: after deleting row 2 of 3 they
        // would read 1, 3.
        for (int r = 1; r < GetRowCount(); ++r) SetItemTextFmt(r, NUMBER_COLUMN, L"%d", r);
        if (EmptyRow() - 1 >= 1) SetupRow(EmptyRow() - 1);
    } else if (nCol == CONDITION_COLUMN && IsFractionRow(nRow)) {
        // ApplyCondition needs the option's index, while `str` is text, so the index is read from
        // the cell.
        ApplyCondition(nRow, ReadRow(nRow).Condition);
    } else {
        return;
    }
    if (GetSafeHwnd()) Invalidate();
}
