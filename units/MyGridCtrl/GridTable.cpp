/*
 * Shapes, sizes and reads a grid through free functions that keep no state of their own.
 * StartGridTable comes first, since the column sizing measures cells that must already exist and
 * gives up without a corner cell. The parser sees only text; RefuseGridCell then points at the
 * cell whose number did not fit.
 */
#include "GridTable.h"

#include <cwctype>

void StartGridTable(CGridCtrl& grid, int rows, int columns, int fixedRows, int fixedColumns) {
    grid.DeleteAllItems();
    grid.SetColumnCount(columns);
    grid.SetRowCount(rows);
    grid.SetFixedRowCount(fixedRows);
    grid.SetFixedColumnCount(fixedColumns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) grid.SetItemFormat(r, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void SizeGridColumnsToHeadings(CGridCtrl& grid) {
    CGridCellBase* corner = grid.GetCell(0, 0);
    if (!corner) return;
    const int digits = corner->GetTextExtent(L"99").cx;
    grid.SetColumnWidth(0, digits);
    for (int c = 1; c < grid.GetColumnCount(); ++c) {
        grid.AutoSizeColumn(c, GVS_HEADER);
        grid.SetColumnWidth(c, grid.GetColumnWidth(c) + digits);
    }
}

bool ParseGridCellInteger(LPCTSTR text, long low, long high, long& value) {
    value = 0;
    // A null text counts as 0, so it passes only when the limits include 0.
    if (!text) return low <= 0 && 0 <= high;
    const wchar_t* p = text;
    while (std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    // Digits beyond the limits end the number at once: nothing can wrap.
    long long magnitude = 0;
    // Widened before the sign is turned, because the negated lowest long does not fit a long.
    const long long limit = static_cast<long long>(negative ? -static_cast<long long>(low) : high);
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        magnitude = magnitude * 10 + (*p - L'0');
        // With high 255, "256" grows 2, 25, 256 and stops here. Zero goes on to the last check, so
        // "-0" with low 1 is refused there.
        if (magnitude > limit && magnitude > 0) return false;
    }
    value = static_cast<long>(negative ? -magnitude : magnitude);
    return low <= value && value <= high;
}

void RefuseGridCell(CGridCtrl& grid, int row, int column, LPCTSTR format, LPCTSTR low, LPCTSTR high,
                    CString* refusal) {
    grid.SetFocusCell(row, column);
    grid.SetSelectedRange(row, column, row, column);
    // Without a refusal string the cell is still focused and selected.
    if (!refusal) return;
    CString field = grid.GetItemText(0, column);
    if (grid.GetFixedColumnCount() > 0) field.AppendFormat(L" (%s)", grid.GetItemText(row, 0).GetString());
    refusal->Format(format, field.GetString(), grid.GetItemText(row, column).GetString(), low, high);
}
