// The fraction table's grid on the collector's first method page: one row
// per fraction row (its number, name, time window, volume, signal and
// condition, levels, slopes and filter) and an empty row below them, where
// typing a name adds a row (a copy of the row above, ten minutes longer);
// emptying a row's name deletes it. Numbers are written back in one form
// ("%lg", "%d"), and the level and slope cells are disabled where the row's
// condition ignores them. At most 100 rows. Owned by the page (its window
// thread); it holds no method: the page fills it from a fraction table and
// reads it back.
#pragma once

#include <vector>

#include <afxcoll.h>

#include "FCTableRow.h"
#include "GridCtrl.h"

class CFCTableCtrl : public CGridCtrl {
public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CFCTableCtrl";
    enum {
        NUMBER_COLUMN = 0, NAME_COLUMN, START_TIME_COLUMN, STOP_TIME_COLUMN, VOLUME_COLUMN, SIGNAL_COLUMN,
        CONDITION_COLUMN, START_LEVEL_COLUMN, STOP_LEVEL_COLUMN, START_SLOPE_COLUMN, STOP_SLOPE_COLUMN,
        FILTER_COLUMN, COLUMNS
    };
    enum { MAX_ROWS = 100, HEADER_HEIGHT = 50 };
    // A new row's stop time lies this many minutes after the copied row's.
    static constexpr double kNewRowStopStep = 10.0;

    // The options of the signal and condition cells; rows set up later get them.
    void SetSignalNames(const CStringArray& names);
    void SetConditionNames(const CStringArray& names);

    // Empties the grid to its header and sizes the columns to the header
    // texts and the window.
    void SetupGrid();
    // The table's rows and the empty row below them.
    void Fill(const std::vector<FCTableRow>& table);
    // The fraction rows (not the empty row) into `table`.
    void ReadBack(std::vector<FCTableRow>& table) const;
    // Grid row `row` (below the row count) from a row record, and back.
    void WriteRow(int row, const FCTableRow& record);
    FCTableRow ReadRow(int row) const;
    // Disables the level and slope cells of grid row `row` that condition
    // `condition` ignores and enables the others.
    void ApplyCondition(int row, int condition);

    BOOL OnValidateCellText(int nRow, int nCol, CString& str) override;
    void OnCellEditEnd(int nRow, int nCol, const CString& str) override;
    int PrintHeader(CDC*, CPrintInfo*) override { return 0; }
    int PrintFooter(CDC*, CPrintInfo*) override { return 0; }

private:
    int EmptyRow() const { return GetRowCount() - 1; }
    bool IsFractionRow(int row) const { return row >= 1 && row < EmptyRow(); }
    void SetupRow(int row);
    void AppendEmptyRow();
    void SetSelection(int row, int col, const CStringArray& options, int index);

    CStringArray m_SignalNames;
    CStringArray m_ConditionNames;
};
