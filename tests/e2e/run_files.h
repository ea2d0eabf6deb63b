// Reading back what `station run` wrote: the CSV files and events.log.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvo::e2e {

namespace fs = std::filesystem;

// The files' times are minutes rounded to six decimals: a time read back is
// within half of this of the instant it stands for, a difference of two
// within all of it (a little more for the double arithmetic).
constexpr double kTimeResolutionMinutes = 1e-6 + 1e-12;

struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;  // empty cells read as NaN
};

inline std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cell += '"', ++i;
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

inline Csv readCsv(const fs::path& path) {
    Csv csv;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return csv;
    csv.header = splitCsvLine(line);
    while (std::getline(in, line)) {
        std::vector<double> row;
        for (const std::string& cell : splitCsvLine(line)) row.push_back(cell.empty() ? NAN : std::stod(cell));
        csv.rows.push_back(std::move(row));
    }
    return csv;
}

// The most places behind the decimal point among the value cells of a CSV
// file (every column but the time), and the first cell with that many: a
// value keeps the places of its source, without a binary tail.
struct DecimalPlaces {
    std::size_t most = 0;
    std::string cell;
};
inline DecimalPlaces mostDecimalPlaces(const fs::path& path) {
    DecimalPlaces places;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = splitCsvLine(line);
        for (std::size_t c = 1; c < cells.size(); ++c) {
            const std::size_t point = cells[c].find('.');
            const std::size_t n = point == std::string::npos ? 0 : cells[c].size() - point - 1;
            if (n > places.most) places = {n, cells[c]};
        }
    }
    return places;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogLine {
    double minutes = 0.0;  // since the run start
    std::string source, kind, text;
    long severity = 0, code = 0;
};

inline std::vector<LogLine> readEventsLog(const fs::path& path) {
    std::vector<LogLine> lines;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            const auto tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (f.size() < 8) continue;
        lines.push_back({std::stod(f[0]), f[1], f[2], f[7], std::stol(f[5]), std::stol(f[6])});
    }
    return lines;
}

// What events.log says of a USB HID box: its losses (1045), its returns
// (1046) and the reads that were no whole report (1005).
struct BoxWarnings {
    std::vector<LogLine> gone, back, dropped;
};
inline BoxWarnings readBoxWarnings(const fs::path& path) {
    BoxWarnings warnings;
    for (const LogLine& line : readEventsLog(path)) {
        if (line.kind != "error") continue;
        if (line.code == 1045) warnings.gone.push_back(line);
        if (line.code == 1046) warnings.back.push_back(line);
        if (line.code == 1005) warnings.dropped.push_back(line);
    }
    return warnings;
}

}  // namespace kvo::e2e
