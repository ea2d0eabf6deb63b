// What `station run` writes: the chromatogram and spectra as CSV rows while
// the data arrive, the journal of events and errors, and a plot of the
// chromatogram drawn at the end from a copy of bounded size.
//
// The writers are owned by the run and called on the station's main thread
// only; they write into a stream that the run flushes to its file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kvo/station/event_sinks.h"

namespace kvo::station {

struct ChannelTrace {
    std::string name;  // the module's channel name
    std::string unit;  // the unit of the values as the module delivers them
    std::vector<double> values;
    // The title of the value axis the channel is drawn against in a panel
    // of its own ("Pressure [MPa]"); empty: the panel of its unit.
    std::string axis = {};
};

// Channels of one device sampled together: value i of each channel was
// taken i sample periods after the run started (NaN: no sample there).
struct Chromatogram {
    double samplePeriodSeconds = 0.0;
    std::vector<ChannelTrace> channels;
    // The plot's title line: the instrument as it identified itself, its
    // serial number and the local time the run started; none when empty.
    std::string title;
    // Why the plot is empty, written across it (a demo run of a module that
    // sends no data); none when empty.
    std::string note;
};

// Numbers as the station's files hold them: shortest text that reads back
// to the same double, '.' as decimal point whatever the locale, never an
// exponent. A value that is exactly a 32-bit float gets the float's shortest
// text (the digits the instrument sent), which reads back to that float.
std::string formatNumber(double value);
// A time in minutes as every file of a run writes it: rounded to six
// decimals (the clock's resolution), so one sample has one text in all of
// them and the files join on it.
std::string formatMinutes(double minutes);
// The modules' run clock counts whole milliseconds: two reads it dates
// alike are one tick apart in the files.
constexpr double kModuleTickMinutes = 1.0 / 60000.0;
// A CSV text field: quoted when it holds a comma, a quote or a line break;
// text a spreadsheet would take for a formula (starting with =, +, -, @, a
// tab or a carriage return) gets a leading apostrophe inside quotes, so it
// reads as the text it is. Only for texts: numbers go through formatNumber.
std::string csvField(const std::string& text);
// Names that several channels share get a letter each in channel order
// ("Detector" four times: "Detector A" ... "Detector D"; a number past
// 26), so that every column of a file can be told apart.
void makeNamesDistinct(std::vector<std::string>& names);
// The CSV text with only the columns whose `keep` is true (a column past
// its end goes); quoted fields keep their commas and line breaks.
std::string keepColumns(const std::string& csv, const std::vector<bool>& keep);
// "Detector A [mAU]": a column's name with its unit (none: the name alone).
std::string columnName(const std::string& name, const std::string& unit);
// A file of readings at their own times (pump.csv, temperature.csv): the
// header "time_min" and each column's name with its unit; a row of the time
// and the values, NaN an empty cell.
void writeReadingsHeader(std::ostream& out, const std::pair<std::string, std::string>* columns, std::size_t count);
void writeReadingsRow(std::ostream& out, double minutes, const double* values, std::size_t count);
// The unit of the values a module delivers, from its base unit and the
// factor that turns them into it: ("AU", 0.001) -> "mAU", ("V", 1) -> "V";
// a factor without an SI prefix is written out ("0.5 V").
std::string deliveredUnit(const std::string& baseUnit, double coefficientToBase);

// The module a library holds, as its name reads in titles:
// "libKvoVakuOrvexDAD.so" -> "OrvexDAD".
std::string moduleTitle(const std::string& moduleFile);
// The plot's title line: the module, then the instrument as it identified
// itself (when that is not the module's name again), its serial number and
// the local time the run started; empty parts are left out.
// ("OrvexDAD (OD-800)  SN 1234  2026-12-14 10:00:00")
std::string plotTitleText(const std::string& module, const std::string& instrument, const std::string& serialNumber,
                          const std::string& started);

// Samples (or spectra) missing inside a run: how many, in how many gaps.
struct GapTally {
    std::size_t missing = 0;
    std::size_t gaps = 0;
    void add(bool missing);

private:
    bool m_inGap = false;
};

// chromatogram.csv: "time_min" and one column per channel; row i at
// i x period. A row is written once every channel delivered its sample of
// it (or when one channel runs too far ahead of another); a NaN is an empty
// cell, counted as a gap of its channel.
class ChromatogramWriter {
public:
    ChromatogramWriter(std::ostream& out, double periodSeconds, const std::vector<std::string>& columns);
    void add(std::size_t column, double value);
    // Writes the rows still waiting; a channel that delivered fewer samples
    // than another leaves its cells empty in the last rows.
    void finish();
    std::size_t rowsWritten() const { return m_written; }
    // The samples (gap places included) a column was given.
    std::size_t samples(std::size_t column) const { return m_next.at(column); }
    const GapTally& gaps(std::size_t column) const { return m_gaps.at(column); }

private:
    void writeRow(const std::vector<double>& row, std::size_t filled);
    void writeCompleteRows();

    std::ostream& m_out;
    double m_periodSeconds;
    std::size_t m_columns;
    std::vector<std::size_t> m_next;  // per column: the row its next sample belongs to
    std::vector<GapTally> m_gaps;
    // Rows from m_written on, waiting for a column's sample; a cell is NaN
    // until it is filled, so a row is complete when every m_next is past it.
    std::vector<std::vector<double>> m_pending;
    std::size_t m_pendingFirst = 0;  // index into m_pending of row m_written
    std::size_t m_written = 0;
};

// spectra.csv: "time_min" and one column per wavelength ("254 nm [mAU]");
// spectrum i at i x period. A spectrum of NaN points alone is a lost one:
// its row keeps its time and has empty cells.
class SpectraWriter {
public:
    SpectraWriter(std::ostream& out, double periodSeconds, std::string unit);
    // Before the first spectrum: the header is written with it (or at finish).
    void setWavelengths(std::vector<double> wavelengthsNm);
    bool hasWavelengths() const { return !m_wavelengths.empty(); }
    void add(const double* values, std::size_t count);
    void finish();
    std::size_t spectraWritten() const { return m_rows; }
    const GapTally& lost() const { return m_lost; }
    std::size_t incomplete() const { return m_incomplete; }  // some points missing

private:
    void writeHeader();

    std::ostream& m_out;
    double m_periodSeconds;
    std::string m_unit;
    std::vector<double> m_wavelengths;
    bool m_headerWritten = false;
    std::size_t m_rows = 0;
    GapTally m_lost;
    std::size_t m_incomplete = 0;
};

// A copy of every channel for the plot, of bounded size however long the
// run: consecutive samples are kept as buckets of their lowest and highest
// value (in the order they came), so that peaks stay in the picture. While a
// channel has no more than `maxPoints` samples the copy is exact.
class PlotCopy {
public:
    explicit PlotCopy(std::size_t channels, std::size_t maxPoints = 4096);
    void add(std::size_t channel, double value);
    // Fills each channel's values and the chromatogram's period (the
    // bucket's half when buckets are kept). The chromatogram holds one
    // ChannelTrace per channel already.
    void fill(Chromatogram& chromatogram, double samplePeriodSeconds) const;
    std::size_t bucketSize() const { return m_bucket; }

private:
    struct Bucket {
        double low = 0.0, high = 0.0;
        std::size_t lowAt = 0, highAt = 0;  // sample index of each
        std::size_t count = 0;              // samples in it
        bool any = false;                   // any finite sample
    };
    void merge();

    std::size_t m_maxBuckets;
    std::size_t m_bucket = 1;  // samples per bucket
    std::vector<std::vector<Bucket>> m_channels;
    std::vector<std::size_t> m_samples;
};

// events.log: one tab-separated line per record under a header, timed in
// minutes from `zeroSeconds` (journal time of the run start: the CSVs' zero).
void writeEventsLogHeader(std::ostream& out);
void writeEventLine(std::ostream& out, const EventRecord& record, double zeroSeconds);

// A line plot of every channel against time in minutes, on round axis ticks
// with labels and light grid lines, the axes titled with their units, the
// title above and a legend of the channels with their units; channels of
// different value axes (their units, or the axis they name) in panels
// stacked over one time axis. False when the picture could not be written.
bool writeChromatogramPng(const std::filesystem::path& path, const Chromatogram& chromatogram);
// The same into the open file `fd`, which stays open.
bool writeChromatogramPng(int fd, const Chromatogram& chromatogram);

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
