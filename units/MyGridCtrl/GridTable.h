// Shaping and reading the small tables of method pages: a grid emptied and
// given its rows, columns and fixed headings with every cell centred, the
// columns sized to their headings, a typed number read without wrapping, and
// a cell whose number a record cannot hold pointed out.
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
// A cell whose number the record cannot hold: the cell gets the focus, and
// `refusal` (when given) tells it through `format` ("%s is %s, but it should
// be between %s and %s.") with the column's heading and the row's label (the
// text of its fixed first cell, when the table has one), the cell's text and
// the limits.
void RefuseGridCell(CGridCtrl& grid, int row, int column, LPCTSTR format, LPCTSTR low, LPCTSTR high,
                    CString* refusal);
