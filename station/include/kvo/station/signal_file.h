// The detector signal that `station run` feeds a fraction collector: a
// chromatogram file as the station writes it (chromatogram.csv: "time_min",
// then one column per channel named with its unit), read whole before the
// run, and the replay that hands its samples out at their own times on the
// run's clock.
//
// The file is outside input: every line and the whole table are bounded,
// and a malformed, non-finite or out-of-order row is refused with its line
// number; nothing is skipped silently. An empty cell is a sample the
// detector lost (the station writes lost samples so): it is kept as NaN at
// its place and never fed, and the run says how many there were.
//
// Pure data, owned by the run and used on the station's main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvo::station {

class SignalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SignalColumn {
    std::string name;  // "Detector A" of "Detector A [mV]"
    std::string unit;  // "mV"; empty when the header names none
    std::vector<double> values;  // one per row; NaN for an empty cell
    std::size_t missing = 0;     // empty cells
};

struct SignalTable {
    std::vector<double> minutes;  // row times, strictly increasing, from 0 on
    std::vector<SignalColumn> columns;
};

// Limits on what a signal file may hold: a line, the columns of a row and
// the cells of the whole table (rows x columns).
struct SignalFileLimits {
    std::size_t maxLineBytes = 64 * 1024;
    std::size_t maxColumns = 64;
    std::size_t maxCells = std::size_t{1} << 24;
};

// Reads the table from `in`; `source` names the file in messages
// ("FILE:LINE: ..."). Throws SignalFileError.
SignalTable readSignalTable(std::istream& in, const std::string& source, const SignalFileLimits& limits = {});
// The same from a file. Throws SignalFileError (also when it cannot be opened).
SignalTable readSignalFile(const std::string& path, const SignalFileLimits& limits = {});

// "Detector A [mV]" -> {"Detector A", "mV"}; a name without a bracketed
// unit at its end is the name alone.
std::pair<std::string, std::string> splitColumnName(const std::string& header);

// Which columns the run feeds, and under which signal identifier: the
// collector's fraction rows name their signal by its position in the
// method's list of signal names, so a column goes under the position of its
// name there (the name alone, or with its unit as in the header). A method
// that names no signals gets every column under its own position. Throws
// SignalFileError naming a signal of the method that no column holds.
struct SignalInput {
    std::size_t column = 0;
    long id = 0;
};
std::vector<SignalInput> signalInputsFor(const SignalTable& table, const std::vector<std::string>& methodSignals,
                                         const std::string& source);

// Hands out the rows whose time has come, in order, each once. The caller
// asks with the run's time in minutes; the rows due since the last call
// come as a range [first, last), which `forEachRun` cuts, per column, into
// the runs of samples between empty cells.
class SignalReplay {
public:
    explicit SignalReplay(const SignalTable& table) : m_table(table) {}

    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
        bool empty() const { return first == last; }
    };
    // The rows with a time at or before `minutes` not handed out yet.
    Range due(double minutes);
    bool finished() const { return m_next >= m_table.minutes.size(); }
    std::size_t rowsGiven() const { return m_next; }
    // Run minutes of the last row (0 for a table without rows).
    double endMinutes() const { return m_table.minutes.empty() ? 0.0 : m_table.minutes.back(); }
    // Minutes until the next row is due, from `minutes`; 0 when one is due
    // now, negative when all rows were handed out.
    double untilNext(double minutes) const;

    // Calls `feed(values, count)` for each run of samples of `column` in
    // `range` that holds no empty cell.
    void forEachRun(std::size_t column, Range range,
                    const std::function<void(const double* values, std::size_t count)>& feed) const;

private:
    const SignalTable& m_table;
    std::size_t m_next = 0;
};

}  // namespace kvo::station
