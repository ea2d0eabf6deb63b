// fractions.csv: a fraction collector's result table as the run leaves it,
// one row per fraction the collector closed, in the module's own columns
// (their names as the module gives them: "No.", "Start [min]", ..., "Tube",
// "Volume"). Rows are written as the module adds them to its table, each
// once, so that a station that is killed keeps the fractions closed so far.
//
// Owned by the run and called on the station's main thread only; writes
// into a stream that the run flushes to its file.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kvo::station {

struct FractionColumn {
    std::string name;
    // The module's value kind of the column: numbers (kinds 4 and 5) are
    // written bare when they read as numbers, everything else as CSV text.
    long valueType = 0;
};

// A table cell as the station's files hold it: a number column's cell that
// reads as a number bare (a negative number is no formula), anything else as
// CSV text.
void writeTableCell(std::ostream& out, const std::string& cell, long valueType);
// A column's header with its unit where the collectors leave it out
// ("Volume [ml]"); its cells carry the number alone ("0.33 ml" -> 0.33). The
// cells of a numeric column in minutes ("Start [min]") are written to six
// decimals, as every time_min of a run's files.
std::string tableColumnHeader(const FractionColumn& column);
void writeTableCell(std::ostream& out, const std::string& cell, const FractionColumn& column);
// Whether the column holds run minutes: numeric, its name ending in " [min]".
bool isMinutesColumn(const FractionColumn& column);
// Whether the text is one finite number, all of it.
bool readsAsNumber(const std::string& text);

class FractionsWriter {
public:
    static constexpr long kIntegerType = 4;
    static constexpr long kNumberType = 5;

    FractionsWriter(std::ostream& out, std::vector<FractionColumn> columns);
    // One row of cell texts in column order; missing cells are empty.
    void addRow(const std::vector<std::string>& cells);
    std::size_t rowsWritten() const { return m_rows; }
    const std::vector<FractionColumn>& columns() const { return m_columns; }

private:
    std::ostream& m_out;
    std::vector<FractionColumn> m_columns;
    std::size_t m_rows = 0;
};

}  // namespace kvo::station
