// Everything one run writes, as it happens: the output folder, events.log,
// chromatogram.csv and spectra.csv row by row, the plot's bounded copy,
// and what was lost on the way.
//
// Owned by the run (`station run`) and called on the station's main thread
// only. A folder the user named and its events.log exist from the start,
// before any instrument is reached; a folder the run makes for itself comes
// once there is something to keep in it (useFolder); the CSV files from the
// moment the channels are known. Log lines wait until the run's zero is
// known (the run start, or the opening of the instrument for a run that
// never started), so that the whole log shares the CSVs' time base.
//
// A file the system refuses to write (a full disk) ends with its last
// whole row and takes no more; the others go on. Each such file is told
// once (newWriteFailures), its lost rows are among the losses, and the
// counts of rows are those in the files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kvo/station/event_sinks.h"
#include "kvo/station/event_table_csv.h"
#include "kvo/station/fractions_csv.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/pump_run.h"
#include "kvo/station/run_output.h"
#include "kvo/station/thermostat_run.h"

namespace kvo::station {

struct RecordedColumn {
    std::string name;
    std::string unit;
    // The plot's value axis for the column (see ChannelTrace::axis).
    std::string axis = {};
};

class RunRecorder {
public:
    // Throws OutputFolderError.
    RunRecorder(const std::filesystem::path& dir, bool overwrite, bool verbose);
    // Without a folder yet: the log keeps its lines until useFolder.
    explicit RunRecorder(bool verbose);
    // The folder, made or checked as the constructor's; once only. Throws
    // OutputFolderError.
    void useFolder(const std::filesystem::path& dir, bool overwrite);
    bool hasFolder() const { return m_folder != nullptr; }
    // After close(): the folder goes when it holds nothing but the log of a
    // run that never started (OutputFolder::removeIfUnstarted).
    bool removeUnstartedFolder() { return m_folder && m_folder->removeIfUnstarted(); }

    // Empty while there is none.
    const std::filesystem::path& folder() const;

    // Journal time the log counts from until the run starts.
    void setProvisionalZero(double seconds) { m_zero = seconds; }
    // A record from the journal: data and auxiliary-signal notifications and
    // the runtime's own lines only when verbose.
    void log(const EventRecord& record);

    // The data files and their headers; no spectra file without a spectral channel.
    void openData(const std::vector<RecordedColumn>& columns, double samplePeriodSeconds, bool spectral,
                  double spectraPeriodSeconds, const std::string& spectraUnit);
    // The run started at journal time `zeroSeconds`: the waiting log lines go out.
    void startRun(double zeroSeconds);
    bool started() const { return m_started; }

    // The module's auxiliary signals (an Ulvo detector's wavelength) in
    // signals.csv: a column per signal after time_min (named with its unit),
    // a row per sample at the module's own time, with only its signal's cell
    // filled, since the signals keep times of their own.
    // A collector that follows its own run writes its one signal as
    // signal.csv (`fileName`), in the same form.
    void openSignals(const std::vector<std::string>& names, const char* fileName = "signals.csv");
    void signalSample(std::size_t signal, double minutes, double value);
    std::size_t signalRows() const { return inFile(m_signalRows, m_signalsFile); }
    // A signal box's input edges in events.csv: "time_min", "input" (1, 2,
    // ...) and "level" (1 on, 0 off), a row per edge at its time.
    void openInputEdges();
    void inputEdge(double minutes, long input, bool level);
    std::size_t inputEdges() const { return inFile(m_inputEdges, m_inputEdgesFile); }

    // A fraction collector's result table in fractions.csv, a row each
    // time the collector closes a fraction.
    void openFractions(const std::vector<FractionColumn>& columns);
    void fraction(const std::vector<std::string>& cells);
    std::size_t fractions() const { return m_fractions ? inFile(m_fractions->rowsWritten(), m_fractionsFile) : 0; }
    // The event table of a collector that follows its own run in
    // events.csv, a row each time the collector closes an interval.
    void openCollectorEvents(const std::vector<FractionColumn>& columns);
    void collectorEvent(const std::vector<std::string>& cells);
    std::size_t collectorEvents() const {
        return m_eventTable ? inFile(m_eventTable->rowsWritten(), m_eventTableFile) : 0;
    }

    // A pump's readings in pump.csv, each row at its own time, and their
    // plot in pump.png in place of the chromatogram's: the plot takes a
    // sample at its place on the grid of `samplePeriodSeconds` (a reading
    // taken late still lands where it belongs; a grid point without one
    // stays a gap in the lines). `solvents`: the pump's channels, whose
    // shares are its composition columns.
    void openPump(double samplePeriodSeconds, std::size_t solvents);
    void pumpSample(const PumpSample& sample);
    std::size_t pumpRows() const { return m_pump ? inFile(m_pump->rowsWritten(), m_pumpFile) : 0; }
    // A thermostat's status reads in temperature.csv, each row at its own
    // time, and their plot in temperature.png on the grid of
    // `samplePeriodSeconds`, as a pump's.
    void openTemperature(double samplePeriodSeconds);
    void temperatureSample(const TemperatureSample& sample);
    // The reads missing between the last one and the run's end.
    void endTemperature(double endMinutes);
    std::size_t temperatureRows() const {
        return m_temperature ? inFile(m_temperature->rowsWritten(), m_temperatureFile) : 0;
    }
    // The picture close() draws.
    const std::string& plotName() const { return m_plotName; }

    void sample(std::size_t column, double value);
    void spectrum(const double* values, std::size_t count, const std::vector<double>& wavelengthsNm);

    // Hands what is buffered to the kernel when `force` or half a second
    // passed since the last time (`now`: journal time).
    void flush(double now, bool force);
    // The files that failed since the last call, each told once: "cannot
    // write PATH: REASON".
    std::vector<std::string> newWriteFailures();
    // Rows still waiting for a lagging channel or a read after them, and the spectra header.
    void finishRows();
    // The log's waiting lines, the plot drawn (from `title`, which gets the
    // channels and the plot's copy) and the files closed. A file that could
    // not be written is a write failure as flush() finds one; a plot that
    // could not be drawn is told in events.log and among the losses, and
    // close answers false. Without a folder nothing is written.
    bool close(Chromatogram title);
    // Why the plot was not drawn ("No space left on device"); "" when it was.
    const std::string& plotFailure() const { return m_plotFailure; }

    std::size_t rows() const { return m_chromatogram ? inFile(m_chromatogram->rowsWritten(), m_csv) : 0; }
    // The samples (gap places included) a chromatogram column was given.
    std::size_t samples(std::size_t column) const { return m_chromatogram ? m_chromatogram->samples(column) : 0; }
    std::size_t spectra() const { return m_spectra ? inFile(m_spectra->spectraWritten(), m_spectraFile) : 0; }
    // The spectra (lost ones included) spectra.csv was given.
    std::size_t spectraGiven() const { return m_spectra ? m_spectra->spectraWritten() : 0; }
    bool spectral() const { return m_spectra != nullptr; }
    double samplePeriodSeconds() const { return m_period; }
    // What was lost in the files, one part per channel with losses
    // ("Detector A 45 samples (4.5 s) in 1 gap") and per file that could
    // not take all of its rows ("spectra.csv: 120 rows not written (No
    // space left on device)") or was not drawn ("chromatogram.png not drawn
    // (...)"); empty: nothing.
    std::vector<std::string> losses() const;
    // Whether a file could not take all of its rows, or the plot was not drawn.
    bool writeFailed() const;

private:
    // Of `rows` given to a file, those that reached it.
    static std::size_t inFile(std::size_t rows, const std::unique_ptr<OutputFile>& file) {
        const std::size_t lost = file ? file->rowsLost() : 0;
        return rows > lost ? rows - lost : 0;
    }
    std::vector<const std::unique_ptr<OutputFile>*> files() const;
    OutputFolder& outputFolder();
    bool dropEmptySignals();
    // The plot of a pump or a thermostat: the readings on their grid, a
    // column per value, a grid point without a reading left a gap.
    void openGridPlot(double samplePeriodSeconds, const std::vector<RecordedColumn>& columns, const char* plotName);
    void plotOnGrid(double minutes, const double* values, std::size_t count);
    void plotTemperatures(const std::vector<TemperatureSample>& rows);

    std::unique_ptr<OutputFolder> m_folder;
    bool m_verbose;
    std::vector<const OutputFile*> m_failuresTold;
    std::unique_ptr<OutputFile> m_events;
    std::unique_ptr<OutputFile> m_csv;
    std::unique_ptr<OutputFile> m_spectraFile;
    std::unique_ptr<OutputFile> m_signalsFile;
    std::unique_ptr<OutputFile> m_fractionsFile;
    std::unique_ptr<FractionsWriter> m_fractions;
    std::unique_ptr<OutputFile> m_eventTableFile;
    std::unique_ptr<EventTableWriter> m_eventTable;
    std::size_t m_signalCount = 0;
    // Which signals had a sample: a signal without any is left out of the
    // file when the run closes.
    std::vector<bool> m_signalFilled;
    // Each signal's last row time: a poll that caught up on a late one
    // within the same tick gets the next tick, so its rows keep their order.
    std::vector<double> m_signalLast;
    std::string m_signalsName;
    std::size_t m_signalRows = 0;
    std::unique_ptr<OutputFile> m_inputEdgesFile;
    std::size_t m_inputEdges = 0;
    std::unique_ptr<ChromatogramWriter> m_chromatogram;
    std::unique_ptr<SpectraWriter> m_spectra;
    std::unique_ptr<OutputFile> m_pumpFile;
    std::unique_ptr<PumpWriter> m_pump;
    std::unique_ptr<OutputFile> m_temperatureFile;
    std::unique_ptr<TemperatureWriter> m_temperature;
    std::size_t m_gridPlotted = 0;  // grid points of a pump's or thermostat's plot filled so far
    std::string m_plotName = "chromatogram.png";
    std::unique_ptr<PlotCopy> m_plot;
    std::vector<RecordedColumn> m_columns;
    double m_period = 0.0;
    double m_spectraPeriod = 0.0;
    bool m_started = false;
    double m_zero = 0.0;
    std::vector<EventRecord> m_waiting;
    double m_lastFlush = -1.0;
    bool m_closed = false;
    std::string m_rewriteFailure;  // signals.csv could not lose its empty columns
    std::string m_plotFailure;     // why the plot was not drawn
    double m_lastSeconds = 0.0;    // journal time of the last line logged
};

}  // namespace kvo::station
