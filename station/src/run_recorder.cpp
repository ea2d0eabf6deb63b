/*
 * Writes one run to an output folder as it happens: an event log, CSV tables for whichever kinds
 * of data were opened, and a plot image at the end. Each open method creates a file and the writer
 * that formats its rows, and the sample methods then feed that writer and, for chromatograms,
 * pumps and temperatures, the decimated copy in m_plot as well. Events may arrive before the
 * folder or the run's zero time is known, and wait in m_waiting until both are. A run ends with
 * finishRows() and then close(), which draws the plot, closes the files and may rewrite the
 * signals table. Failures are kept by the files and the recorder, for newWriteFailures(),
 * writeFailed() and losses() to report.
 */
#include "kvo/station/run_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "kvo/station/run_support.h"

namespace kvo::station {

namespace {

// Rows reach the files at least this often: a station killed outright
// loses no more than this of its run.
constexpr double kFlushSeconds = 0.5;

// A pump's readings on three value axes: the flows together, the pressure,
// the composition's shares together.
std::string pumpAxis(const std::string& name, const std::string& unit) {
    // The axis label does the grouping: columns given the same label share an axis, so the names
    // of the individual flows and shares are left out of it.
    if (unit == "%") return "Composition [%]";
    if (unit == "ml/min") return "Flow [ml/min]";
    return columnName(name, unit);
}

// A thermostat's temperatures on one axis, its Ready state (0 or 1) on its own.
std::string temperatureAxis(const std::string& name, const std::string& unit) {
    return unit.empty() ? name : columnName("Temperature", unit);
}

// A fraction collector moves its delay marker (where the eluent that
// reaches it now left the detector) at every poll, about nine times a
// second: the markers would drown the fractions' own lines.
bool isDelayMarker(const EventRecord& record) {
    return record.kind == EventKind::Event && record.text.rfind("Fraction Delay", 0) == 0;
}

}  // namespace

RunRecorder::RunRecorder(const std::filesystem::path& dir, bool overwrite, bool verbose) : m_verbose(verbose) {
    useFolder(dir, overwrite);
}

// Without a folder only events can be taken, and they are held in memory; the open methods throw
// through outputFolder() until useFolder() has been called.
RunRecorder::RunRecorder(bool verbose) : m_verbose(verbose) {}

// The first folder stays for the whole run and later calls do nothing. m_folder is set only once
// events.log exists, so if creating either throws, the recorder still counts as having no folder
// and the call can be repeated.
void RunRecorder::useFolder(const std::filesystem::path& dir, bool overwrite) {
    if (m_folder) return;
    auto folder = std::make_unique<OutputFolder>(dir, overwrite);
    m_events = folder->create("events.log");
    m_folder = std::move(folder);
    writeEventsLogHeader(m_events->stream());
    // Waiting events can be dated only if startRun() has already set the zero; otherwise they stay
    // queued and startRun() writes them.
    if (m_started) {
        for (const EventRecord& r : m_waiting) writeEventLine(m_events->stream(), r, m_zero);
        m_waiting.clear();
    }
}

// The empty path is static because a reference is returned: it must outlive the call.
const std::filesystem::path& RunRecorder::folder() const {
    static const std::filesystem::path none;
    return m_folder ? m_folder->path() : none;
}

OutputFolder& RunRecorder::outputFolder() {
    if (!m_folder) throw OutputFolderError("the run has no output folder yet");
    return *m_folder;
}

// The one list that flushing, closing and failure reports go through: a new output file has to be
// added here or it gets none of them. The entries point at the members themselves, which are null
// for files not opened, so callers test each before use.
std::vector<const std::unique_ptr<OutputFile>*> RunRecorder::files() const {
    return {&m_csv,      &m_spectraFile,     &m_signalsFile,    &m_fractionsFile, &m_eventTableFile,
            &m_pumpFile, &m_temperatureFile, &m_inputEdgesFile, &m_events};
}

void RunRecorder::log(const EventRecord& record) {
    if (!m_verbose && (record.kind == EventKind::Data || record.kind == EventKind::Auxiliary ||
                       record.kind == EventKind::RuntimeMessage || isDelayMarker(record)))
        return;
    if (m_closed) return;
    // Kept as a maximum because records may come out of time order; close() dates its own line
    // with it, having no clock to ask.
    m_lastSeconds = std::max(m_lastSeconds, record.seconds);
    // A delay marker's time is a place on the signal, not when it moved:
    // its line keeps the time it was heard.
    EventRecord line = record;
    if (isDelayMarker(line)) line.ownMinutes.reset();
    if (!m_started || !m_events) m_waiting.push_back(std::move(line));
    else writeEventLine(m_events->stream(), line, m_zero);
}

// Names are made distinct before the units are joined on, so two columns named "UV" become "UV A"
// and "UV B" even if their units differ. The distinct names go to the file's header, the plot and
// losses() alike.
void RunRecorder::openData(const std::vector<RecordedColumn>& columns, double samplePeriodSeconds, bool spectral,
                           double spectraPeriodSeconds, const std::string& spectraUnit) {
    m_columns = columns;
    std::vector<std::string> given;
    for (const RecordedColumn& column : columns) given.push_back(column.name);
    makeNamesDistinct(given);
    for (std::size_t c = 0; c < columns.size(); ++c) m_columns[c].name = given[c];
    m_period = samplePeriodSeconds;
    m_spectraPeriod = spectraPeriodSeconds;
    std::vector<std::string> names;
    for (const RecordedColumn& column : m_columns) names.push_back(columnName(column.name, column.unit));
    // The files come before their writers, which keep a reference to the stream and write the
    // header into it at once or with the first spectrum.
    m_csv = outputFolder().create("chromatogram.csv");
    if (spectral) m_spectraFile = outputFolder().create("spectra.csv");
    m_chromatogram = std::make_unique<ChromatogramWriter>(m_csv->stream(), samplePeriodSeconds, names);
    m_plot = std::make_unique<PlotCopy>(columns.size());
    if (spectral)
        m_spectra = std::make_unique<SpectraWriter>(m_spectraFile->stream(), spectraPeriodSeconds, spectraUnit);
}

// Event times are written relative to this zero, which is why earlier events had to wait. One
// heard at 95 s with a zero of 100 s is dated -0.083333 min, unless it names a usable time of its
// own.
void RunRecorder::startRun(double zeroSeconds) {
    m_zero = zeroSeconds;
    m_started = true;
    if (!m_events) return;
    for (const EventRecord& r : m_waiting) writeEventLine(m_events->stream(), r, m_zero);
    m_waiting.clear();
}

void RunRecorder::openSignals(const std::vector<std::string>& names, const char* fileName) {
    m_signalsFile = outputFolder().create(fileName);
    m_signalsName = fileName;
    m_signalCount = names.size();
    m_signalFilled.assign(names.size(), false);
    // Minus infinity plus a tick is still minus infinity, so a signal's first sample is never
    // moved.
    m_signalLast.assign(names.size(), -std::numeric_limits<double>::infinity());
    std::ostream& out = m_signalsFile->stream();
    out << "time_min";
    for (const std::string& name : names) out << ',' << csvField(name);
    out << '\n';
}

void RunRecorder::signalSample(std::size_t signal, double minutes, double value) {
    if (!m_signalsFile || signal >= m_signalCount) return;
    // Times within one signal must rise by at least a tick: a sample at or before the previous one
    // is moved to one tick after it. Signals are not held to each other's times, so rows stand in
    // order of arrival.
    if (minutes < m_signalLast[signal] + kModuleTickMinutes) minutes = m_signalLast[signal] + kModuleTickMinutes;
    m_signalLast[signal] = minutes;
    std::ostream& out = m_signalsFile->stream();
    out << formatMinutes(minutes);
    for (std::size_t s = 0; s < m_signalCount; ++s) {
        out << ',';
        // A poll that saw no new sample (the module's NaN) is an empty cell at its place.
        if (s == signal && !std::isnan(value)) out << formatNumber(value);
    }
    out << '\n';
    ++m_signalRows;
    m_signalFilled[signal] = true;
}

void RunRecorder::openInputEdges() {
    m_inputEdgesFile = outputFolder().create("events.csv");
    m_inputEdgesFile->stream() << "time_min,input,level\n";
}

// The input number is written as given, without the 1 that startText() adds to a pin, so the
// caller must already count from 1.
void RunRecorder::inputEdge(double minutes, long input, bool level) {
    if (!m_inputEdgesFile) return;
    m_inputEdgesFile->stream() << formatMinutes(minutes) << ',' << input << ',' << (level ? 1 : 0) << '\n';
    ++m_inputEdges;
}

void RunRecorder::openFractions(const std::vector<FractionColumn>& columns) {
    m_fractionsFile = outputFolder().create("fractions.csv");
    m_fractions = std::make_unique<FractionsWriter>(m_fractionsFile->stream(), columns);
}

void RunRecorder::fraction(const std::vector<std::string>& cells) {
    if (m_fractions) m_fractions->addRow(cells);
}

// The file has the same name as the one openInputEdges() creates, so a run should use one or the
// other.
void RunRecorder::openCollectorEvents(const std::vector<FractionColumn>& columns) {
    m_eventTableFile = outputFolder().create("events.csv");
    m_eventTable = std::make_unique<EventTableWriter>(m_eventTableFile->stream(), columns);
}

void RunRecorder::collectorEvent(const std::vector<std::string>& cells) {
    if (m_eventTable) m_eventTable->addRow(cells);
}

// A recorder has a single plot: these are the members openData() fills too, so a later open
// replaces the earlier one's columns, period and plot data.
void RunRecorder::openGridPlot(double samplePeriodSeconds, const std::vector<RecordedColumn>& columns,
                               const char* plotName) {
    m_period = samplePeriodSeconds;
    m_columns = columns;
    m_plot = std::make_unique<PlotCopy>(m_columns.size());
    m_plotName = plotName;
}

// PlotCopy places values by their number, not their time, so readings are fitted to a regular grid
// first. With a period of 0.5 s, a reading at 0.05 min (3 s) belongs to point 6; if four points
// are plotted so far, points 4 and 5 are filled with NaN and show as a gap.
void RunRecorder::plotOnGrid(double minutes, const double* values, std::size_t count) {
    // Written as negated comparisons so that a NaN period or time is turned away too.
    if (!(m_period > 0.0) || !(minutes >= 0.0)) return;
    const auto at = static_cast<std::size_t>(std::llround(minutes * 60.0 / m_period));
    if (at < m_gridPlotted) return;  // its grid point has a reading already
    for (; m_gridPlotted < at; ++m_gridPlotted)
        for (std::size_t c = 0; c < count; ++c) m_plot->add(c, std::nan(""));
    for (std::size_t c = 0; c < count; ++c) m_plot->add(c, values[c]);
    ++m_gridPlotted;
}

void RunRecorder::openPump(double samplePeriodSeconds, std::size_t solvents) {
    m_pumpFile = outputFolder().create("pump.csv");
    m_pump = std::make_unique<PumpWriter>(m_pumpFile->stream(), solvents);
    std::vector<RecordedColumn> columns;
    for (const auto& [name, unit] : m_pump->columns()) columns.push_back({name, unit, pumpAxis(name, unit)});
    openGridPlot(samplePeriodSeconds, columns, "pump.png");
}

// Every sample goes to the file; the plot takes only the first reading at each grid point.
void RunRecorder::pumpSample(const PumpSample& sample) {
    if (!m_pump) return;
    m_pump->add(sample);
    const std::vector<double> values = m_pump->values(sample);
    plotOnGrid(sample.minutes, values.data(), values.size());
}

void RunRecorder::openTemperature(double samplePeriodSeconds) {
    m_temperatureFile = outputFolder().create("temperature.csv");
    m_temperature = std::make_unique<TemperatureWriter>(m_temperatureFile->stream(), samplePeriodSeconds);
    std::vector<RecordedColumn> columns;
    for (const auto& [name, unit] : TemperatureWriter::columns())
        columns.push_back({name, unit, temperatureAxis(name, unit)});
    openGridPlot(samplePeriodSeconds, columns, "temperature.png");
}

// Plots the rows the writer hands back rather than the raw samples, so one sample may add no point
// or several.
void RunRecorder::plotTemperatures(const std::vector<TemperatureSample>& rows) {
    for (const TemperatureSample& row : rows) {
        const std::array<double, TemperatureWriter::kColumns> values = TemperatureWriter::values(row);
        plotOnGrid(row.minutes, values.data(), values.size());
    }
}

void RunRecorder::temperatureSample(const TemperatureSample& sample) {
    if (m_temperature) plotTemperatures(m_temperature->add(sample));
}

void RunRecorder::endTemperature(double endMinutes) {
    if (m_temperature) plotTemperatures(m_temperature->finish(endMinutes));
}

// Needs openData() first and no close() yet, since neither output is tested here.
void RunRecorder::sample(std::size_t column, double value) {
    m_chromatogram->add(column, value);
    m_plot->add(column, value);
}

// The first spectrum's wavelengths make the header, which is written with that spectrum; later
// ones cannot change it.
void RunRecorder::spectrum(const double* values, std::size_t count, const std::vector<double>& wavelengthsNm) {
    if (!m_spectra) return;
    if (!m_spectra->hasWavelengths()) m_spectra->setWavelengths(wavelengthsNm);
    m_spectra->add(values, count);
}

// A negative m_lastFlush means nothing was flushed yet, so the first call always goes through.
// After a flush at 10.0 s, a call at 10.3 s is skipped and one at 10.5 s flushes.
void RunRecorder::flush(double now, bool force) {
    if (!force && m_lastFlush >= 0.0 && now - m_lastFlush < kFlushSeconds) return;
    m_lastFlush = now;
    for (const std::unique_ptr<OutputFile>* file : files())
        if (*file) (*file)->flush();
}

// Tells each failure once, so it can be polled during the run. A failed rewrite arises only in
// close(), so one more call is needed after that to learn of it.
std::vector<std::string> RunRecorder::newWriteFailures() {
    std::vector<std::string> failures;
    for (const std::unique_ptr<OutputFile>* file : files()) {
        const OutputFile* f = file->get();
        if (!f || !f->failed() ||
            std::find(m_failuresTold.begin(), m_failuresTold.end(), f) != m_failuresTold.end())
            continue;
        m_failuresTold.push_back(f);
        failures.push_back(f->failure());
    }
    if (!m_rewriteFailure.empty()) failures.push_back(std::exchange(m_rewriteFailure, {}));
    return failures;
}

bool RunRecorder::writeFailed() const {
    if (!m_plotFailure.empty()) return true;
    for (const std::unique_ptr<OutputFile>* file : files())
        if (*file && ((*file)->failed() || (*file)->rowsLost())) return true;
    return false;
}

// Must run before close(), which does not call it: rows still held back would be missing from the
// files, and the temperatures released here also need m_plot, which close() discards.
void RunRecorder::finishRows() {
    if (m_chromatogram) m_chromatogram->finish();
    if (m_spectra) m_spectra->finish();
    if (m_temperature) plotTemperatures(m_temperature->release());
}

// The result says only whether the plot was drawn; files that failed to write or close are learned
// from writeFailed() and newWriteFailures().
bool RunRecorder::close(Chromatogram title) {
    if (m_closed) return true;
    // A run that ended before it started still gets its waiting events into the log.
    if (!m_started) startRun(m_zero);
    if (!m_folder) {
        m_closed = true;
        return true;
    }
    // The plot before the files close: events.log tells it if it could not be drawn.
    bool drawn = true;
    if (m_plot) {
        // The channels must exist before fill(), which puts values only into channels it finds.
        for (const RecordedColumn& column : m_columns) title.channels.push_back({column.name, column.unit, {}, column.axis});
        m_plot->fill(title, m_period);
        m_plot.reset();
        int error = 0;
        // errno is cleared before drawing and saved straight after, because the calls that follow
        // inside writeWhole() may change it.
        drawn = m_folder->writeWhole(m_plotName, [&](int fd) {
            errno = 0;
            const bool written = writeChromatogramPng(fd, title);
            error = written ? 0 : errno;
            return written;
        });
        if (!drawn) {
            // Else the temporary could not be made or put in its place.
            if (error == 0) error = errno;
            m_plotFailure = error ? std::generic_category().message(error) : "reason unknown";
            EventRecord line;
            line.seconds = m_lastSeconds;
            line.source = "station";
            line.kind = EventKind::Run;
            line.text = "could not draw " + m_plotName + ": " + m_plotFailure;
            log(line);
        }
    }
    // Set only now, since log() drops everything once it is true and the line about a failed plot
    // has to get through.
    m_closed = true;
    bool written = true;
    // One failed close does not stop the others. All files are closed before the signals table is
    // read back, so that its buffered rows are in it.
    for (const std::unique_ptr<OutputFile>* file : files())
        if (*file && !(*file)->close()) written = false;
    // A file that failed keeps its columns as they are.
    if (written && !dropEmptySignals()) m_rewriteFailure = "cannot rewrite " + m_signalsName;
    return drawn;
}

// A module may announce signals it never samples (a box's inputs it has
// nothing to report of): columns empty in every row tell the user nothing.
bool RunRecorder::dropEmptySignals() {
    if (m_signalsName.empty() || m_signalRows == 0) return true;
    if (std::all_of(m_signalFilled.begin(), m_signalFilled.end(), [](bool filled) { return filled; })) return true;
    const std::optional<std::string> written = m_folder->read(m_signalsName);
    if (!written) return false;
    // The leading true keeps time_min, which m_signalFilled does not count. With three signals of
    // which only the second was sampled, the row "5,,1.2," becomes "5,1.2".
    std::vector<bool> keep{true};
    keep.insert(keep.end(), m_signalFilled.begin(), m_signalFilled.end());
    const std::string kept = keepColumns(*written, keep);
    return m_folder->writeWhole(m_signalsName, [&](int fd) { return writeAll(fd, kept); });
}

// Complete only after finishRows() and close(), as the last gaps, write failures and a failed plot
// are settled there. A spectrum with no values at all counts as lost, one with some as incomplete,
// never both.
std::vector<std::string> RunRecorder::losses() const {
    std::vector<std::string> parts;
    if (m_chromatogram)
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const GapTally& gaps = m_chromatogram->gaps(c);
            if (gaps.missing) parts.push_back(channelLossText(m_columns[c].name, gaps.missing, gaps.gaps, m_period));
        }
    if (m_spectra && m_spectra->lost().missing)
        parts.push_back(
            channelLossText("spectra", m_spectra->lost().missing, m_spectra->lost().gaps, m_spectraPeriod, "spectra"));
    if (m_spectra && m_spectra->incomplete())
        parts.push_back(std::to_string(m_spectra->incomplete()) + " spectra with missing points");
    if (m_temperature && m_temperature->missed().missing)
        parts.push_back(channelLossText("temperature", m_temperature->missed().missing, m_temperature->missed().gaps,
                                        m_period, "reads"));
    for (const std::unique_ptr<OutputFile>* file : files())
        if (*file && (*file)->failed())
            parts.push_back((*file)->path().filename().string() + ": " + std::to_string((*file)->rowsLost()) +
                            ((*file)->rowsLost() == 1 ? " row" : " rows") + " not written (" +
                            (*file)->failureReason() + ")");
    if (!m_plotFailure.empty()) parts.push_back(m_plotName + " not drawn (" + m_plotFailure + ")");
    return parts;
}

}  // namespace kvo::station
