// The wavelength program's grid on the Ulvo detector's fourth method page:
// one row per program row (its number, the time in minutes and the
// wavelength in nm) and an entry row below them, where typing a time adds a
// row. The grid edits the common method part it is attached to as the user
// types, keeps its rows sorted by time, and offers add, insert and remove
// on a context menu; at most 100 rows. Owned by the page (its window
// thread); it holds the method part only by pointer, from AttachMethod
// until the next attachment.
//
// The table always holds its rows in the grid's order: a time edit stores
// the rows once the grid has sorted them, so the program the instrument
// follows during a run is ascending in time.
#pragma once

#include "GridCtrl.h"

class CUlvoCommonDetectorMethod;

class CWLTableCtrl : public CGridCtrl {
public:
    enum { NUMBER_COLUMN = 0, TIME_COLUMN = 1, WAVELENGTH_COLUMN = 2, COLUMNS = 3 };
    enum { MAX_ROWS = 100 };
    // The context menu's commands.
    enum { ID_ADD_ROW = 10001, ID_INSERT_ROW = 10002, ID_REMOVE_ROW = 10003 };

    CWLTableCtrl();
    ~CWLTableCtrl() override;

    // Shows `method`'s program (null is reported and changes nothing). The
    // wavelength range opens to everything: the owner sets it again after
    // every attachment.
    void AttachMethod(CUlvoCommonDetectorMethod* method);
    // A maximum below the minimum is raised to it.
    void SetWavelengthRange(double minimum, double maximum);
    double ClampWavelength(double value) const;
    double GetMinWavelength() const { return m_dMinWL; }
    double GetMaxWavelength() const { return m_dMaxWL; }

    // Rebuilds the rows from the table, entry row included.
    void LoadRows();
    // Reads every data row back into the table; an empty text reads 0.
    void StoreRows();
    // Empties the program; the grid keeps the entry row.
    void ClearRows();
    void AppendEmptyRow();
    // A copy of the row at grid row `row` (below 1 or beyond the rows: a
    // copy of the last row at the end); false without a method or when the
    // program is full.
    bool InsertRow(int row);
    // Removes the row at grid row `row`; false without a method, for an
    // empty program or a row that is none of the program's.
    bool RemoveRow(int row);

    // Orders time cells by their value, an empty time after every number.
    static int CALLBACK CompareTimeCells(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    // The context menu offered on grid row `row`: text and command (-1 a
    // separator, 0 the entry that closes the menu).
    std::vector<std::pair<CString, int>> GetMenuEntries(int row) const;

    BOOL ValidateEdit(int nRow, int nCol, CString& str) override;
    void OnCellChanged(int nRow, int nCol, const CString& str) override;
    void OnEndEditCell(int nRow, int nCol, CString str) override;
    void OnCellContextMenu(int nRow, int nCol, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int PrintHeader(CDC*, CPrintInfo*) override { return 0; }
    int PrintFooter(CDC*, CPrintInfo*) override { return 0; }

private:
    int DataRows() const { return GetRowCount() > 2 ? GetRowCount() - 2 : 0; }
    bool IsDataRow(int row) const { return row >= 1 && row <= DataRows(); }
    void SetRowShape(int row);
    void Renumber();

    CUlvoCommonDetectorMethod* m_pMethod = nullptr;
    double m_dMinWL;
    double m_dMaxWL;
};
