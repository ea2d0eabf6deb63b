// A rectangular block of cells, both corners included; -1 everywhere for none.
#pragma once

#include "CellID.h"

// Keeps a block of cells as two inclusive corners and answers membership, size and comparison from
// them. IsValid is the gate: InRange and Count go through it, while the getters, spans and
// comparison use the stored numbers as they are.
class CCellRange {
public:
    explicit CCellRange(int nMinRow = -1, int nMinCol = -1, int nMaxRow = -1, int nMaxCol = -1)
        : m_nMinRow(nMinRow), m_nMinCol(nMinCol), m_nMaxRow(nMaxRow), m_nMaxCol(nMaxCol) {}

    void Set(int nMinRow = -1, int nMinCol = -1, int nMaxRow = -1, int nMaxCol = -1) {
        *this = CCellRange(nMinRow, nMinCol, nMaxRow, nMaxCol);
    }
    int IsValid() const { return m_nMinRow >= 0 && m_nMinCol >= 0 && m_nMaxRow >= m_nMinRow && m_nMaxCol >= m_nMinCol; }
    int InRange(int row, int col) const {
        // A range of none contains nothing, not even the cell -1, -1, because IsValid is tested
        // first.
        return IsValid() && row >= m_nMinRow && row <= m_nMaxRow && col >= m_nMinCol && col <= m_nMaxCol;
    }
    int InRange(const CCellID& cell) const { return InRange(cell.row, cell.col); }
    // Both ends count: rows 2 to 4 and columns 1 to 2 give 3 * 2 = 6.
    int Count() const { return IsValid() ? (m_nMaxRow - m_nMinRow + 1) * (m_nMaxCol - m_nMinCol + 1) : 0; }
    CCellID GetTopLeft() const { return CCellID(m_nMinRow, m_nMinCol); }

    int GetMinRow() const { return m_nMinRow; }
    int GetMinCol() const { return m_nMinCol; }
    int GetMaxRow() const { return m_nMaxRow; }
    int GetMaxCol() const { return m_nMaxCol; }
    // Spans skip the validity test: the default range gives -1 - -1 + 1 = 1, whereas its Count is
    // 0.
    int GetRowSpan() const { return m_nMaxRow - m_nMinRow + 1; }
    int GetColSpan() const { return m_nMaxCol - m_nMinCol + 1; }
    int operator==(const CCellRange& rhs) const {
        return m_nMinRow == rhs.m_nMinRow && m_nMinCol == rhs.m_nMinCol && m_nMaxRow == rhs.m_nMaxRow &&
               m_nMaxCol == rhs.m_nMaxCol;
    }

private:
    int m_nMinRow;
    int m_nMinCol;
    int m_nMaxRow;
    int m_nMaxCol;
};
