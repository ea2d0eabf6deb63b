#include "kvo/station/fractions_csv.h"

#include <charconv>
#include <cmath>

#include "kvo/station/run_output.h"

namespace kvo::station {

bool readsAsNumber(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

void writeTableCell(std::ostream& out, const std::string& cell, long valueType) {
    const bool numeric = valueType == FractionsWriter::kIntegerType || valueType == FractionsWriter::kNumberType;
    // A number keeps its text (a negative one is no formula); a numeric
    // cell that holds something else is written as the text it is.
    out << (numeric && readsAsNumber(cell) ? cell : csvField(cell));
}

FractionsWriter::FractionsWriter(std::ostream& out, std::vector<FractionColumn> columns)
    : m_out(out), m_columns(std::move(columns)) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) m_out << (c ? "," : "") << csvField(m_columns[c].name);
    m_out << '\n';
}

void FractionsWriter::addRow(const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (c) m_out << ',';
        if (c < cells.size()) writeTableCell(m_out, cells[c], m_columns[c].valueType);
    }
    m_out << '\n';
    ++m_rows;
}

}  // namespace kvo::station
