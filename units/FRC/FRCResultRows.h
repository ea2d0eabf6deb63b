// CFRCResultRows: the fractions a collector closed in one run, in the order
// they closed, as the rows of the result table that the station reads.
//
// The collector subdevice owns one. Rows are appended on the collector's
// worker thread (and on the station's thread when the station closes a
// fraction itself) while the station's thread counts them and reads cells:
// append, count, reads and clearing all take the one lock, and readers get
// copies, so a reader never meets a half-appended row.
//
// Row is the collector's own row record; it has a member m_nIndex, which
// the list sets to the row's position when the row is appended.
#pragma once

#include <mutex>
#include <vector>

template <class Row>
class CFRCResultRows {
public:
    // Appends the row as the last one; answers its position (from 0).
    int Add(Row row) {
        std::lock_guard guard(m_Lock);
        row.m_nIndex = static_cast<decltype(row.m_nIndex)>(m_Rows.size());
        m_Rows.push_back(std::move(row));
        return static_cast<int>(m_Rows.size()) - 1;
    }
    int GetCount() const {
        std::lock_guard guard(m_Lock);
        return static_cast<int>(m_Rows.size());
    }
    // A copy of row `index`; false (and `row` unchanged) outside the list.
    bool GetRow(int index, Row& row) const {
        std::lock_guard guard(m_Lock);
        if (index < 0 || index >= static_cast<int>(m_Rows.size())) return false;
        row = m_Rows[static_cast<std::size_t>(index)];
        return true;
    }
    std::vector<Row> GetRows() const {
        std::lock_guard guard(m_Lock);
        return m_Rows;
    }
    void RemoveAll() {
        std::lock_guard guard(m_Lock);
        m_Rows.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<Row> m_Rows;
};
