// A collector run's signal file comes from anywhere: another station's
// chromatogram, a spreadsheet, a hand edit. Whatever it holds, the reader
// either refuses it with a located message or answers a table the run can
// replay as it is: at least one row and one column, times finite, from 0
// on and strictly increasing, one cell per row in every column, each either
// a finite number or a lost sample counted as such. The replay then hands
// every sample out once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "kvo/station/signal_file.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kvo::station::SignalFileLimits limits;
    limits.maxLineBytes = 1024;
    limits.maxColumns = 8;
    limits.maxCells = 4096;
    kvo::station::SignalTable table;
    try {
        table = kvo::station::readSignalTable(in, "fuzz.csv", limits);
    } catch (const kvo::station::SignalFileError& error) {
        if (std::string(error.what()).rfind("fuzz.csv:", 0) != 0) fail();
        return 0;
    }
    const std::size_t rows = table.minutes.size();
    if (rows == 0 || table.columns.empty() || table.columns.size() > limits.maxColumns) fail();
    if (rows * (table.columns.size() + 1) > limits.maxCells) fail();
    double last = -std::numeric_limits<double>::infinity();
    for (double t : table.minutes) {
        if (!std::isfinite(t) || t < 0.0 || t <= last) fail();
        last = t;
    }
    std::size_t present = 0;
    for (const kvo::station::SignalColumn& column : table.columns) {
        if (column.values.size() != rows || column.name.empty()) fail();
        std::size_t lost = 0;
        for (double v : column.values) {
            if (std::isnan(v)) ++lost;
            else if (!std::isfinite(v)) fail();
        }
        if (lost != column.missing) fail();
        present += rows - lost;
    }
    kvo::station::SignalReplay replay(table);
    const auto range = replay.due(std::numeric_limits<double>::infinity());
    if (range.first != 0 || range.last != rows || !replay.finished()) fail();
    std::size_t fed = 0;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        replay.forEachRun(c, range, [&](const double* values, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i)
                if (std::isnan(values[i])) fail();
            fed += count;
        });
    if (fed != present) fail();
    return 0;
}
