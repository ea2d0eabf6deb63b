// The cell texts of a table print's report, row by row, for the method
// print tests to compare with what the report should read. Test helper;
// one thread. Include after the print headers.
#pragma once

#include <string>
#include <vector>

#include "SDKTablePrint.h"

namespace kvo_test {

using PrintRow = std::vector<std::wstring>;
using PrintTable = std::vector<PrintRow>;

// Empty without a table.
template <class PrintBase>
PrintTable CellTexts(const CSDKTablePrintT<PrintBase>& print) {
    PrintTable table;
    const CPrintGrid* grid = print.GetTable();
    if (!grid) return table;
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        PrintRow row;
        const CPrintGridRow* cells = grid->GetRow(r);
        for (int c = 0; c < cells->GetCellCount(); ++c) row.push_back(cells->GetCellPtr(c)->m_strText.GetString());
        table.push_back(row);
    }
    return table;
}

}  // namespace kvo_test
