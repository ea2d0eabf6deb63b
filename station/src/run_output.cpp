#include "kvo/station/run_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kvo::station {

std::string formatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, end);
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

// Row times are computed from the row number, never summed, so that no
// rounding error accumulates over a long run.
std::string rowTime(std::size_t row, double periodSeconds) {
    return formatNumber(static_cast<double>(row) * periodSeconds / 60.0);
}

std::string logText(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

void writeChromatogramCsv(std::ostream& out, const Chromatogram& chromatogram) {
    out << "time_min";
    std::size_t rows = 0;
    for (const ChannelTrace& channel : chromatogram.channels) {
        out << ',' << csvField(channel.name);
        rows = std::max(rows, channel.values.size());
    }
    out << '\n';
    for (std::size_t row = 0; row < rows; ++row) {
        out << rowTime(row, chromatogram.samplePeriodSeconds);
        for (const ChannelTrace& channel : chromatogram.channels) {
            out << ',';
            if (row < channel.values.size()) out << formatNumber(channel.values[row]);
        }
        out << '\n';
    }
}

void writeSpectraCsv(std::ostream& out, const SpectraSeries& spectra) {
    out << "time_min";
    for (double nm : spectra.wavelengthsNm) out << ',' << formatNumber(nm);
    out << '\n';
    for (std::size_t row = 0; row < spectra.spectra.size(); ++row) {
        out << rowTime(row, spectra.periodSeconds);
        const std::vector<double>& values = spectra.spectra[row];
        for (std::size_t i = 0; i < spectra.wavelengthsNm.size(); ++i) {
            out << ',';
            if (i < values.size()) out << formatNumber(values[i]);
        }
        out << '\n';
    }
}

void writeEventsLog(std::ostream& out, const std::vector<EventRecord>& records) {
    out << "time_s\tsource\tkind\tdevice\tchannel\tseverity\tcode\ttext\n";
    for (const EventRecord& r : records) {
        char time[32];
        const auto [end, ec] = std::to_chars(time, time + sizeof(time), r.seconds, std::chars_format::fixed, 3);
        out << (ec == std::errc() ? std::string(time, end) : std::string("?")) << '\t' << r.source << '\t'
            << eventKindName(r.kind) << '\t' << r.devNo << '\t' << r.channel << '\t' << r.severity << '\t' << r.code
            << '\t' << logText(r.text) << '\n';
    }
}

}  // namespace kvo::station
