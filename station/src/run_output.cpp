#include "kvo/station/run_output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

namespace kvo::station {

namespace {

// How far one channel may run ahead of another before the rows it waits
// for are written with the lagging channel's cells empty: bounds the memory
// a silent channel can hold (about 40 s at the highest rate).
constexpr std::size_t kMaxPendingRows = 4096;

// Row times are computed from the row number, never summed, so that no
// rounding error accumulates over a long run.
std::string rowTime(std::size_t row, double periodSeconds) {
    return formatMinutes(static_cast<double>(row) * periodSeconds / 60.0);
}

// An input event names the module's pin, counted from 0; the run's files
// count inputs from 1, as events.csv and the instruments' labels do. An
// input edge (type 1) says which way the input went: its code is the new level.
std::string startText(const EventRecord& r) {
    long pin = -1;
    const std::string& text = r.text;
    if (text.rfind("pin ", 0) == 0) {
        const auto [end, ec] = std::from_chars(text.data() + 4, text.data() + text.size(), pin);
        if (ec != std::errc() || end != text.data() + text.size()) pin = -1;
    }
    if (pin < 0) return text;
    const std::string input = "input " + std::to_string(pin + 1);
    return r.severity == 1 ? input + (r.code != 0 ? " rising" : " falling") : input;
}

std::string logText(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::string formatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation: spreadsheets and readers of the files take "1e-07"
    // for text or misread it. The longest such text (the smallest
    // subnormal) is a little over 320 characters.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    if (ec != std::errc()) return "nan";
    // A 32-bit float the instrument sent, widened on the way, carries the
    // float's digits and no more: 18.393972, not 18.393972396850586, the
    // float's exact value. A double that is exactly some float is taken for
    // such a value; the float's shortest text is never longer than its own.
    const float narrow = std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
    if (static_cast<double>(narrow) == value) {
        char shorter[400];
        const auto [last, error] = std::to_chars(shorter, shorter + sizeof(shorter), narrow, std::chars_format::fixed);
        if (error == std::errc()) return std::string(shorter, last);
    }
    return std::string(buffer, end);
}

std::string formatMinutes(double minutes) {
    if (!std::isfinite(minutes)) return formatNumber(minutes);
    // Whole microminutes, divided once: the nearest double to a number of
    // six decimals, whose shortest text has at most six; adding 0 turns a
    // rounded -0 into 0.
    return formatNumber(std::round(minutes * 1e6) / 1e6 + 0.0);
}

std::string csvField(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void writeReadingsHeader(std::ostream& out, const std::pair<std::string, std::string>* columns, std::size_t count) {
    out << "time_min";
    for (std::size_t c = 0; c < count; ++c) out << ',' << csvField(columnName(columns[c].first, columns[c].second));
    out << '\n';
}

void writeReadingsRow(std::ostream& out, double minutes, const double* values, std::size_t count) {
    out << formatMinutes(minutes);
    for (std::size_t c = 0; c < count; ++c) {
        out << ',';
        if (!std::isnan(values[c])) out << formatNumber(values[c]);
    }
    out << '\n';
}

void makeNamesDistinct(std::vector<std::string>& names) {
    std::vector<std::string> given = names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto count = std::count(given.begin(), given.end(), given[i]);
        if (count < 2) continue;
        const auto place = std::count(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(i), given[i]);
        names[i] = given[i] + " " +
                   (count <= 26 ? std::string(1, static_cast<char>('A' + place)) : std::to_string(place + 1));
    }
}

std::string keepColumns(const std::string& csv, const std::vector<bool>& keep) {
    std::string kept;
    kept.reserve(csv.size());
    std::size_t column = 0;
    bool quoted = false, first = true;
    std::string field;
    auto endField = [&] {
        if (column < keep.size() && keep[column]) {
            if (!first) kept += ',';
            kept += field;
            first = false;
        }
        field.clear();
        ++column;
    };
    for (char c : csv) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ',') {
            endField();
        } else if (!quoted && c == '\n') {
            endField();
            kept += '\n';
            column = 0;
            first = true;
        } else {
            field += c;
        }
    }
    if (!field.empty() || column > 0) endField();
    return kept;
}

std::string columnName(const std::string& name, const std::string& unit) {
    return unit.empty() ? name : name + " [" + unit + "]";
}

std::string deliveredUnit(const std::string& baseUnit, double coefficientToBase) {
    if (baseUnit.empty()) return {};
    struct Prefix {
        double factor;
        const char* text;
    };
    static constexpr Prefix kPrefixes[] = {{1.0, ""}, {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}, {1e3, "k"}};
    for (const Prefix& p : kPrefixes)
        if (std::fabs(coefficientToBase - p.factor) <= p.factor * 1e-9) return p.text + baseUnit;
    if (!std::isfinite(coefficientToBase) || coefficientToBase <= 0.0) return baseUnit;
    return formatNumber(coefficientToBase) + " " + baseUnit;
}

std::string moduleTitle(const std::string& moduleFile) {
    std::string name = std::filesystem::path(moduleFile).stem().string();
    if (name.rfind("lib", 0) == 0) name.erase(0, 3);
    // The family prefix and the maker's word before the module's own name:
    // "KvoVakuOrvexDAD" is the OrvexDAD module.
    if (name.rfind("Kvo", 0) == 0) {
        const auto own = std::find_if(name.begin() + 4, name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (own != name.end()) name.erase(name.begin(), own);
    }
    return name;
}

std::string plotTitleText(const std::string& module, const std::string& instrument, const std::string& serialNumber,
                          const std::string& started) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::string title = module;
    // The instrument's own words follow the module's name when they add to it.
    if (!instrument.empty() && lower(instrument) != lower(module))
        title += title.empty() ? instrument : " (" + instrument + ")";
    for (const std::string& part : {serialNumber.empty() ? std::string() : "SN " + serialNumber, started}) {
        if (part.empty()) continue;
        if (!title.empty()) title += "  ";
        title += part;
    }
    return title;
}

void GapTally::add(bool isMissing) {
    if (!isMissing) {
        m_inGap = false;
        return;
    }
    ++missing;
    if (!m_inGap) ++gaps;
    m_inGap = true;
}

// ---- chromatogram.csv ----------------------------------------------------------------------

ChromatogramWriter::ChromatogramWriter(std::ostream& out, double periodSeconds, const std::vector<std::string>& columns)
    : m_out(out), m_periodSeconds(periodSeconds), m_columns(columns.size()), m_next(columns.size(), 0),
      m_gaps(columns.size()) {
    m_out << "time_min";
    for (const std::string& column : columns) m_out << ',' << csvField(column);
    m_out << '\n';
}

void ChromatogramWriter::add(std::size_t column, double value) {
    const std::size_t row = m_next.at(column)++;
    // A sample of a row already written (its channel lagged too far) was
    // counted missing there; writing it later would move it in time.
    if (row < m_written) return;
    const std::size_t offset = row - m_written;
    while (m_pending.size() - m_pendingFirst <= offset)
        m_pending.emplace_back(m_columns, std::numeric_limits<double>::quiet_NaN());
    m_pending[m_pendingFirst + offset][column] = value;
    writeCompleteRows();
}

void ChromatogramWriter::writeRow(const std::vector<double>& row, std::size_t filled) {
    m_out << rowTime(m_written, m_periodSeconds);
    for (std::size_t c = 0; c < m_columns; ++c) {
        m_out << ',';
        const double v = row[c];
        if (!std::isnan(v)) m_out << formatNumber(v);
        // A cell counts when its channel reached the row (or the row had to
        // go without it); the last rows of a run may be short by a sample.
        if (filled == m_columns || m_next[c] > m_written) m_gaps[c].add(std::isnan(v));
    }
    m_out << '\n';
    ++m_written;
    ++m_pendingFirst;
}

void ChromatogramWriter::writeCompleteRows() {
    while (m_pendingFirst < m_pending.size()) {
        const bool complete = std::all_of(m_next.begin(), m_next.end(), [&](std::size_t n) { return n > m_written; });
        const bool overdue = m_pending.size() - m_pendingFirst > kMaxPendingRows;
        if (!complete && !overdue) break;
        writeRow(m_pending[m_pendingFirst], m_columns);
    }
    // The written rows' storage goes once it makes up half the buffer.
    if (m_pendingFirst > 0 && m_pendingFirst * 2 >= m_pending.size()) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingFirst));
        m_pendingFirst = 0;
    }
}

void ChromatogramWriter::finish() {
    while (m_pendingFirst < m_pending.size()) writeRow(m_pending[m_pendingFirst], 0);
    m_pending.clear();
    m_pendingFirst = 0;
}

// ---- spectra.csv ---------------------------------------------------------------------------

SpectraWriter::SpectraWriter(std::ostream& out, double periodSeconds, std::string unit)
    : m_out(out), m_periodSeconds(periodSeconds), m_unit(std::move(unit)) {}

void SpectraWriter::setWavelengths(std::vector<double> wavelengthsNm) {
    if (!m_headerWritten) m_wavelengths = std::move(wavelengthsNm);
}

void SpectraWriter::writeHeader() {
    if (m_headerWritten) return;
    m_headerWritten = true;
    m_out << "time_min";
    for (double nm : m_wavelengths) m_out << ',' << csvField(columnName(formatNumber(nm) + " nm", m_unit));
    m_out << '\n';
}

void SpectraWriter::add(const double* values, std::size_t count) {
    writeHeader();
    const std::size_t n = std::min(count, m_wavelengths.size());
    const bool allMissing = std::all_of(values, values + count, [](double v) { return std::isnan(v); });
    m_lost.add(allMissing);
    bool someMissing = false;
    m_out << rowTime(m_rows, m_periodSeconds);
    for (std::size_t i = 0; i < m_wavelengths.size(); ++i) {
        m_out << ',';
        if (i < n && !std::isnan(values[i])) m_out << formatNumber(values[i]);
        else someMissing = true;
    }
    if (someMissing && !allMissing) ++m_incomplete;
    m_out << '\n';
    ++m_rows;
}

void SpectraWriter::finish() { writeHeader(); }

// ---- the plot's copy -----------------------------------------------------------------------

PlotCopy::PlotCopy(std::size_t channels, std::size_t maxPoints)
    : m_maxBuckets(std::max<std::size_t>(maxPoints, 4)), m_channels(channels), m_samples(channels, 0) {}

void PlotCopy::add(std::size_t channel, double value) {
    std::vector<Bucket>& buckets = m_channels.at(channel);
    const std::size_t at = m_samples[channel]++;
    if (buckets.empty() || buckets.back().count == m_bucket) buckets.emplace_back();
    Bucket& b = buckets.back();
    ++b.count;
    if (std::isfinite(value)) {
        if (!b.any || value < b.low) b.low = value, b.lowAt = at;
        if (!b.any || value > b.high) b.high = value, b.highAt = at;
        b.any = true;
    }
    // Buckets of one sample are the samples themselves; larger ones stand
    // for two points each.
    while (buckets.size() > (m_bucket == 1 ? m_maxBuckets : m_maxBuckets / 2)) merge();
}

void PlotCopy::merge() {
    m_bucket *= 2;
    for (std::vector<Bucket>& buckets : m_channels) {
        std::vector<Bucket> merged;
        merged.reserve(buckets.size() / 2 + 1);
        for (std::size_t i = 0; i < buckets.size(); i += 2) {
            Bucket b = buckets[i];
            if (i + 1 < buckets.size()) {
                const Bucket& next = buckets[i + 1];
                b.count += next.count;
                if (next.any) {
                    if (!b.any || next.low < b.low) b.low = next.low, b.lowAt = next.lowAt;
                    if (!b.any || next.high > b.high) b.high = next.high, b.highAt = next.highAt;
                    b.any = true;
                }
            }
            merged.push_back(b);
        }
        buckets = std::move(merged);
    }
}

void PlotCopy::fill(Chromatogram& chromatogram, double samplePeriodSeconds) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    chromatogram.samplePeriodSeconds =
        m_bucket == 1 ? samplePeriodSeconds : samplePeriodSeconds * static_cast<double>(m_bucket) / 2.0;
    for (std::size_t c = 0; c < m_channels.size() && c < chromatogram.channels.size(); ++c) {
        std::vector<double>& values = chromatogram.channels[c].values;
        values.clear();
        for (const Bucket& b : m_channels[c]) {
            if (m_bucket == 1) {
                values.push_back(b.any ? b.low : nan);
            } else if (!b.any) {
                values.insert(values.end(), {nan, nan});
            } else {
                values.push_back(b.lowAt <= b.highAt ? b.low : b.high);
                values.push_back(b.lowAt <= b.highAt ? b.high : b.low);
            }
        }
    }
}

// ---- events.log ----------------------------------------------------------------------------

void writeEventsLogHeader(std::ostream& out) {
    out << "time_min\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n";
}

// A line is dated by the event it tells: one that names its own time (a
// collector's mark, dated by the sample that decided it) at that time, not
// when the station heard of it. A time the event names ahead of that by more
// than a moment (where a delay will end) or none (0, a mark withdrawn) is not
// the event's: the line keeps the time it was heard.
void writeEventLine(std::ostream& out, const EventRecord& r, double zeroSeconds) {
    constexpr double kMomentMinutes = 1.0 / 60.0;
    double minutes = (r.seconds - zeroSeconds) / 60.0;
    if (r.ownMinutes && *r.ownMinutes > 0.0 && *r.ownMinutes <= minutes + kMomentMinutes) minutes = *r.ownMinutes;
    out << formatMinutes(minutes) << '\t' << r.source << '\t'
        << eventKindName(r.kind) << '\t' << r.devNo << '\t' << r.channel << '\t' << r.severity << '\t' << r.code
        << '\t' << logText(r.kind == EventKind::Start ? startText(r) : r.text) << '\n';
}

}  // namespace kvo::station
