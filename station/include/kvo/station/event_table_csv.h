// events.csv: the event table of a collector that follows its instrument's
// own run (recycle intervals and fractions it saw close), a row each time
// the module adds one to its table, each once, so that a station that is
// killed keeps the rows so far. A row is the time the interval closed
// (time_min), its kind (the event name without its number: "Fraction",
// "Recycle"), its tube (empty when it has none), then the module's other
// columns in their order under the names the module gives them.
//
// The columns are found by what the module says of them: the event name
// under "Event Name", the tube under "Tube", the interval's end in the
// second number column (the first is its start). A table without one of
// them leaves its cell empty.
//
// Owned by the run and called on the station's main thread only; writes
// into a stream that the run flushes to its file.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/station/fractions_csv.h"

namespace kvo::station {

class EventTableWriter {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    EventTableWriter(std::ostream& out, std::vector<FractionColumn> columns);
    // One row of the module's cell texts in its column order; missing cells
    // are empty.
    void addRow(const std::vector<std::string>& cells);
    std::size_t rowsWritten() const { return m_rows; }

    // Where the columns the leading cells come from were found (kNone: not).
    std::size_t nameColumn() const { return m_name; }
    std::size_t stopColumn() const { return m_stop; }
    std::size_t tubeColumn() const { return m_tube; }

private:
    std::ostream& m_out;
    std::vector<FractionColumn> m_columns;
    // The first two number columns are the event's start and stop minutes.
    std::size_t m_name = kNone, m_start = kNone, m_stop = kNone, m_tube = kNone;
    std::size_t m_rows = 0;
};

// "Fraction" of "Fraction 3": the name without a trailing blank and number.
std::string eventKind(const std::string& eventName);

}  // namespace kvo::station
