// What `station run` writes: the chromatogram and spectra as CSV, the
// journal of events and errors, and a plot of the chromatogram.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/station/event_sinks.h"

namespace kvo::station {

struct ChannelTrace {
    std::string name;  // the module's channel name: the column header
    std::string unit;  // the channel's unit, for the plot's axis
    std::vector<double> values;
};

// Channels of one device sampled together: row i holds sample i of each
// channel, taken i sample periods after the run started.
struct Chromatogram {
    double samplePeriodSeconds = 0.0;
    std::vector<ChannelTrace> channels;
    // The plot's title line (instrument, serial number, start time); none when empty.
    std::string title;
};

struct SpectraSeries {
    double periodSeconds = 0.0;  // between spectra
    std::vector<double> wavelengthsNm;
    std::vector<std::vector<double>> spectra;
};

// Numbers as the station's files hold them: shortest text that reads back
// to the same double, '.' as decimal point whatever the locale.
std::string formatNumber(double value);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

// Header "time_min" and one column per channel; a channel that delivered
// fewer samples than another leaves its cells empty in the later rows.
void writeChromatogramCsv(std::ostream& out, const Chromatogram& chromatogram);
// Header "time_min" and one column per wavelength in nm; one row per spectrum.
void writeSpectraCsv(std::ostream& out, const SpectraSeries& spectra);
// One tab-separated line per record under a header line.
void writeEventsLog(std::ostream& out, const std::vector<EventRecord>& records);
// A line plot of every channel against time in minutes, on round axis ticks
// with labels and light grid lines, the axes titled with their units, the
// title above and a legend of the channels with their units; false when the
// picture could not be written.
bool writeChromatogramPng(const std::filesystem::path& path, const Chromatogram& chromatogram);

// One axis of the plot: [low, high] widened to whole multiples of a round step
// (1, 2, 2.5 or 5 times a power of ten) chosen for about `intervals` intervals,
// a tick at every multiple, and each tick's label ('.' as decimal point, as
// many decimals as the step needs). A range that is empty or not finite is
// taken as [low, low + 1].
struct PlotAxis {
    double low = 0.0;
    double high = 1.0;
    double step = 0.0;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};
PlotAxis plotAxis(double low, double high, double intervals);

}  // namespace kvo::station
