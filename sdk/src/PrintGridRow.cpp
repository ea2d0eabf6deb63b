/*
 * Keeps the cells of one table row and works out how wide each is drawn. A width of 0 or more is
 * taken as it is; a negative one is a weight, by which cells share the space the fixed ones leave.
 */
#include "PrintGridRow.h"

#include <cmath>

void CPrintGridRow::AddTextCell(int width, int format, LPCTSTR text) {
    m_Cells.Add(CPrintGridCell(width, format, text));
}

void CPrintGridRow::AddStringCell(int width, int format, UINT stringId) {
    CString text;
    if (stringId != 0) text.LoadString(stringId);
    m_Cells.Add(CPrintGridCell(width, format, text));
}

bool CPrintGridRow::GetCell(int index, CPrintGridCell& cell) const {
    const CPrintGridCell* found = GetCellPtr(index);
    if (!found) return false;
    cell = *found;
    return true;
}

CPrintGridCell* CPrintGridRow::GetCellPtr(int index) {
    return index >= 0 && index < GetCellCount() ? &m_Cells.ElementAt(index) : nullptr;
}

const CPrintGridCell* CPrintGridRow::GetCellPtr(int index) const {
    return index >= 0 && index < GetCellCount() ? &m_Cells.GetAt(index) : nullptr;
}

int CPrintGridRow::GetColumnWidth(int index, int available) const {
    const CPrintGridCell* cell = GetCellPtr(index);
    if (!cell) return 0;
    if (!cell->IsProportional()) return cell->m_nWidth;
    long long fixed = 0;
    long long weights = 0;
    for (int i = 0; i < GetCellCount(); ++i) {
        const int width = m_Cells[i].m_nWidth;
        if (width >= 0)
            fixed += width;
        else
            weights -= width;
    }
    // Fixed cells that take all the room leave the proportional ones at 0 rather than a negative
    // width.
    if (fixed >= available) return 0;
    const double free = static_cast<double>(available - fixed);
    // The shares are laid edge to edge and each edge rounded, so the cells
    // of a row fill the free width exactly whatever the rounding.
    double before = 0.0;
    double after = 0.0;
    // With 100 available and widths 20, -1 and -2, 80 is free and the weights sum to 3: the edges
    // at 26.67 and 80 round to 27 and 80, so the cells get 27 and 53.
    for (int i = 0; i <= index; ++i) {
        const int width = m_Cells[i].m_nWidth;
        if (width >= 0) continue;
        before = after;
        after += static_cast<double>(-static_cast<long long>(width)) * free / static_cast<double>(weights);
    }
    auto round = [](double x) { return static_cast<int>(std::trunc(x + 0.5)); };
    return round(after) - round(before);
}
