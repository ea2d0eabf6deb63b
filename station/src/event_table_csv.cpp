#include "kvo/station/event_table_csv.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "kvo/station/run_output.h"

namespace kvo::station {

namespace {

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string eventKind(const std::string& eventName) {
    const std::string::size_type blank = eventName.rfind(' ');
    if (blank == std::string::npos || !allDigits(eventName.substr(blank + 1))) return eventName;
    return eventName.substr(0, blank);
}

EventTableWriter::EventTableWriter(std::ostream& out, std::vector<FractionColumn> columns)
    : m_out(out), m_columns(std::move(columns)) {
    std::size_t numbers = 0;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const FractionColumn& column = m_columns[c];
        if (column.name == "Event Name" && m_name == kNone) m_name = c;
        else if (column.name == "Tube" && m_tube == kNone) m_tube = c;
        else if (column.valueType == FractionsWriter::kNumberType && ++numbers == 1) m_start = c;
        else if (column.valueType == FractionsWriter::kNumberType && numbers == 2) m_stop = c;
    }
    m_out << "time_min,kind,tube";
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (c != m_tube) m_out << ',' << tableColumnHeader(m_columns[c]);
    m_out << '\n';
}

void EventTableWriter::addRow(const std::vector<std::string>& cells) {
    auto cell = [&](std::size_t c) -> std::string { return c < cells.size() ? cells[c] : std::string(); };
    const std::string stop = cell(m_stop);
    const std::string tube = cell(m_tube);
    // The time is a number of minutes, to six decimals as every time_min
    // of the run's files, or nothing; a tube is a tube number or nothing (a
    // recycle interval's "---").
    m_out << (readsAsNumber(stop) ? formatMinutes(std::strtod(stop.c_str(), nullptr)) : std::string()) << ',' << csvField(eventKind(cell(m_name))) << ','
          << (allDigits(tube) ? tube : std::string());
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (c == m_tube) continue;
        m_out << ',';
        if (c >= cells.size()) continue;
        // The start and stop are instants of the run: one text in every file.
        if ((c == m_start || c == m_stop) && readsAsNumber(cells[c]))
            m_out << formatMinutes(std::strtod(cells[c].c_str(), nullptr));
        else
            writeTableCell(m_out, cells[c], m_columns[c]);
    }
    m_out << '\n';
    ++m_rows;
}

}  // namespace kvo::station
