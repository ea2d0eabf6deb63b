#include "kvo/station/fractions_csv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kvo/station/run_output.h"

namespace kvo::station {

bool readsAsNumber(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

namespace {

// The collectors name their volume column without its unit and one of them
// writes the unit into every cell ("0.33 ml"); both mean millilitres.
struct KnownUnit {
    const char* column;
    const char* unit;
};
constexpr KnownUnit kKnownUnits[] = {{"Volume", "ml"}};

const char* knownUnit(const std::string& column) {
    for (const KnownUnit& known : kKnownUnits)
        if (column == known.column) return known.unit;
    return nullptr;
}

}  // namespace

std::string tableColumnHeader(const FractionColumn& column) {
    const char* unit = knownUnit(column.name);
    return csvField(unit ? columnName(column.name, unit) : column.name);
}

void writeTableCell(std::ostream& out, const std::string& cell, long valueType) {
    const bool numeric = valueType == FractionsWriter::kIntegerType || valueType == FractionsWriter::kNumberType;
    // A number keeps its text (a negative one is no formula); a numeric
    // cell that holds something else is written as the text it is.
    out << (numeric && readsAsNumber(cell) ? cell : csvField(cell));
}

bool isMinutesColumn(const FractionColumn& column) {
    static const std::string suffix = " [min]";
    const bool numeric =
        column.valueType == FractionsWriter::kIntegerType || column.valueType == FractionsWriter::kNumberType;
    return numeric && column.name.size() > suffix.size() &&
           column.name.compare(column.name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void writeTableCell(std::ostream& out, const std::string& cell, const FractionColumn& column) {
    // An instant of the run has one text in every file of it: six decimals,
    // as every time_min.
    if (isMinutesColumn(column) && readsAsNumber(cell)) {
        out << formatMinutes(std::strtod(cell.c_str(), nullptr));
        return;
    }
    // A number followed by the unit the header names is the number.
    if (const char* unit = knownUnit(column.name)) {
        const std::string suffix = std::string(" ") + unit;
        if (cell.size() > suffix.size() && cell.compare(cell.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            readsAsNumber(cell.substr(0, cell.size() - suffix.size()))) {
            out << cell.substr(0, cell.size() - suffix.size());
            return;
        }
    }
    writeTableCell(out, cell, column.valueType);
}

FractionsWriter::FractionsWriter(std::ostream& out, std::vector<FractionColumn> columns)
    : m_out(out), m_columns(std::move(columns)) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) m_out << (c ? "," : "") << tableColumnHeader(m_columns[c]);
    m_out << '\n';
}

void FractionsWriter::addRow(const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (c) m_out << ',';
        if (c < cells.size()) writeTableCell(m_out, cells[c], m_columns[c]);
    }
    m_out << '\n';
    ++m_rows;
}

}  // namespace kvo::station
