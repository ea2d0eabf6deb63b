// Shaping and reading the small tables of method pages: a grid emptied and
// given its rows, columns and fixed headings with every cell centred, the
// columns sized to their headings, and a typed number read without wrapping.
// Called on the window thread of the page that owns the grid.
#pragma once

#include "GridCtrl.h"

// Empties the grid and gives it its shape, every cell centred.
void StartGridTable(CGridCtrl& grid, int rows, int columns, int fixedRows, int fixedColumns);
// The first column as wide as the text "99", every other one as wide as
// its heading plus that width.
void SizeGridColumnsToHeadings(CGridCtrl& grid);
// The integer at the start of a cell's text as the run-time library reads
// it (blanks, a sign, digits; no digits read as 0), but without wrapping:
// false when the number lies outside [low, high] (value then undefined).
bool ParseGridCellInteger(LPCTSTR text, long low, long high, long& value);
