/*
 * Reads a comma-separated table of times and signal values strictly, then plays it back by time.
 * LineReader delivers bounded lines, splitFields and parseNumber take them apart, and
 * readSignalTable fills a SignalTable, ending a malformed one with a SignalFileError that names
 * source and line. A missing value is kept as NaN, so one row index fits the times and every
 * column. signalInputsFor pairs columns with signal numbers; SignalReplay hands out the rows that
 * have come due and passes on their values in stretches without gaps.
 */
#include "kvo/station/signal_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

namespace kvo::station {

namespace {

// Keeps references to the stream and the source name, so both must outlive it. The number counts
// from 1 and belongs to the line last read: fail() must be called before the next line is fetched,
// or it blames the wrong one.
class LineReader {
public:
    LineReader(std::istream& in, const std::string& source, std::size_t maxBytes)
        : m_in(in), m_source(source), m_maxBytes(maxBytes) {}

    // The next line without its end (LF or CR LF); false at the end of the input.
    bool next(std::string& line) {
        line.clear();
        std::istream::int_type c = m_in.get();
        // Nothing at all is left here, so a final line end adds no extra line, while a last line
        // without one is still returned.
        if (c == std::istream::traits_type::eof()) return false;
        ++m_number;
        while (c != std::istream::traits_type::eof() && c != '\n') {
            // Checked before the byte is added, so memory stays bounded however long the line is.
            // A line of exactly the limit passes; a CR counts, as it is removed only afterwards.
            if (line.size() >= m_maxBytes)
                fail("the line is longer than " + std::to_string(m_maxBytes) + " bytes");
            line.push_back(static_cast<char>(c));
            c = m_in.get();
        }
        // get() returns eof for a read error as well as for the end: without this check a line cut
        // short by the error would pass as complete.
        if (m_in.bad()) fail("the file could not be read");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    std::size_t number() const { return m_number; }

    [[noreturn]] void fail(const std::string& what) const { failAt(m_number, what); }
    [[noreturn]] void failAt(std::size_t line, const std::string& what) const {
        throw SignalFileError(m_source + ":" + std::to_string(line) + ": " + what);
    }

private:
    std::istream& m_in;
    const std::string& m_source;
    std::size_t m_maxBytes;
    std::size_t m_number = 0;
};

// The fields of one CSV line: plain or double-quoted ("" inside quotes is
// a quote). A quoted text the station protected against spreadsheet
// formulas ("'=...") reads back without its apostrophe.
std::vector<std::string> splitFields(const std::string& line, const LineReader& reader, std::size_t maxFields) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        // Checked before each field is read, so the limit itself is allowed and the field after it
        // fails.
        if (fields.size() >= maxFields)
            reader.fail("more than " + std::to_string(maxFields) + " columns");
        std::string field;
        if (at < line.size() && line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field.push_back('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                field.push_back(line[at++]);
            }
            if (!closed) reader.fail("a quoted field is not closed on its line");
            if (at < line.size() && line[at] != ',')
                reader.fail("text after a quoted field's closing quote");
            // Only an apostrophe before one of these characters goes: '-5 becomes -5, while 'abc
            // keeps its apostrophe.
            if (field.size() > 1 && field[0] == '\'' &&
                std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
                field.erase(0, 1);
        } else {
            // Quotes inside a plain field are ordinary characters, and its spaces are kept.
            const std::size_t comma = line.find(',', at);
            field = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? line.size() : comma;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) break;
        ++at;  // the comma
        // Without this the loop would end one field short: "a,b," has three fields, the last one
        // empty.
        if (at == line.size()) {
            fields.emplace_back();  // a trailing comma ends with an empty field
            break;
        }
    }
    return fields;
}

// from_chars ignores the locale, so the decimal sign is a point on every machine. The whole text
// must be consumed ("1.5x" fails), and isfinite turns away "inf" and "nan", which from_chars
// accepts.
std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// The unit is what stands in brackets at the very end, after the last " [". "UV 254 [mAU]" has 12
// characters and the bracket part starts at 6: the name is the first 6, the unit the 12 - 6 - 3 =
// 3 from position 8. A header that would leave no name stays whole, without a unit.
std::pair<std::string, std::string> splitColumnName(const std::string& header) {
    if (header.size() > 2 && header.back() == ']') {
        const std::size_t open = header.rfind(" [");
        if (open != std::string::npos && open > 0)
            return {header.substr(0, open), header.substr(open + 2, header.size() - open - 3)};
    }
    return {header, {}};
}

SignalTable readSignalTable(std::istream& in, const std::string& source, const SignalFileLimits& limits) {
    LineReader reader(in, source, limits.maxLineBytes);
    SignalTable table;
    std::string line;
    if (!reader.next(line)) reader.failAt(1, "the file is empty; the first line names the columns (time_min,...)");
    // One more than the signal limit, for the time column.
    std::vector<std::string> header = splitFields(line, reader, limits.maxColumns + 1);
    if (header.front() != "time_min")
        reader.fail("the first column is \"" + header.front() + "\"; a signal file starts with time_min");
    if (header.size() < 2) reader.fail("no signal column after time_min");
    for (std::size_t c = 1; c < header.size(); ++c) {
        if (blank(header[c])) reader.fail("column " + std::to_string(c + 1) + " has no name");
        auto [name, unit] = splitColumnName(header[c]);
        // Names are compared without their units, so "A [mV]" and "A [V]" clash.
        for (const SignalColumn& other : table.columns)
            if (other.name == name) reader.fail("two columns are named " + name);
        table.columns.push_back({std::move(name), std::move(unit), {}, 0});
    }
    const std::size_t width = header.size();
    // The time column counts as cells too, and the division rounds down: 1000 cells at a width of
    // 3 allow 333 rows. The width is at least 2 here.
    const std::size_t maxRows = limits.maxCells / width;
    std::size_t blankLine = 0;  // a blank line may only end the file
    while (reader.next(line)) {
        if (blank(line)) {
            // The first blank line is remembered and reported only when a row follows it; at the
            // end of the file, any number of them is accepted.
            if (!blankLine) blankLine = reader.number();
            continue;
        }
        if (blankLine) reader.failAt(blankLine, "an empty line inside the table");
        if (table.minutes.size() >= maxRows)
            reader.fail("more than " + std::to_string(maxRows) + " rows of " + std::to_string(width) + " columns");
        // With the width as the limit a longer row already fails inside, so the check below
        // catches the shorter ones.
        const std::vector<std::string> fields = splitFields(line, reader, width);
        if (fields.size() != width)
            reader.fail(std::to_string(fields.size()) + " fields where the header has " + std::to_string(width));
        const auto time = parseNumber(fields[0]);
        if (!time) reader.fail("the time \"" + fields[0] + "\" is no number");
        if (*time < 0.0) reader.fail("the time " + fields[0] + " lies before the run start");
        // Strictly increasing times are what lets SignalReplay::due stop at the first row that is
        // still to come.
        if (!table.minutes.empty() && *time <= table.minutes.back())
            reader.fail("the time " + fields[0] + " does not follow the row before it; times must increase");
        table.minutes.push_back(*time);
        for (std::size_t c = 1; c < width; ++c) {
            SignalColumn& column = table.columns[c - 1];
            if (blank(fields[c])) {
                // The placeholder keeps values and minutes the same length; forEachRun leaves it
                // out again.
                column.values.push_back(std::numeric_limits<double>::quiet_NaN());
                ++column.missing;
                continue;
            }
            const auto value = parseNumber(fields[c]);
            if (!value) reader.fail("the value \"" + fields[c] + "\" of " + column.name + " is no number");
            column.values.push_back(*value);
        }
    }
    if (table.minutes.empty()) reader.failAt(1, "the file holds no samples, only its header");
    return table;
}

SignalTable readSignalFile(const std::string& path, const SignalFileLimits& limits) {
    // Binary, so that the bytes arrive unchanged and LineReader alone deals with CR LF.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SignalFileError("cannot open the signal file " + path);
    return readSignalTable(in, path, limits);
}

// Without method signals each column feeds the signal of its own index. Otherwise there is one
// input per method signal, in the method's order; columns it does not name are left out, and a
// name without a column throws.
std::vector<SignalInput> signalInputsFor(const SignalTable& table, const std::vector<std::string>& methodSignals,
                                         const std::string& source) {
    std::vector<SignalInput> inputs;
    if (methodSignals.empty()) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) inputs.push_back({c, static_cast<long>(c)});
        return inputs;
    }
    for (std::size_t k = 0; k < methodSignals.size(); ++k) {
        const std::string& wanted = methodSignals[k];
        std::size_t found = table.columns.size();
        for (std::size_t c = 0; c < table.columns.size() && found == table.columns.size(); ++c) {
            const SignalColumn& column = table.columns[c];
            // The method may name a signal with or without its unit, but a unit it gives must
            // match the header's.
            if (column.name == wanted || (!column.unit.empty() && column.name + " [" + column.unit + "]" == wanted))
                found = c;
        }
        if (found == table.columns.size()) {
            std::string names;
            for (const SignalColumn& column : table.columns) names += (names.empty() ? "" : ", ") + column.name;
            throw SignalFileError("the method's signal \"" + wanted + "\" is no column of " + source +
                                  " (its columns: " + names + ")");
        }
        inputs.push_back({found, static_cast<long>(k)});
    }
    return inputs;
}

// Returns the rows from first up to, but not including, last, and moves on past them, so no later
// call returns them again. With times 0, 0.1 and 0.2, due(0.1) gives rows 0 and 1, and due(0.15)
// after it an empty range.
SignalReplay::Range SignalReplay::due(double minutes) {
    Range range{m_next, m_next};
    while (range.last < m_table.minutes.size() && m_table.minutes[range.last] <= minutes) ++range.last;
    m_next = range.last;
    return range;
}

// -1 means no row is left; a row already overdue gives 0, so the two can be told apart.
double SignalReplay::untilNext(double minutes) const {
    if (finished()) return -1.0;
    const double left = m_table.minutes[m_next] - minutes;
    return left > 0.0 ? left : 0.0;
}

// The pointer passed to feed points into the table's own values, without a copy.
void SignalReplay::forEachRun(std::size_t column, Range range,
                              const std::function<void(const double*, std::size_t)>& feed) const {
    const std::vector<double>& values = m_table.columns.at(column).values;
    std::size_t start = range.first;
    // Runs one step past the range, so that its end closes the last stretch as a gap does;
    // values[i] is not read there. With 1, 2, NaN, 3 feed gets two values from index 0, then one
    // from index 3.
    for (std::size_t i = range.first; i <= range.last; ++i) {
        if (i < range.last && !std::isnan(values[i])) continue;
        if (i > start) feed(values.data() + start, i - start);
        start = i + 1;
    }
}

}  // namespace kvo::station
