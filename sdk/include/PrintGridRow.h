// One row of a print table: its height and its cells in column order.
// Rows of one table need not have the same cells or widths.
#pragma once

#include <afxtempl.h>

#include "PrintGridCell.h"

class CPrintGridRow {
public:
    explicit CPrintGridRow(int height = 12) : m_nHeight(height) {}
    CPrintGridRow(const CPrintGridRow& other) : m_nHeight(other.m_nHeight) { m_Cells.Copy(other.m_Cells); }
    CPrintGridRow& operator=(const CPrintGridRow& other) {
        if (this != &other) {
            m_nHeight = other.m_nHeight;
            m_Cells.Copy(other.m_Cells);
        }
        return *this;
    }

    void AddTextCell(int width, int format, LPCTSTR text);
    // The text is string `stringId` of the module's string table; 0 gives
    // an empty text.
    void AddStringCell(int width, int format, UINT stringId);

    int GetCellCount() const { return static_cast<int>(m_Cells.GetSize()); }
    // A copy of the cell; false for an index outside the row.
    bool GetCell(int index, CPrintGridCell& cell) const;
    // The cell in place; null for an index outside the row.
    CPrintGridCell* GetCellPtr(int index);
    const CPrintGridCell* GetCellPtr(int index) const;

    // The width cell `index` gets on `available` units: a fixed width as it
    // is; a proportional cell its share of what the fixed cells leave, cut
    // so that the shares of a row fill the free width exactly. 0 for an
    // index outside the row and for proportional cells when the fixed
    // widths take all the room.
    int GetColumnWidth(int index, int available) const;

    int m_nHeight;
    CArray<CPrintGridCell, const CPrintGridCell&> m_Cells;
};
