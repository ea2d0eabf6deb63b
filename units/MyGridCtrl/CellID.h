// A cell's position in the grid: row and column, -1 for none.
#pragma once

class CCellID {
public:
    explicit CCellID(int nRow = -1, int nCol = -1) : row(nRow), col(nCol) {}

    int IsValid() const { return row >= 0 && col >= 0; }
    int operator==(const CCellID& rhs) const { return row == rhs.row && col == rhs.col; }
    int operator!=(const CCellID& rhs) const { return !operator==(rhs); }

    int row;
    int col;
};
