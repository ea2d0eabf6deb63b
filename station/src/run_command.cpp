#include "kvo/station/run_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/base/keytree_json.h"
#include "kvo/sim/model_registry.h"
#if KVO_SIM_HAVE_HID
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#endif
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/station/bstr.h"
#include "kvo/station/collector_feed.h"
#include "kvo/station/commands.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/module.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/pump_run.h"
#include "kvo/station/run_hooks.h"
#include "kvo/station/run_recorder.h"
#include "kvo/station/run_output.h"
#include "kvo/station/run_support.h"
#include "kvo/station/show_session.h"
#include "kvo/station/signal_file.h"
#include "kvo/station/thermostat_run.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"

namespace kvo::station {

namespace {

constexpr long kDevNo = 1;
// How long the instrument may take from opening to accepting the method:
// the module connects (5 s connect time-out) and identifies it first.
constexpr std::chrono::seconds kConnectWait{12};
constexpr std::chrono::milliseconds kRetryPause{250};
// The longest the station waits for an event without looking at a stop request.
constexpr std::chrono::milliseconds kStopCheck{200};
constexpr std::chrono::seconds kUnloadWait{5};
// One GetData call's capacity; a channel's backlog is read in several.
constexpr long kReadCapacity = 1 << 16;
// Reads per channel and pass: bounds a pass even if a module kept answering.
constexpr int kMaxReadsPerPass = 4096;
constexpr double kLinkLossGraceSeconds = 1.0;
// The runtime's report that a lost link is back.
constexpr long kLinkRestoredCode = 1046;
// A collector's report that it used its last tube ("... (tube N)").
constexpr long kEndOfRackCode = 3714;

// The type of the input events a device fires when one of its digital
// inputs changes; the record's text names the pin ("pin N").
constexpr long kInputEdgeType = 1;

// The input (1, 2, ...) of an input event: its pin plus 1; 0 when the record
// names no pin.
long inputOfEdge(const EventRecord& r) {
    long pin = -1;
    if (r.text.rfind("pin ", 0) == 0) {
        const char* first = r.text.data() + 4;
        const auto [end, ec] = std::from_chars(first, r.text.data() + r.text.size(), pin);
        if (ec != std::errc() || end != r.text.data() + r.text.size()) pin = -1;
    }
    return pin >= 0 ? pin + 1 : 0;
}

// The tube an end-of-rack report names; 0 when it names none.
long reportedTube(const std::string& text) {
    const std::string::size_type at = text.rfind("(tube ");
    if (at == std::string::npos) return 0;
    long tube = 0;
    const char* first = text.data() + at + 6;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), tube);
    return ec == std::errc() && end < text.data() + text.size() && *end == ')' && tube > 0 ? tube : 0;
}
// Progress: redrawn on a terminal; a line of its own this often otherwise.
constexpr double kTerminalProgressSeconds = 0.5;
constexpr double kLogProgressSeconds = 10.0;
// Samples held before a channel's start mark: a module that marks no start
// has its samples taken as the run's once this many came.
constexpr std::size_t kMaxHeldSamples = 4096;
// The same for spectra: about ten seconds of a 5 Hz stream.
constexpr std::size_t kMaxHeldSpectra = 64;
// A collector's signal is fed at most this late: the worker looks at it
// every 25 ms.
constexpr std::chrono::milliseconds kFeedStep{10};
// After the run end, how often the station asks a collector for its method
// length: each question sends the valve and tube commands that fell due.
constexpr std::chrono::milliseconds kPendingStep{20};
// After the run end, how long a collector that follows its own run is given
// to tell what the end changed: a few of its status polls.
constexpr std::chrono::milliseconds kFollowerSettle{500};
// A pump is read this often: its status poll brings new values every 100
// to 500 ms, and the gradient runner moves the set points every 100 ms.
constexpr double kPumpSampleSeconds = 0.2;
// A thermostat's status is read every 100 ms: its rows and plot on that grid
// (and a read is that late at most when the station stops watching).
constexpr double kThermostatReadSeconds = 0.1;
// Readings of a thermostat's signals taken in one pass at most.
constexpr long kThermostatReadCapacity = 4096;

class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isLinkError(const EventRecord& r) {
    return r.kind == EventKind::Error && r.code >= kLinkErrorFirst && r.code <= kLinkErrorLast;
}

std::string hr(HRESULT code) { return hresultText(code); }

struct Channel {
    long number = 0;
    std::string name;
    std::string unit;  // of the values as delivered
    std::size_t column = 0;  // in chromatogram.csv (detector channels)
    // The runtime marks the run's start and end in a channel's data with a
    // NaN point each (a spectrum of NaN points alone for spectra); what lies
    // outside the marks belongs to no run.
    bool startMarkSeen = false;
    bool endMarkSeen = false;
    std::vector<double> held;  // samples before the start mark
    std::vector<std::vector<double>> heldSpectra;  // spectra before the start mark
    double rate = 0.0;         // samples (or spectra) per second, as the module answers
    std::vector<double> wavelengths;  // spectral channel
};

// An auxiliary signal of a subdevice (an Ulvo detector's wavelength), read
// through the object's information interface at the times the module gave.
struct AuxiliarySignal {
    long channel = 0;
    long id = 0;
    std::size_t column = 0;  // in signals.csv
};

struct SubdeviceObject : StationObject {
    // The object's own interface (the same object as `base`).
    IDetector* detector = nullptr;
    IPDA* pda = nullptr;
    ILC* lc = nullptr;
    long channelCount = 0;  // as the attached device answered it
    std::vector<Channel> channels;
    IInfo* info = nullptr;  // held while signals are read
    std::vector<AuxiliarySignal> signals;
};

std::string localTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

class Acquisition {
public:
    Acquisition(const RunOptions& options, const ModelProfile& profile, std::ostream& out, std::ostream& err)
        : m_options(options), m_profile(profile), m_out(out), m_err(err),
          m_terminal(&err == &std::cerr && isatty(STDERR_FILENO) == 1), m_collector(isCollector(profile)),
          m_follower(followsInputs(profile)), m_pump(isPump(profile)), m_thermostat(isThermostat(profile)),
          m_signalBox(isSignalBox(profile)), m_noDataStream(m_collector || m_pump || m_thermostat || m_signalBox) {}
    ~Acquisition() { shutDown(); }

    int run();

private:
    void prepareOutputs(const std::filesystem::path& dir);
    void prepareRegistry();
    void startInstrument();
    void loadModule();
    void createObjects();
    void attachDevice();  // SetDemo, then the device, its configuration and its channels attached
    std::string completeConfiguration(CKeyNode& rw);
    void collectChannels();
    void loadMethodFile();
    void openInstrument();
    void waitForInstrument();
    void checkAndSetMethods();
    void sendMethods();
    void waitForDataFlow();
    void openDataFiles();
    // The steps every timed run shares: the read buffers, INIT_RUN and the
    // ready check; RUN_START with the files' zero; the loop until --seconds
    // passed or a stop request, `pass` after each wake (by a data event when
    // `onData`, by any record otherwise), answering how long it ran; RUN_END;
    // the end's record.
    void prepareRun();
    void startTimedRun();
    double runForSeconds(bool onData, const std::function<void()>& pass);
    void endTimedRun();
    void recordRunEnd(double ranFor);
    void acquire();
    // A fraction collector's run: the signal file fed at its times, the
    // fractions read as the collector closes them.
    void loadSignalFile();
    void prepareCollector();
    void collectFractions();
    void readFractions();
    void sendPendingCommands();
    // A collector that follows its own run: its event table (events.csv)
    // and its signal (signal.csv), read as it adds to them.
    void followCollector();
    void readCollectorEvents();
    // A pump's run: its gradient method set on every channel, its readings
    // taken on a fixed grid while the runtime's runner moves the set points.
    std::unique_ptr<CKeyNode> pumpMethod(SubdeviceObject& object);
    void keepPumpGradient();
    void runPump();
    PumpSample readPump(double minutes);
    // A thermostat's run: the method's set point sent, the column's
    // temperature and readiness recorded from each status read, the changes
    // of readiness told as they come.
    void openThermostatSignals();
    // Answers whether a status read came; `keep`: its rows go to the files.
    bool readThermostat(bool keep);
    void runThermostat();
    void readAll(bool keep);
    void readDetector(SubdeviceObject& object, Channel& channel, bool keep);
    void readSpectra(SubdeviceObject& object, Channel& channel, bool keep);
    void openSignals(const char* fileName = "signals.csv");
    void readSignals(SubdeviceObject& object, bool keep);
    HRESULT start(long code);
    void absorbEvents();
    double stationRecord(const std::string& text);  // answers its journal time
    void flushFiles(bool force);
    void noteLinkBack();
    void checkLink() const;
    void closeOutputs();
    Chromatogram plotTitle();
    std::string lossSummary() const;
    void progress(double seconds, bool last);
    void shutDown();
    std::string describeTarget() const;
    [[noreturn]] void failUnreached(const std::string& detail) const;

    SubdeviceObject& master() { return m_objects.front(); }
    std::size_t sampleRows() const {
        return m_recorder ? m_recorder->rows() + m_recorder->pumpRows() + m_recorder->temperatureRows() +
                                (m_signalBox ? m_recorder->signalRows() : 0)
                          : 0;
    }
    std::size_t spectraRows() const { return m_recorder ? m_recorder->spectra() : 0; }

    const RunOptions& m_options;
    const ModelProfile& m_profile;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_terminal;
    const bool m_collector;
    // A collector that follows its own run: its event table and signal are
    // written for --seconds; it is fed nothing.
    const bool m_follower;
    const bool m_pump;
    const bool m_thermostat;
    // A signal box: its signals go to signals.csv, its input edges to events.csv.
    const bool m_signalBox;
    // A collector, a pump or a thermostat: no data stream shows that the link is up, its
    // status and the runtime's word that a lost link is back do.
    const bool m_noDataStream;

    std::unique_ptr<CKeyNode> m_pumpMethod;  // the node every pump channel is given
    CPumpGradient m_pumpGradient;            // the table the module holds, for the set points
    bool m_pumpGradientKnown = false;
    std::string m_pumpError;                 // the first instrument error in a pump's run

    IInfo* m_thermostatInfo = nullptr;  // held while the thermostat's signals are read
    long m_readyId = -1, m_temperatureId = -1;
    std::optional<double> m_setPoint;  // °C, the method's as the module holds it
    std::unique_ptr<ThermostatRows> m_thermostatRows;
    ReadinessWatch m_readiness;
    std::optional<double> m_lastTemperature;  // °C, the last status read's

    std::unique_ptr<SignalTable> m_signal;
    std::vector<SignalInput> m_inputs;
    std::unique_ptr<CollectorFeed> m_feed;
    std::size_t m_signalRowsFed = 0;
    std::size_t m_refusedSamples = 0;
    std::size_t m_collectorErrors = 0;  // errors the collector reported during the run
    bool m_endOfRack = false;           // the collector reported its last tube used
    long m_endOfRackTube = 0;           // the tube it named; 0 none

    std::unique_ptr<RunRecorder> m_recorder;

    std::unique_ptr<TemporaryRegistry> m_registry;
    BundledSimulator m_sim;
    std::string m_host;
    std::uint16_t m_port = 0;
    int m_comPort = 0;
    std::unique_ptr<Module> m_module;
    EventJournal m_journal;
    std::unique_ptr<RuntimeSinks> m_sinks;
    std::vector<SubdeviceObject> m_objects;
    std::unique_ptr<CKeyNode> m_methodTree;
    bool m_opened = false;
    bool m_deviceAdded = false;
    std::vector<double> m_buffer;
    std::vector<double> m_signalTimes;  // the times of auxiliary-signal samples, beside m_buffer

    // The CSVs' zero: journal time of the run start.
    bool m_runStarted = false;
    double m_zero = 0.0;
    std::time_t m_startClock = 0;
    double m_lastProgress = -1.0;

    bool m_runEnded = false;
    bool m_heard = false;  // the instrument caused an event (data or state)
    bool m_streamedBeforeMethod = false;  // data events came before the method was sent
    double m_lastDataSeconds = -1.0;
    double m_lastLinkError = -1.0;
    double m_lastLinkRestored = -1.0;  // the runtime's last report that the link is back
    std::string m_lastLinkText;
    std::string m_unreached;  // a link failure before the instrument was heard from
    std::size_t m_linkLosses = 0;
    double m_outageStart = -1.0;  // journal time the current outage began; -1: the link is up
    double m_linkDownSeconds = 0.0;  // outages that ended
    double m_endSeconds = 0.0;       // journal time of the run end
    bool m_stopped = false;
};

std::string Acquisition::describeTarget() const {
    switch (m_options.target) {
    case RunTarget::Demo: return "demo mode";
    case RunTarget::Simulator:
        if (m_sim.comPort) return "the bundled simulator on COM" + std::to_string(m_sim.comPort);
        if (m_profile.simOnHid)
            return "the bundled USB HID box" +
                   (m_sim.hidSerial.empty() ? std::string() : " (SN " + narrow(m_sim.hidSerial) + ")");
        return "the bundled simulator at " + m_host + ":" + std::to_string(m_port);
    case RunTarget::Tcp: return m_host + ":" + std::to_string(m_port);
    case RunTarget::Serial:
        return m_options.serialDevice + " (COM" + std::to_string(m_comPort) +
               (m_options.baud ? ", " + std::to_string(*m_options.baud) + " Bd" : std::string()) + ")";
    }
    return {};
}

// ---- outputs ---------------------------------------------------------------------------

void Acquisition::prepareOutputs(const std::filesystem::path& dir) {
    try {
        m_recorder = std::make_unique<RunRecorder>(dir, m_options.force, m_options.verbose);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

double Acquisition::stationRecord(const std::string& text) {
    EventRecord record;
    record.source = "station";
    record.kind = EventKind::Run;
    record.text = text;
    return m_journal.add(std::move(record));
}

// Everything the sinks recorded since the last pass: logged, and what the
// run needs to know of it noted.
void Acquisition::absorbEvents() {
    for (EventRecord& r : m_journal.take()) {
        if (r.kind == EventKind::Data || r.kind == EventKind::State) m_heard = true;
        // A collector or a pump sends no data: its status, as it reports it, shows the link is up.
        if (r.kind == EventKind::Data || (m_noDataStream && r.kind == EventKind::State))
            m_lastDataSeconds = std::max(m_lastDataSeconds, r.seconds);
        if (isLinkError(r) && !m_heard && !m_runStarted && m_unreached.empty())
            m_unreached = r.text.empty() ? "the link failed" : r.text;
        // By when it happened: the last pass after the run end still brings
        // what happened before it.
        const bool inRun = m_runStarted && r.seconds >= m_zero && (!m_runEnded || r.seconds <= m_endSeconds);
        // The runtime says so when a lost link is back; a collector or a
        // pump sends no data that would show it otherwise.
        if (inRun && r.kind == EventKind::Error && r.code == kLinkRestoredCode)
            m_lastLinkRestored = std::max(m_lastLinkRestored, r.seconds);
        if (m_noDataStream && inRun && r.kind == EventKind::Error && r.code == kLinkRestoredCode) {
            if (m_outageStart >= 0.0) m_linkDownSeconds += r.seconds - m_outageStart;
            m_outageStart = -1.0;
            m_lastLinkError = -1.0;
        } else if (isLinkError(r) && inRun) {
            // The runtime reports each failed reconnection too: one outage
            // lasts until data come again.
            const bool newOutage = m_outageStart < 0.0;
            if (newOutage) m_outageStart = r.seconds;
            m_lastLinkError = r.seconds;
            m_lastLinkText = r.text;
            if (newOutage) ++m_linkLosses;
            if (newOutage && !m_options.quiet) {
                std::ostringstream when;
                when << std::fixed << std::setprecision(2) << (r.seconds - m_zero) / 60.0;
                const unsigned long system = m_sinks ? m_sinks->lastLinkSystemError() : 0;
                m_err << (m_terminal ? "\n" : "") << "station: link to " << describeTarget() << " lost at "
                      << when.str() << " min"
                      << (system ? ": " + linkFailureWords(system) : std::string()) << "; the module reconnects\n";
            }
        }
        // The collector says when it has used its last tube: whatever the
        // method would still collect goes to waste.
        if (m_collector && inRun && r.kind == EventKind::Error && r.code == kEndOfRackCode) {
            if (!m_endOfRack) {
                m_endOfRack = true;
                m_endOfRackTube = reportedTube(r.text);
                stationRecord("end of rack: " +
                              (m_endOfRackTube ? "tube " + std::to_string(m_endOfRackTube) : std::string("a tube")) +
                              " took the collector's last fraction; it collects nothing more in this run");
            }
        } else if (m_collector && inRun && r.kind == EventKind::Error && !isLinkError(r)) {
            // What the collector reports as an error in a run (a command it
            // did not take, an instrument error) may have cost a fraction.
            ++m_collectorErrors;
        }
        // An instrument error ends a pump's run: the pump has stopped, or
        // delivers what the method no longer describes.
        if (m_pump && inRun && !m_runEnded && r.kind == EventKind::Error && !isLinkError(r) &&
            r.code != kLinkRestoredCode && m_pumpError.empty())
            m_pumpError = r.text.empty() ? "error " + std::to_string(r.code) : r.text;
        // A signal box's input edges in the run, at their own times.
        if (m_signalBox && inRun && r.kind == EventKind::Start && r.severity == kInputEdgeType)
            m_recorder->inputEdge((r.seconds - m_zero) / 60.0, inputOfEdge(r), r.code != 0);
        if (m_options.verbose && (r.kind == EventKind::RuntimeMessage || r.kind == EventKind::Assertion))
            m_err << r.text << "\n";
        if (m_recorder) m_recorder->log(r);
    }
}

// An outage ends with the first data read after it (samples measured before
// the loss may still be read just after it is reported).
void Acquisition::noteLinkBack() {
    if (m_outageStart < 0.0 || m_lastDataSeconds < m_lastLinkError + kLinkLossGraceSeconds) return;
    m_linkDownSeconds += m_lastDataSeconds - m_outageStart;
    m_outageStart = -1.0;
}

void Acquisition::flushFiles(bool force) {
    try {
        m_recorder->flush(m_journal.elapsedSeconds(), force);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::openDataFiles() {
    std::vector<RecordedColumn> columns;
    double period = 0.0, spectraPeriod = 0.0;
    bool spectral = false;
    std::string spectraUnit;
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            // The rates of the method the instrument now runs: the method file
            // may set another rate than the one the channels had before it.
            double rate = 0.0;
            const HRESULT rated = object.detector ? object.detector->GetRate(kDevNo, channel.number, &rate)
                                  : object.pda    ? object.pda->GetRate(kDevNo, channel.number, &rate)
                                                  : E_NOTIMPL;
            channel.rate = SUCCEEDED(rated) ? rate : 0.0;
            if (object.detector) {
                if (period <= 0.0 && channel.rate > 0.0) period = 1.0 / channel.rate;
                channel.column = columns.size();
                columns.push_back({channel.name, channel.unit});
            } else if (!spectral) {
                spectral = true;
                spectraPeriod = channel.rate > 0.0 ? 1.0 / channel.rate : 0.0;
                spectraUnit = channel.unit;
            }
        }
    try {
        m_recorder->openData(columns, period, spectral, spectraPeriod, spectraUnit);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

// The plot's title: the instrument as it identified itself, its serial
// number and the start, each when known.
Chromatogram Acquisition::plotTitle() {
    std::string instrument, serialNumber;
    if (!m_objects.empty() && m_options.target != RunTarget::Demo) {
        CKeyNode config(L"Config");
        LONG count = -1;
        const CKeyNode* ro = nullptr;
        if (SUCCEEDED(master().base->GetConfig(kDevNo, reinterpret_cast<BYTE*>(&config), &count)))
            ro = config.FindChild(L"ROConfig");
        std::wstring text;
        if (ro && !m_profile.instrumentNameKey.empty() && ro->GetValue(m_profile.instrumentNameKey.c_str(), &text))
            instrument = narrow(text);
        if (ro && !m_profile.serialNumberKey.empty() && ro->GetValue(m_profile.serialNumberKey.c_str(), &text))
            serialNumber = narrow(text);
    }
    Chromatogram title;
    for (const std::string& part : {instrument, serialNumber.empty() ? std::string() : "SN " + serialNumber,
                                    m_startClock ? localTimeText(m_startClock) : std::string()}) {
        if (part.empty()) continue;
        if (!title.title.empty()) title.title += "  ";
        title.title += part;
    }
    return title;
}

// The log's last lines, the files closed and the plot drawn; used on every
// way out of a run, so that what was acquired is kept.
void Acquisition::closeOutputs() {
    if (!m_recorder) return;
    m_recorder->finishRows();
    absorbEvents();
    bool drawn = true;
    try {
        drawn = m_recorder->close(plotTitle());
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    if (!drawn) m_err << "station: could not draw " << (m_recorder->folder() / m_recorder->plotName()).string() << "\n";
}

std::string Acquisition::lossSummary() const {
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (m_recorder)
        for (const std::string& part : m_recorder->losses()) add(part);
    if (m_refusedSamples)
        add(std::to_string(m_refusedSamples) +
            " signal samples refused by the collector (their conditions did not see them)");
    if (m_collectorErrors)
        add(std::to_string(m_collectorErrors) + (m_collectorErrors == 1 ? " error" : " errors") +
            " of the collector in the run (events.log says which; a fraction may have gone astray)");
    if (m_endOfRack)
        add("end of rack" + (m_endOfRackTube ? " at tube " + std::to_string(m_endOfRackTube) : std::string()) +
            " (no fraction collected after it)");
    if (m_linkLosses) {
        double down = m_linkDownSeconds;
        if (m_outageStart >= 0.0) down += std::max(0.0, m_endSeconds - m_outageStart);
        add("link lost " + std::to_string(m_linkLosses) + (m_linkLosses == 1 ? " time" : " times") + " (" +
            formatNumber(std::round(down * 10.0) / 10.0) + " s without data)");
    }
    return text;
}

// ---- the instrument ------------------------------------------------------------------------

void Acquisition::prepareRegistry() {
    try {
        m_registry = std::make_unique<TemporaryRegistry>("kvo-station-run");
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::startInstrument() {
    m_port = m_options.port.value_or(m_profile.lanPort);
    if (m_options.target == RunTarget::Tcp) {
        m_host = m_options.host;
    } else if (m_options.target == RunTarget::Simulator) {
        try {
            SimulatorSettings settings;
            if (m_options.reportsFile) settings.emplace_back("reports", *m_options.reportsFile);
            m_sim = startBundledSimulator(m_profile, m_options.simAddress, settings);
        } catch (const std::runtime_error& error) {
            throw RunFailure(error.what());
        }
        m_host = m_sim.address;
    } else if (m_options.target == RunTarget::Serial) {
        struct stat st {};
        if (::stat(m_options.serialDevice.c_str(), &st) != 0)
            throw RunFailure("no serial device " + m_options.serialDevice + ": " +
                             std::generic_category().message(errno));
        const auto port = comPortFor(m_options.serialDevice);
        if (!port) throw RunFailure("every COM port (KVO_COM1-255) is mapped to another device already");
        m_comPort = *port;
        // The module opens COM n; the platform maps it to the device for
        // this process only.
        kvo::win::setSetting("KVO_COM" + std::to_string(m_comPort), m_options.serialDevice);
    }
}

void Acquisition::loadModule() {
    const std::string path = m_options.modulePath.value_or(defaultModulePath(m_profile));
    try {
        m_module = Module::load(path);
    } catch (const ModuleError& error) {
        throw RunFailure(error.what());
    }
    const HRESULT registered = m_module->registerServer();
    if (FAILED(registered)) throw RunFailure("DllRegisterServer " + m_module->path() + ": " + hr(registered));
}

void Acquisition::createObjects() {
    for (const SubdeviceClass& cls : m_profile.subdevices) {
        m_objects.emplace_back();
        SubdeviceObject& object = m_objects.back();
        try {
            createStationObject(*m_module, cls, m_journal, object);
        } catch (const std::runtime_error& error) {
            throw RunFailure(error.what());
        }
        // Made through the class's own interface, so the object is one.
        if (cls.itf == SubdeviceInterface::Detector) object.detector = static_cast<IDetector*>(object.base);
        else if (cls.itf == SubdeviceInterface::Spectral) object.pda = static_cast<IPDA*>(object.base);
        else if (cls.itf == SubdeviceInterface::Pump) object.lc = static_cast<ILC*>(object.base);
    }
}

void Acquisition::attachDevice() {
    // Demo mode is the module's: set before the device exists, it starts on
    // the demo link and never opens a socket. The module takes the call only
    // with the station's root folder: the folder of the modules.
    Bstr root(widen(std::filesystem::path(m_module->path()).parent_path().string()));
    const HRESULT demo = master().base->SetDemo(m_options.target == RunTarget::Demo ? 1 : 0, root.get());
    if (FAILED(demo)) throw RunFailure("SetDemo: " + hr(demo));
    std::vector<StationObject*> objects;
    for (SubdeviceObject& object : m_objects) objects.push_back(&object);
    try {
        const std::vector<AttachedObject> attached = attachStationDevice(
            objects, kDevNo, m_options.configFile, [this](CKeyNode& rw) { return completeConfiguration(rw); },
            m_deviceAdded);
        for (std::size_t i = 0; i < m_objects.size(); ++i) m_objects[i].channelCount = attached[i].channels;
    } catch (const std::runtime_error& error) {
        throw RunFailure(error.what());
    }
}

// The connection the options name; answers, for a file the module refuses,
// what the file lacks against the module's own tree.
std::string Acquisition::completeConfiguration(CKeyNode& rw) {
    if (m_sim.comPort) {
        setSerialConnection(rw, m_profile, m_sim.comPort, std::nullopt);
    } else if (m_profile.simOnHid) {
        // A USB HID box is found by its ids; the bundled one, where the
        // configuration can name it, by its serial number too, so that no
        // other box attached is taken.
        CKeyNode* pipe = m_profile.hidPipeNode.empty() ? nullptr : rw.FindChild(m_profile.hidPipeNode.c_str());
        if (pipe && m_options.target == RunTarget::Simulator && !m_sim.hidSerial.empty())
            pipe->SetValue(m_profile.hidSerialKey.c_str(), m_sim.hidSerial.c_str());
    } else if (m_options.target == RunTarget::Tcp || m_options.target == RunTarget::Simulator) {
        setLanConnection(rw, m_profile, m_host, m_port);
    }
    if (m_options.target == RunTarget::Serial) setSerialConnection(rw, m_profile, m_comPort, m_options.baud);
    CKeyNode expected(L"Config");
    LONG count = -1;
    std::string mismatches;
    if (m_options.configFile && SUCCEEDED(master().base->GetConfig(kDevNo, reinterpret_cast<BYTE*>(&expected), &count)))
        if (const CKeyNode* own = expected.FindChild(L"RWConfig"))
            for (const std::string& line : keyTreeMismatches(rw, *own, ""))
                if (line.find("is not a key") == std::string::npos) mismatches += "\n  " + line;
    return mismatches;
}

void Acquisition::collectChannels() {
    for (SubdeviceObject& object : m_objects) {
        object.channels.clear();
        for (long ch = 0; ch < object.channelCount; ++ch) {
            Channel channel;
            channel.number = ch;
            Bstr name;
            if (SUCCEEDED(object.base->GetChannelName(kDevNo, ch, name.out())) && name.get())
                channel.name = bstrText(name.get());
            if (channel.name.empty()) channel.name = object.cls->name + " " + std::to_string(ch + 1);
            // The unit of the values as they come: the base unit scaled by
            // the factor that turns them into it.
            Bstr unit, axis;
            SHORT scalable = 0;
            double coefficient = 1.0;
            HRESULT united = E_FAIL;
            if (!object.detector && !object.pda) {
                // A collector's channel has no data of its own.
            } else if (object.detector) {
                united = object.detector->GetBaseUnitY(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient);
            } else {
                united = object.pda->GetBaseUnitZ(kDevNo, ch, unit.out(), axis.out(), &scalable, &coefficient);
            }
            if (SUCCEEDED(united)) channel.unit = deliveredUnit(bstrText(unit.get()), coefficient);
            object.channels.push_back(std::move(channel));
        }
    }
    if (master().channels.empty()) throw RunFailure("the device has no " + master().cls->name + " channel");
}

void Acquisition::loadMethodFile() {
    if (!m_options.methodFile) return;
    try {
        m_methodTree = kvo::base::loadKeyTreeFile(*m_options.methodFile);
    } catch (const std::exception& error) {
        throw RunFailure(std::string("cannot read the method: ") + error.what());
    }
}

HRESULT Acquisition::start(long code) {
    // One device whose subdevices run together: the code goes to the master
    // channel and the device passes it on to every subdevice.
    return master().base->Start(kDevNo, master().channels.front().number, code);
}

void Acquisition::failUnreached(const std::string& detail) const {
    throw RunFailure("no instrument answered at " + describeTarget() + (detail.empty() ? "" : ": " + detail));
}

void Acquisition::openInstrument() {
    const HRESULT opened = start(CONTROL_INSTRUMENT_OPENED);
    if (FAILED(opened)) throw RunFailure("opening the instrument failed: Start " + hr(opened));
    m_opened = true;
    m_recorder->setProvisionalZero(m_journal.elapsedSeconds());
}

// Until the instrument is heard from (its status or data), or its link
// failed: a refused or timed-out connection is told once, in words; the
// runtime would only retry it every 2 s.
void Acquisition::waitForInstrument() {
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (std::chrono::steady_clock::now() < deadline) {
        absorbEvents();
        // A connection that could not be made at all is final; one that
        // broke while the instrument identified itself is made again.
        const unsigned long system = m_sinks->lastLinkSystemError();
        if (!m_unreached.empty() && !m_heard && isConnectFailure(system)) failUnreached(linkFailureWords(system));
        // A collector reports no status of its own accord: it is asked. A
        // pump's measured pressure shows that its status was read (asking a
        // pump to test its link would identify it again on this thread, beside
        // the connection's own identification); in demo mode there is no pump
        // to wait for.
        if (m_collector && !m_heard &&
            master().base->TestConnect(kDevNo, master().channels.front().number) == S_OK)
            m_heard = true;
        if (m_pump && !m_heard &&
            (m_options.target == RunTarget::Demo ||
             pumpMeasures(master().lc, kDevNo, master().channels.front().number)))
            m_heard = true;
        // A module that simulates no data in demo mode may never tell of its
        // simulated instrument (an UlmarDAD's demo lamp stays as it is):
        // there is no instrument to wait for either.
        if (m_options.target == RunTarget::Demo && !m_profile.demoSendsData) m_heard = true;
        // A signal box reports nothing until a signal is open or an input
        // changes: its link test (the box identified on its pipe) is asked.
        if (m_signalBox && !m_heard &&
            master().base->TestConnect(kDevNo, master().channels.front().number) == S_OK)
            m_heard = true;
        // A thermostat is heard from by its first status read.
        if (m_thermostat && !m_heard) {
            if (!m_thermostatInfo) openThermostatSignals();
            if (readThermostat(false)) m_heard = true;
        }
        if (m_heard || StopSignals::requested()) return;
        // Woken by the instrument's first event, not a fixed step: the method
        // goes as soon as it is heard from. The bound keeps a stop request seen.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        m_journal.waitForRecords(std::clamp(left, std::chrono::milliseconds(0), kStopCheck));
    }
    if (!m_unreached.empty()) {
        const unsigned long system = m_sinks->lastLinkSystemError();
        failUnreached(system ? linkFailureWords(system) : m_unreached);
    }
}

// The module's own check runs on each channel's method before it is set,
// and on the method in force after: its messages name each refused value.
void Acquisition::checkAndSetMethods() {
    // What in a method file the module's own method does not find in it:
    // a key missing, a value of another kind or size.
    auto mismatches = [&](SubdeviceObject& object, const Channel& channel, const CKeyNode& node) {
        std::string reasons;
        CKeyNode own(L"Method");
        LONG count = -1;
        // A pump channel keeps its methods behind ILC, and a method node holds
        // what it saves in the specific part's child.
        const CKeyNode* compared = &node;
        if (object.lc) compared = node.FindChild(kPumpSpecificChild);
        const HRESULT got =
            object.lc ? object.lc->GetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(&own), &count, 0)
                      : object.base->GetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(&own), &count);
        if (SUCCEEDED(got) && compared)
            for (const std::string& line : keyTreeMismatches(*compared, own, object.cls->name))
                reasons += "\n  " + line;
        return reasons;
    };
    auto check = [&](SubdeviceObject& object, const Channel& channel, CKeyNode* node) {
        SHORT value = 0;
        BSTR errors = nullptr, methodErrors = nullptr;
        const HRESULT checked = object.base->CheckMethodEx(kDevNo, channel.number, reinterpret_cast<BYTE*>(node),
                                                           &value, 0, 0, 0, 0, 0, 0, 0.0, 0.0, nullptr, &errors,
                                                           nullptr, 0, 0, 0, 0.0, 0.0, &methodErrors);
        std::string text;
        for (BSTR part : {errors, methodErrors}) {
            std::string lines = bstrText(part);
            std::size_t at = 0;
            while (at < lines.size()) {
                std::size_t end = lines.find('\n', at);
                if (end == std::string::npos) end = lines.size();
                std::string line = lines.substr(at, end - at);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) text += "\n  " + line;
                at = end + 1;
            }
        }
        SysFreeString(errors);
        SysFreeString(methodErrors);
        if (checked == E_NOTIMPL) return;
        if (SUCCEEDED(checked)) {
            // Passed with remarks: told, and the run goes on.
            if (!text.empty() && !m_options.quiet)
                m_err << "station: the module's method check on " << channel.name << " remarks:" << text << "\n";
            return;
        }
        if (FAILED(checked))
            throw RunFailure("the module's method check refused the method of " + channel.name +
                             (m_options.methodFile ? " (" + *m_options.methodFile + ")" : std::string()) +
                             (text.empty() ? ": " + hr(checked) : ":" + text) +
                             (node ? mismatches(object, channel, *node) : std::string()));
    };
    if (m_pump) m_pumpMethod = pumpMethod(master());
    bool perClass = false;
    if (m_methodTree && !m_pump)
        for (const SubdeviceObject& object : m_objects)
            if (m_methodTree->FindChild(widen(object.cls->name).c_str())) perClass = true;
    for (SubdeviceObject& object : m_objects) {
        CKeyNode* node = nullptr;
        if (object.lc)
            node = m_pumpMethod.get();
        else if (m_methodTree)
            node = perClass ? m_methodTree->FindChild(widen(object.cls->name).c_str())
                            : (&object == &master() ? m_methodTree.get() : nullptr);
        for (const Channel& channel : object.channels) {
            if (node) {
                check(object, channel, node);
                // A pump channel takes the method in the station's solvent
                // order, which is its own: channel n delivers column n.
                const HRESULT set =
                    object.lc ? object.lc->SetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(node), -1,
                                                     channel.number)
                              : object.base->SetMethod(kDevNo, channel.number, reinterpret_cast<BYTE*>(node), -1);
                if (FAILED(set))
                    throw RunFailure("the module could not load the method of " + channel.name + " from " +
                                     (m_options.methodFile ? *m_options.methodFile : std::string("the station")) +
                                     ": SetMethod " + hr(set) + mismatches(object, channel, *node));
            }
            check(object, channel, nullptr);
        }
    }
    if (m_pump) keepPumpGradient();
}

void Acquisition::sendMethods() {
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    // Whether the instrument streamed before its method (a data event since
    // the journal began): the run then waits until it streams again.
    m_streamedBeforeMethod = m_journal.waitForData(std::chrono::milliseconds(0));
    std::string refused;
    for (;;) {
        refused.clear();
        for (SubdeviceObject& object : m_objects) {
            for (const Channel& channel : object.channels) {
                const HRESULT sent = object.base->SendMethod(kDevNo, channel.number);
                if (sent != S_OK && refused.empty()) refused = channel.name + " (" + hr(sent) + ")";
            }
        }
        absorbEvents();
        if (refused.empty() || StopSignals::requested()) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    if (!m_heard) failUnreached("the method could not be sent to " + refused);
    throw RunFailure("the instrument refused the method of " + refused);
}

// A method transfer may switch the instrument's data streams off, and a new
// speed mode has a detector's lamps switched off and on again: until they
// are back it sends nothing. The files number a run's samples from its
// start, so a run started in that silence would date every sample too early
// by the silence's length. An instrument that streamed before its method is
// waited for until it streams again (bounded: one that stays silent starts
// the run as before, and the log says so).
void Acquisition::waitForDataFlow() {
    if (!m_streamedBeforeMethod) return;
    readAll(false);  // what came before the transfer
    const double since = m_journal.elapsedSeconds();
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (!StopSignals::requested()) {
        // Read, not only waited for: a module tells of new data once until
        // the station reads.
        readAll(false);
        if (m_lastDataSeconds > since) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            stationRecord("no data within " + std::to_string(kConnectWait.count()) +
                          " s of the method; the run starts without waiting further");
            return;
        }
        m_journal.waitForData(std::min(left, kStopCheck));
    }
}

// ---- the run -------------------------------------------------------------------------------

void Acquisition::readDetector(SubdeviceObject& object, Channel& channel, bool keep) {
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.detector->GetData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        // The run marks are no samples: the end mark comes without the link.
        if (std::any_of(m_buffer.begin(), m_buffer.begin() + count, [](double v) { return !std::isnan(v); }))
            m_lastDataSeconds = m_journal.elapsedSeconds();
        if (!keep) continue;
        // A NaN before the first sample is the start mark: what came before
        // it was measured before the injection. A NaN after the run ended is
        // the end mark. A NaN inside the run is a gap and keeps its row, so
        // that the rows after it keep their times.
        for (long k = 0; k < count && !channel.endMarkSeen; ++k) {
            const double v = m_buffer[static_cast<std::size_t>(k)];
            if (!channel.startMarkSeen) {
                if (std::isnan(v)) {
                    channel.startMarkSeen = true;
                    channel.held.clear();
                    continue;
                }
                channel.held.push_back(v);
                if (channel.held.size() < kMaxHeldSamples) continue;
                channel.startMarkSeen = true;
                for (double held : channel.held) m_recorder->sample(channel.column, held);
                channel.held.clear();
                continue;
            }
            if (std::isnan(v) && m_runEnded) {
                channel.endMarkSeen = true;
                break;
            }
            m_recorder->sample(channel.column, v);
        }
    }
}

void Acquisition::readSpectra(SubdeviceObject& object, Channel& channel, bool keep) {
    LONG first = 0, last = 0;
    double step = 0.0;
    if (SUCCEEDED(object.pda->GetSpectrumRange(kDevNo, channel.number, &first, &last, &step)) && step > 0.0 &&
        last >= first) {
        const auto points = static_cast<std::size_t>(std::floor((last - first) / step + 1e-9)) + 1;
        if (points <= static_cast<std::size_t>(kReadCapacity) && points != channel.wavelengths.size()) {
            channel.wavelengths.clear();
            for (std::size_t i = 0; i < points; ++i) channel.wavelengths.push_back(first + step * static_cast<double>(i));
        }
    }
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        LONG count = kReadCapacity;
        const HRESULT read = object.pda->GetSpectrumData(kDevNo, channel.number, m_buffer.data(), &count);
        if (FAILED(read) || count <= 0) return;
        count = std::min<LONG>(count, kReadCapacity);
        if (!keep || channel.endMarkSeen) continue;
        const bool mark =
            std::all_of(m_buffer.begin(), m_buffer.begin() + count, [](double v) { return std::isnan(v); });
        // As for samples: spectra before the start mark were measured before
        // the injection (a module whose stream runs on through the run start
        // delivers some), and taking them would push every later spectrum one
        // period late and count the mark as a lost spectrum.
        if (!channel.startMarkSeen) {
            if (mark) {
                channel.startMarkSeen = true;
                channel.heldSpectra.clear();
                continue;
            }
            channel.heldSpectra.emplace_back(m_buffer.begin(), m_buffer.begin() + count);
            if (channel.heldSpectra.size() < kMaxHeldSpectra) continue;
            channel.startMarkSeen = true;
            for (const std::vector<double>& held : channel.heldSpectra)
                m_recorder->spectrum(held.data(), held.size(), channel.wavelengths);
            channel.heldSpectra.clear();
            continue;
        }
        if (mark && m_runEnded) {
            channel.endMarkSeen = true;
            continue;
        }
        m_recorder->spectrum(m_buffer.data(), static_cast<std::size_t>(count), channel.wavelengths);
    }
}

// Asking for the count makes the module forget the signals' ids, and asking
// for each signal's description gives it its id again: from then on the
// module buffers the signal's samples until the station reads them.
void Acquisition::openSignals(const char* fileName) {
    std::vector<std::string> names;
    for (SubdeviceObject& object : m_objects) {
        if (FAILED(object.base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&object.info))) || !object.info) {
            object.info = nullptr;
            continue;
        }
        for (const Channel& channel : object.channels) {
            LONG count = 0;
            if (FAILED(object.info->GetSignalCount(kDevNo, channel.number, &count))) count = 0;
            // A signal box's file has a column per signal channel, those
            // that record nothing included (their cells stay empty).
            if (m_signalBox && count == 0) names.push_back(channel.name + " " + std::to_string(channel.number + 1));
            for (LONG index = 0; index < count; ++index) {
                LONG id = 0, type = 0;
                SHORT scalable = 0;
                double coefficient = 1.0;
                Bstr name, units;
                if (FAILED(object.info->GetSignalInfo(kDevNo, channel.number, index, &id, &type, name.out(),
                                                      units.out(), &scalable, &coefficient)))
                    continue;
                std::string text = bstrText(name.get());
                if (text.empty()) text = channel.name + " signal " + std::to_string(index + 1);
                object.signals.push_back({channel.number, id, names.size()});
                names.push_back(columnName(text, deliveredUnit(bstrText(units.get()), coefficient)));
            }
        }
    }
    try {
        if (m_signalBox) m_recorder->openInputEdges();
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    if (names.empty()) return;
    try {
        m_recorder->openSignals(names, fileName);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::readSignals(SubdeviceObject& object, bool keep) {
    std::vector<double>& times = m_signalTimes;
    for (const AuxiliarySignal& signal : object.signals)
        for (int i = 0; i < kMaxReadsPerPass; ++i) {
            LONG count = kReadCapacity;
            if (FAILED(object.info->GetSignalData(kDevNo, signal.channel, signal.id, &count, times.data(),
                                                  m_buffer.data())) ||
                count <= 0)
                break;
            count = std::min<LONG>(count, kReadCapacity);
            if (!keep) continue;
            // The module's times count from the run start and stop with its
            // end: what it takes after the end comes at 0 and is no part of the run.
            for (LONG k = 0; k < count; ++k)
                if (!m_runEnded || times[static_cast<std::size_t>(k)] > 0.0)
                    m_recorder->signalSample(signal.column, times[static_cast<std::size_t>(k)],
                                             m_buffer[static_cast<std::size_t>(k)]);
        }
}

void Acquisition::readAll(bool keep) {
    for (SubdeviceObject& object : m_objects)
        for (Channel& channel : object.channels) {
            // Every channel is read so that none falls behind; spectra.csv
            // holds the first spectral channel's.
            if (object.detector) readDetector(object, channel, keep);
            else if (object.pda) readSpectra(object, channel, keep && &channel == &object.channels.front());
        }
    for (SubdeviceObject& object : m_objects)
        if (object.info) readSignals(object, keep);
}

void Acquisition::progress(double seconds, bool last) {
    if (m_options.quiet) return;
    const double step = m_terminal ? kTerminalProgressSeconds : kLogProgressSeconds;
    if (!last && m_lastProgress >= 0.0 && seconds - m_lastProgress < step) return;
    if (last && !m_terminal && m_lastProgress < 0.0) return;  // nothing drawn, nothing to close
    m_lastProgress = seconds;
    std::ostringstream line;
    if (m_thermostat)
        line << std::fixed << std::setprecision(1) << "run " << std::min(seconds, m_options.seconds) << "/"
             << m_options.seconds << " s  "
             << (m_lastTemperature ? formatNumber(std::round(*m_lastTemperature * 100.0) / 100.0) : std::string("--"))
             << " / " << (m_setPoint ? formatNumber(*m_setPoint) : std::string("--")) << " \u00B0C  "
             << (m_readiness.ready() ? "ready" : "waiting for readiness") << "  errors " << m_journal.errorCount()
             << "   ";
    else if (m_pump)
        line << std::fixed << std::setprecision(1) << "run " << std::min(seconds, m_options.seconds) << "/"
             << m_options.seconds << " s  pump rows " << sampleRows() << "  errors " << m_journal.errorCount() << "   ";
    else if (m_follower)
        line << std::fixed << std::setprecision(1) << "run " << std::min(seconds, m_options.seconds) << "/"
             << m_options.seconds << " s  events " << (m_recorder ? m_recorder->collectorEvents() : 0) << "  errors "
             << m_journal.errorCount() << "   ";
    else if (m_collector)
        line << std::fixed << std::setprecision(1) << "run " << seconds << "/" << m_signal->minutes.back() * 60.0
             << " s  signal rows " << m_signalRowsFed << "/" << m_signal->minutes.size() << "  fractions "
             << (m_recorder ? m_recorder->fractions() : 0) << "  errors " << m_journal.errorCount() << "   ";
    else
        line << std::fixed << std::setprecision(1) << "run " << std::min(seconds, m_options.seconds) << "/"
             << m_options.seconds << " s  samples " << sampleRows() << "  spectra " << spectraRows() << "  errors "
             << m_journal.errorCount() << "   ";
    if (m_terminal) m_err << "\r" << line.str() << (last ? "\n" : "");
    else if (!last) m_err << line.str() << "\n";
    m_err.flush();
}

void Acquisition::prepareRun() {
    m_buffer.assign(static_cast<std::size_t>(kReadCapacity), 0.0);
    m_signalTimes.assign(static_cast<std::size_t>(kReadCapacity), 0.0);
    const HRESULT prepared = start(CONTROL_INIT_RUN);
    if (FAILED(prepared)) throw RunFailure("the module could not prepare the run: Start " + hr(prepared));
    const HRESULT ready = start(CONTROL_READY_CHECK);
    if (FAILED(ready)) m_err << "station: ready check: " << hr(ready) << "; the run goes on\n";
}

void Acquisition::startTimedRun() {
    const HRESULT started = start(CONTROL_RUN_START);
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_startClock = std::time(nullptr);
    absorbEvents();  // what came before the start
    // The run's start line is the CSVs' zero.
    m_zero = stationRecord("run start: " + m_profile.name + " on " + describeTarget() + ", " +
                           formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
}

double Acquisition::runForSeconds(bool onData, const std::function<void()>& pass) {
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        if (elapsed >= m_options.seconds) break;
        if (StopSignals::requested()) {
            m_stopped = true;
            break;
        }
        const auto left = std::chrono::duration<double>(m_options.seconds - elapsed);
        const auto wait = std::min<std::chrono::milliseconds>(
            kStopCheck, std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1));
        if (onData) m_journal.waitForData(wait);
        else m_journal.waitForRecords(wait);
        pass();
        absorbEvents();
        noteLinkBack();
        flushFiles(false);
        progress(elapsed, false);
    }
    return std::min(m_journal.elapsedSeconds() - m_zero, m_options.seconds);
}

void Acquisition::endTimedRun() {
    const HRESULT ended = start(CONTROL_RUN_END);
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
}

void Acquisition::recordRunEnd(double ranFor) {
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    stationRecord(m_stopped ? "run end: stopped by the user after " + after + " s" : std::string("run end"));
    absorbEvents();
    progress(ranFor, true);
}

void Acquisition::acquire() {
    prepareRun();
    if (!m_signalBox) waitForDataFlow();
    // What arrived before the injection belongs to no run.
    openSignals();
    readAll(false);
    // A signal box delivers no data stream: signals.csv and events.csv are its files.
    if (!m_signalBox) openDataFiles();
    startTimedRun();
    const double ranFor = runForSeconds(true, [this] { readAll(true); });
    endTimedRun();
    readAll(true);
    recordRunEnd(ranFor);
}

// ---- a fraction collector's run ------------------------------------------------------------

void Acquisition::loadSignalFile() {
    try {
        m_signal = std::make_unique<SignalTable>(readSignalFile(*m_options.signalFile));
    } catch (const SignalFileError& error) {
        throw RunFailure(error.what());
    }
}

// The collector learns its signal inputs from the method in force (its
// fraction rows name their signal by the position of its name there) and
// describes its result table before the run starts.
void Acquisition::prepareCollector() {
    IInfo* info = nullptr;
    if (FAILED(master().base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) || !info)
        throw RunFailure("the " + master().cls->name + " object offers no information interface");
    const long channel = master().channels.front().number;
    m_feed = std::make_unique<CollectorFeed>(info, kDevNo, channel);
    info->Release();
    CKeyNode method(L"Method");
    LONG count = -1;
    std::vector<std::string> names;
    if (SUCCEEDED(master().base->GetMethod(kDevNo, channel, reinterpret_cast<BYTE*>(&method), &count))) {
        names = methodSignalNames(method);
    }
    try {
        m_inputs = signalInputsFor(*m_signal, names, *m_options.signalFile);
    } catch (const SignalFileError& error) {
        throw RunFailure(error.what());
    }
    std::vector<std::string> remarks;
    const std::string refused = m_feed->defineInputs(*m_signal, m_inputs, remarks);
    if (!refused.empty()) throw RunFailure(refused);
    for (const std::string& remark : remarks) {
        stationRecord("signal input: " + remark);
        if (!m_options.quiet) m_err << "station: " << remark << "\n";
    }
    for (const SignalColumn& column : m_signal->columns)
        if (column.missing)
            stationRecord("signal file: " + column.name + " has " + std::to_string(column.missing) +
                          " empty cells (samples the detector lost); they are not fed");
    // The collector learns under which types the station takes its marks
    // (fractions, delays) only while the station enumerates them.
    m_feed->describeEvents();
    std::vector<FractionColumn> columns;
    if (!m_feed->describeTable(columns))
        throw RunFailure("the " + master().cls->name + " object describes no result table of its fractions");
    try {
        m_recorder->openFractions(columns);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

void Acquisition::readFractions() {
    for (const std::vector<std::string>& row : m_feed->newRows()) m_recorder->fraction(row);
}

// The valve and tube commands of the last fractions fall due a dead volume
// after their decisions, which may lie after the run end: the collector
// sends them when asked for its method length, until none is left. A run
// the user stopped waits for them too: the valve must not stay on collect
// (a second Ctrl-C ends the station at once).
void Acquisition::sendPendingCommands() {
    const long channel = master().channels.front().number;
    for (;;) {
        double length = 0.0;
        const HRESULT asked = master().base->GetMethodLength(kDevNo, channel, &length);
        if (FAILED(asked) || length >= 0.0) return;
        m_journal.waitForRecords(kPendingStep);
        readFractions();
        absorbEvents();
        flushFiles(false);
        progress(m_journal.elapsedSeconds() - m_zero, false);
    }
}

void Acquisition::collectFractions() {
    const HRESULT prepared = start(CONTROL_INIT_RUN);
    if (FAILED(prepared)) throw RunFailure("the module could not prepare the run: Start " + hr(prepared));
    const HRESULT ready = start(CONTROL_READY_CHECK);
    if (FAILED(ready)) m_err << "station: ready check: " << hr(ready) << "; the run goes on\n";
    prepareCollector();
    // The signal's times are the run's: the collector's run clock starts as
    // it takes the run start, before it sends its own start commands (which
    // wait for the instrument), so the station's starts just before it.
    const double clockStart = m_journal.elapsedSeconds();
    const HRESULT started = start(CONTROL_RUN_START);
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_startClock = std::time(nullptr);
    m_zero = clockStart;
    m_runStarted = true;
    absorbEvents();
    stationRecord("run start: " + m_profile.name + " on " + describeTarget() + ", " +
                  formatNumber(m_signal->minutes.back()) + " min of signal from " + *m_options.signalFile);
    m_recorder->startRun(m_zero);
    SignalReplay replay(*m_signal);
    while (!replay.finished()) {
        if (StopSignals::requested()) {
            m_stopped = true;
            break;
        }
        const double minutes = (m_journal.elapsedSeconds() - m_zero) / 60.0;
        const SignalReplay::Range range = replay.due(minutes);
        if (!range.empty()) m_refusedSamples += m_feed->feed(replay, range, m_inputs);
        m_signalRowsFed = replay.rowsGiven();
        readFractions();
        absorbEvents();
        noteLinkBack();
        flushFiles(false);
        progress(minutes * 60.0, false);
        const double next = replay.untilNext((m_journal.elapsedSeconds() - m_zero) / 60.0);
        if (next <= 0.0) continue;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(next * 60.0));
        m_journal.waitForRecords(std::clamp(wait, std::chrono::milliseconds(1), kFeedStep));
    }
    const double ranFor = m_journal.elapsedSeconds() - m_zero;
    const HRESULT ended = start(CONTROL_RUN_END);
    m_runEnded = true;
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
    sendPendingCommands();
    m_endSeconds = m_journal.elapsedSeconds();
    readFractions();
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    stationRecord(m_stopped ? "run end: stopped by the user after " + after + " s" : std::string("run end"));
    absorbEvents();
    progress(ranFor, true);
}

// ---- a collector that follows its own run --------------------------------------------------

void Acquisition::readCollectorEvents() {
    for (const std::vector<std::string>& row : m_feed->newRows()) m_recorder->collectorEvent(row);
}

// The collector opens and closes its intervals as its instrument's inputs
// change; the station only enumerates its marks, its table and its signal
// before the run (it fires under the types it was asked for and buffers the
// signal once described) and writes what it adds.
void Acquisition::followCollector() {
    prepareRun();
    IInfo* info = nullptr;
    if (FAILED(master().base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) || !info)
        throw RunFailure("the " + master().cls->name + " object offers no information interface");
    m_feed = std::make_unique<CollectorFeed>(info, kDevNo, master().channels.front().number);
    info->Release();
    m_feed->describeEvents();
    std::vector<FractionColumn> columns;
    if (!m_feed->describeTable(columns))
        throw RunFailure("the " + master().cls->name + " object describes no event table");
    try {
        m_recorder->openCollectorEvents(columns);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    openSignals("signal.csv");
    readAll(false);  // what came before the start belongs to no run
    startTimedRun();
    const double ranFor = runForSeconds(false, [this] {
        readAll(true);
        readCollectorEvents();
    });
    // The run end closes an open recycle interval or fraction: its row comes after it.
    endTimedRun();
    // What the run end changes the collector tells at its next status polls
    // (the fraction-delay marker withdrawn): they are waited for.
    const auto settled = std::chrono::steady_clock::now() + kFollowerSettle;
    while (std::chrono::steady_clock::now() < settled) {
        m_journal.waitForRecords(kFeedStep);
        absorbEvents();
    }
    readAll(true);
    readCollectorEvents();
    recordRunEnd(ranFor);
}

// ---- a pump's run -------------------------------------------------------------------------

// The method file's, or the module's own method with the station's gradient
// in place of its table.
std::unique_ptr<CKeyNode> Acquisition::pumpMethod(SubdeviceObject& object) {
    const std::string from = m_options.methodFile ? *m_options.methodFile : std::string("the module's method");
    std::unique_ptr<CKeyNode> node;
    if (m_methodTree) {
        // A file of one child per subdevice class, as the examples are, or the pump's method alone.
        const CKeyNode* own = m_methodTree->FindChild(widen(object.cls->name).c_str());
        node = pumpMethodNode(own ? *own : *m_methodTree);
    } else {
        CKeyNode own(L"Method");
        LONG count = -1;
        const HRESULT got =
            object.lc->GetMethod(kDevNo, object.channels.front().number, reinterpret_cast<BYTE*>(&own), &count, 0);
        if (FAILED(got)) throw RunFailure("the module did not give its pump method: GetMethod " + hr(got));
        CPumpGradient gradient;
        if (!gradient.SetRows(defaultPumpGradient(m_options.seconds)))
            throw RunFailure("the station's default gradient is no table the runtime takes");
        gradient.Save(&own);
        node = pumpMethodNode(own);
    }
    if (!node) throw RunFailure(from + " holds no gradient table (PumpGradient)");
    return node;
}

// The table the module holds once every channel took its column: the set
// points the runner gives at each time.
void Acquisition::keepPumpGradient() {
    CKeyNode own(L"Method");
    LONG count = -1;
    m_pumpGradientKnown =
        SUCCEEDED(master().lc->GetMethod(kDevNo, master().channels.front().number, reinterpret_cast<BYTE*>(&own),
                                         &count, 0)) &&
        m_pumpGradient.Load(&own);
    if (!m_pumpGradientKnown) stationRecord("the module's gradient could not be read back: pump.csv has no set points");
}

PumpSample Acquisition::readPump(double minutes) {
    PumpSample sample;
    sample.minutes = minutes;
    double total = 0.0, shares[CPumpGradient::kSolvents] = {};
    if (m_pumpGradientKnown && m_pumpGradient.Evaluate(minutes, total, shares))
        sample.setFlow = pumpSetFlow(total, shares, master().channels.size());
    std::vector<std::optional<double>> flows;
    for (const Channel& channel : master().channels) {
        double flow = 0.0;
        LONG real = 0;
        const HRESULT got = master().lc->GetFlow(kDevNo, channel.number, &flow, &real);
        flows.push_back(SUCCEEDED(got) && real ? std::optional<double>(flow) : std::nullopt);
    }
    setDeliveredFlows(sample, flows);
    double pressure = 0.0;
    LONG real = 0;
    if (SUCCEEDED(master().lc->GetCurrentPressure(kDevNo, master().channels.front().number, &pressure, &real)) &&
        real)
        sample.pressure = pressure;
    return sample;
}

void Acquisition::runPump() {
    const HRESULT prepared = start(CONTROL_INIT_RUN);
    if (FAILED(prepared)) throw RunFailure("the module could not prepare the run: Start " + hr(prepared));
    const HRESULT ready = start(CONTROL_READY_CHECK);
    if (FAILED(ready)) m_err << "station: ready check: " << hr(ready) << "; the run goes on\n";
    try {
        m_recorder->openPump(kPumpSampleSeconds, master().channels.size());
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    absorbEvents();  // what came before the start
    const HRESULT started = start(CONTROL_RUN_START);
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_startClock = std::time(nullptr);
    // The runner's clock starts as the pump takes the run start.
    m_zero = stationRecord("run start: " + m_profile.name + " on " + describeTarget() + ", " +
                           formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
    std::size_t next = 0;  // the grid point of the next reading
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        absorbEvents();
        if (!m_pumpError.empty()) break;
        if (StopSignals::requested()) {
            m_stopped = true;
            break;
        }
        if (elapsed >= m_options.seconds) break;
        if (elapsed >= static_cast<double>(next) * kPumpSampleSeconds) {
            // Each reading at its own time; grid points the station slept
            // through are left out rather than read late under their time.
            PumpSample sample = readPump(elapsed / 60.0);
            if (m_outageStart >= 0.0) sample.forgetReadings();
            m_recorder->pumpSample(sample);
            next = static_cast<std::size_t>(std::floor(elapsed / kPumpSampleSeconds)) + 1;
        }
        noteLinkBack();
        flushFiles(false);
        progress(elapsed, false);
        const double until = std::min(static_cast<double>(next) * kPumpSampleSeconds, m_options.seconds) -
                             (m_journal.elapsedSeconds() - m_zero);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(until));
        m_journal.waitForRecords(std::clamp(wait, std::chrono::milliseconds(1), kStopCheck));
    }
    const double ranFor = std::min(m_journal.elapsedSeconds() - m_zero, m_options.seconds);
    // An instrument error aborts the run, which stops the flow; the end of
    // a run holds the last set point until the instrument is closed.
    const HRESULT ended = start(m_pumpError.empty() ? CONTROL_RUN_END : CONTROL_RUN_ABORT);
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
    m_recorder->pumpSample(readPump((m_endSeconds - m_zero) / 60.0));
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    if (!m_pumpError.empty()) {
        stationRecord("run aborted after " + after + " s: the pump reported " + m_pumpError);
        absorbEvents();
        progress(ranFor, true);
        throw RunFailure("the pump stopped the run after " + after + " s: " + m_pumpError);
    }
    stationRecord(m_stopped ? "run end: stopped by the user after " + after + " s" : std::string("run end"));
    absorbEvents();
    progress(ranFor, true);
}

// ---- a thermostat's run ---------------------------------------------------------------------

// The column's two signals, the temperature and the ready flag: the module
// keeps one sample of each per status read from here on, timed from now
// (opened again, they drop what they kept and count from then).
void Acquisition::openThermostatSignals() {
    const long channel = master().channels.front().number;
    if (!m_thermostatInfo &&
        (FAILED(master().base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&m_thermostatInfo))) ||
         !m_thermostatInfo)) {
        m_thermostatInfo = nullptr;
        throw RunFailure("the thermostat offers no information interface: its temperature cannot be read");
    }
    m_temperatureId = m_readyId = -1;
    LONG count = 0;
    if (FAILED(m_thermostatInfo->GetSignalCount(kDevNo, channel, &count))) count = 0;
    for (LONG index = 0; index < count; ++index) {
        LONG id = 0, type = 0;
        SHORT scalable = 0;
        double coefficient = 1.0;
        Bstr name, units;
        if (FAILED(m_thermostatInfo->GetSignalInfo(kDevNo, channel, index, &id, &type, name.out(), units.out(),
                                                   &scalable, &coefficient)))
            continue;
        const std::string text = bstrText(name.get());
        if (text == "Temperature") m_temperatureId = id;
        else if (text == "Ready") m_readyId = id;
    }
    if (m_temperatureId < 0 || m_readyId < 0)
        throw RunFailure("the thermostat gives no column temperature and ready signals");
}

bool Acquisition::readThermostat(bool keep) {
    const long channel = master().channels.front().number;
    std::vector<double> times(static_cast<std::size_t>(kThermostatReadCapacity));
    std::vector<double> values(times.size());
    // The flags first: each flag read finds its temperature among those read after it.
    auto read = [&](long id) {
        LONG count = kThermostatReadCapacity;
        if (FAILED(m_thermostatInfo->GetSignalData(kDevNo, channel, id, &count, times.data(), values.data())))
            return std::size_t{0};
        return static_cast<std::size_t>(std::clamp<LONG>(count, 0, kThermostatReadCapacity));
    };
    std::vector<double> flagTimes, flags;
    for (std::size_t n = read(m_readyId); n; n = n == times.size() ? read(m_readyId) : 0) {
        flagTimes.insert(flagTimes.end(), times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n));
        flags.insert(flags.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (!m_thermostatRows) m_thermostatRows = std::make_unique<ThermostatRows>(m_setPoint);
    for (std::size_t n = read(m_temperatureId); n; n = n == times.size() ? read(m_temperatureId) : 0)
        m_thermostatRows->addTemperatures(times.data(), values.data(), n);
    std::vector<TemperatureSample> rows = m_thermostatRows->addReadiness(flagTimes.data(), flags.data(), flags.size());
    if (m_runEnded)
        for (TemperatureSample& row : m_thermostatRows->rest()) rows.push_back(row);
    if (!keep) {
        // What came before the run start belongs to no run.
        m_thermostatRows.reset();
        return !flags.empty();
    }
    for (const TemperatureSample& row : rows) {
        // Read after the end: no part of the watch.
        if (row.minutes * 60.0 > m_endSeconds - m_zero + kThermostatReadSeconds && m_runEnded) continue;
        if (row.temperature) m_lastTemperature = row.temperature;
        m_recorder->temperatureSample(row);
        if (const auto change = m_readiness.note(row)) stationRecord(*change);
    }
    if (!rows.empty()) m_lastDataSeconds = m_journal.elapsedSeconds();
    return !rows.empty();
}

// No run is started: the station watches the column settle at the method's
// set point, as it does before an injection, for the time it was given. A
// run would make the thermostat busy, and a busy thermostat is never ready.
void Acquisition::runThermostat() {
    const long channel = master().channels.front().number;
    CKeyNode own(L"Method");
    LONG count = -1;
    if (SUCCEEDED(master().base->GetMethod(kDevNo, channel, reinterpret_cast<BYTE*>(&own), &count)))
        m_setPoint = methodSetPoint(own);
    stationRecord(m_setPoint ? "set point " + formatNumber(*m_setPoint) + " \u00B0C"
                             : std::string("the module's method gives no set point: temperature.csv has none"));
    try {
        m_recorder->openTemperature(kThermostatReadSeconds);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    absorbEvents();  // what came before the method
    // The signals' times and the files' count from here.
    openThermostatSignals();
    m_startClock = std::time(nullptr);
    m_zero = stationRecord("watching the column: " + m_profile.name + " on " + describeTarget() + ", " +
                           formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        absorbEvents();
        if (StopSignals::requested()) {
            m_stopped = true;
            break;
        }
        if (elapsed >= m_options.seconds) break;
        readThermostat(true);
        noteLinkBack();
        flushFiles(false);
        progress(elapsed, false);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(m_options.seconds - elapsed));
        m_journal.waitForRecords(std::clamp(left, std::chrono::milliseconds(1), kStopCheck));
    }
    const double ranFor = std::min(m_journal.elapsedSeconds() - m_zero, m_options.seconds);
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    readThermostat(true);
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    if (!m_readiness.firstReadyMinutes()) stationRecord("the column did not become ready in " + after + " s");
    stationRecord(m_stopped ? "end: stopped by the user after " + after + " s" : std::string("end"));
    absorbEvents();
    progress(ranFor, true);
}

// A link error that neither data nor the runtime's report of the link's
// return followed means the run lost its instrument.
void Acquisition::checkLink() const {
    // Samples measured before the loss may still be read just after it is
    // reported; a link that came back brings new ones only after a reconnect,
    // which takes longer than this. A link back just before the end may have
    // brought none yet: its gap is in the rows, the instrument is not lost.
    if (m_lastLinkRestored >= 0.0 && m_lastLinkRestored >= m_lastLinkError) return;
    if (m_lastLinkError >= 0.0 && m_lastDataSeconds < m_lastLinkError + kLinkLossGraceSeconds)
        throw RunFailure("lost the connection to " + describeTarget() +
                         (m_lastLinkText.empty() ? std::string() : ": " + m_lastLinkText));
}

void Acquisition::shutDown() {
    // The feed holds the collector's information interface: the module can
    // go only once it is let go.
    m_feed.reset();
    if (m_thermostatInfo) m_thermostatInfo->Release();
    m_thermostatInfo = nullptr;
    if (m_opened && !m_objects.empty() && !master().channels.empty()) start(CONTROL_INSTRUMENT_CLOSING);
    m_opened = false;
    if (m_deviceAdded && !m_objects.empty()) master().base->DelDev(kDevNo);
    m_deviceAdded = false;
    for (SubdeviceObject& object : m_objects) {
        object.detector = nullptr;
        object.pda = nullptr;
        object.lc = nullptr;
        if (object.info) object.info->Release();
        object.info = nullptr;
        releaseStationObject(object);
    }
    m_objects.clear();
    if (m_module && !m_module->unloadWhenIdle(kUnloadWait)) {
        m_err << "station: " << m_module->path() << " still busy at the end; left loaded\n";
        m_module->abandon();
    }
    m_module.reset();
    m_sinks.reset();
    if (m_sim.endpoint) m_sim = BundledSimulator();
    if (m_comPort) kvo::win::setSetting("KVO_COM" + std::to_string(m_comPort), std::nullopt);
    m_comPort = 0;
    m_registry.reset();
}

int Acquisition::run() {
    const std::filesystem::path dir = m_options.outDir.value_or(defaultRunFolderName());
    StopSignals signals;
    int code = ExitOk;
    std::string summary;
    try {
        loadMethodFile();
        if (m_collector && !m_follower) loadSignalFile();
        prepareOutputs(dir);
        m_sinks = std::make_unique<RuntimeSinks>(m_journal);
        prepareRegistry();
        startInstrument();
        loadModule();
        createObjects();
        attachDevice();
        collectChannels();
        if (!m_options.quiet)
            m_out << "station: " << m_profile.name << (m_options.target == RunTarget::Demo ? " in " : " on ")
                  << describeTarget() << ", "
                  << (m_collector && !m_follower
                          ? formatNumber(m_signal->minutes.back()) + " min of " + *m_options.signalFile
                          : formatNumber(m_options.seconds) + " s")
                  << " into " << dir.string() << "\n"
                  << std::flush;
        openInstrument();
        waitForInstrument();
        if (!StopSignals::requested()) checkAndSetMethods();
        if (!StopSignals::requested()) sendMethods();
        if (StopSignals::requested()) {
            m_stopped = true;
            stationRecord("stopped by the user before the run started");
        } else if (m_follower) {
            followCollector();
        } else if (m_collector) {
            collectFractions();
        } else if (m_pump) {
            runPump();
        } else if (m_thermostat) {
            runThermostat();
        } else {
            acquire();
        }
        if (m_recorder) m_recorder->finishRows();
        if (!m_stopped) {
            checkLink();
            if (!m_collector && sampleRows() == 0) {
                if (m_options.target == RunTarget::Demo && !m_profile.demoSendsData)
                    stationRecord("the " + m_profile.name + " module sends no data in demo mode: "
                                  "its monitors show the simulated instrument");
                else
                    throw RunFailure("no data arrived from " + describeTarget());
            }
        }
        summary = lossSummary();
        code = m_stopped ? int{RunStoppedByUser} : summary.empty() ? int{ExitOk} : int{RunCompleteWithGaps};
        if (code == RunStoppedByUser)
            stationRecord("run stopped by the user" + (summary.empty() ? "" : " with gaps: " + summary));
        else
            stationRecord(code == RunCompleteWithGaps ? "run complete with gaps: " + summary : "run complete");
        closeOutputs();
    } catch (const std::exception& failure) {
        // Whatever was acquired is written: the files hold the run up to here.
        m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: " << failure.what() << "\n";
        stationRecord(std::string("run failed: ") + failure.what());
        try {
            closeOutputs();
        } catch (const std::exception& also) {
            m_err << "station: " << also.what() << "\n";
        }
        shutDown();
        return ExitFailure;
    }
    shutDown();
    if (m_options.quiet) return code;
    const std::string where = m_recorder ? m_recorder->folder().string() : dir.string();
    const std::size_t fractions = m_recorder ? m_recorder->fractions() : 0;
    const std::size_t events = m_recorder ? m_recorder->collectorEvents() : 0;
    const std::size_t edges = m_recorder ? m_recorder->inputEdges() : 0;
    const std::string counts =
        m_follower  ? std::to_string(events) + (events == 1 ? " event" : " events") :
        m_collector ? std::to_string(fractions) + (fractions == 1 ? " fraction" : " fractions") :
        m_signalBox ? std::to_string(sampleRows()) + " signal rows, " + std::to_string(edges) +
                          (edges == 1 ? " input edge" : " input edges") :
        std::to_string(sampleRows()) + " rows" +
                               (m_recorder && m_recorder->spectral() ? ", " + std::to_string(spectraRows()) + " spectra"
                                                                     : std::string());
    std::string readiness;
    if (m_thermostat && m_readiness.firstReadyMinutes())
        readiness = " (the column was ready after " +
                    formatNumber(std::round(*m_readiness.firstReadyMinutes() * 600.0) / 10.0) + " s)";
    else if (m_thermostat)
        readiness = " (the column did not become ready)";
    if (code == RunStoppedByUser)
        m_out << "station: run stopped by the user; " << counts << " written to " << where << readiness
              << (summary.empty() ? std::string() : " (with gaps: " + summary + ")") << "\n";
    else if (code == RunCompleteWithGaps)
        m_out << "station: run complete with gaps: " << summary << "; " << counts << " written to " << where
              << readiness << "\n";
    else
        m_out << "station: run complete: " << counts << " written to " << where << readiness << "\n";
    return code;
}

}  // namespace

BundledSimulator::BundledSimulator() = default;
BundledSimulator::BundledSimulator(BundledSimulator&& other) noexcept
    : endpoint(std::move(other.endpoint)),
      address(std::move(other.address)),
      comPort(std::exchange(other.comPort, 0)),
      hidSerial(std::move(other.hidSerial)) {}
BundledSimulator& BundledSimulator::operator=(BundledSimulator&& other) noexcept {
    if (this != &other) {
        BundledSimulator old(std::move(*this));
        endpoint = std::move(other.endpoint);
        address = std::move(other.address);
        comPort = std::exchange(other.comPort, 0);
        hidSerial = std::move(other.hidSerial);
    }
    return *this;
}
// The pair goes with the endpoint; its COM port is freed for the next run.
BundledSimulator::~BundledSimulator() {
    endpoint.reset();
    if (comPort) kvo::win::setSetting("KVO_COM" + std::to_string(comPort), std::nullopt);
}

namespace {

// The simulator on an in-process serial pair of a name no other run in this
// process uses, and a COM port mapped to it.
BundledSimulator startSerialSimulator(std::unique_ptr<kvo::sim::Model> model) {
    static std::atomic<unsigned> pairs{0};
    const std::string name = "station-sim-" + std::to_string(getpid()) + "-" + std::to_string(++pairs);
    const std::string device = "pair:" + name;
    const auto port = comPortFor(device);
    if (!port) throw std::runtime_error("every COM port (KVO_COM1-255) is mapped to another device already");
    BundledSimulator sim;
    sim.endpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::move(model), name);
    sim.address = device;
    kvo::win::setSetting("KVO_COM" + std::to_string(*port), device);
    sim.comPort = *port;
    return sim;
}

}  // namespace

BundledSimulator startBundledSimulator(const ModelProfile& profile, const std::optional<std::string>& address,
                                       const SimulatorSettings& settings) {
    auto makeModel = [&] {
        auto model = kvo::sim::ModelRegistry::instance().create(profile.simModel);
        if (!model) throw std::runtime_error("no simulator for " + profile.name);
        for (const auto& [key, value] : settings) {
            try {
                model->setOption(key, value);
            } catch (const std::invalid_argument& error) {
                throw std::runtime_error(std::string("simulator setting ") + key + "=" + value + ": " + error.what());
            }
        }
        return model;
    };
    if (profile.simOnSerialLine) return startSerialSimulator(makeModel());
    if (profile.simOnHid) {
#if KVO_SIM_HAVE_HID
        auto model = makeModel();
        auto* box = dynamic_cast<kvo::sim::HidBoxModel*>(model.get());
        if (!box) throw std::runtime_error("the simulator of " + profile.name + " is no USB HID box");
        BundledSimulator sim;
        sim.hidSerial = box->deviceConfig().serialNumber;
        try {
            sim.endpoint = kvo::sim::startHidBox(std::move(model));
        } catch (const std::system_error& error) {
            throw std::runtime_error("cannot start the simulator's USB HID box: " + std::string(error.what()));
        }
        sim.address = "USB HID box";
        return sim;
#else
        throw std::runtime_error("this build has no virtual USB HID devices for the " + profile.name + " simulator");
#endif
    }
    auto make = [&](const std::string& host) {
        auto model = makeModel();
        BundledSimulator sim;
        sim.endpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), host, profile.lanPort);
        sim.address = host;
        return sim;
    };
    if (address) {
        try {
            return make(*address);
        } catch (const std::system_error& error) {
            throw std::runtime_error("cannot start the simulator on " + *address + ":" +
                                     std::to_string(profile.lanPort) + ": " + error.what());
        }
    }
    // A loopback block of the bundled simulators' own: tests and demos place
    // their instruments on fixed addresses of 127.0.0.0/24, which a
    // simulator taken here first would otherwise block.
    constexpr int kFirst = 1, kLast = 254;
    const int span = kLast - kFirst + 1;
    const int offset = static_cast<int>(getpid() % span);
    for (int i = 0; i < span; ++i) {
        const std::string host = "127.0.2." + std::to_string(kFirst + (offset + i) % span);
        try {
            return make(host);
        } catch (const std::system_error&) {
            // Taken by another run: try the next address.
        }
    }
    throw std::runtime_error("no free loopback address for the simulator in 127.0.2." + std::to_string(kFirst) + "-" +
                             std::to_string(kLast));
}

std::string defaultModulePath(const ModelProfile& profile) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return profile.moduleFile;
    return (self.parent_path().parent_path() / "lib" / profile.moduleFile).string();
}

std::string defaultRunFolderName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "run-%Y%m%d-%H%M%S", &local);
    return buffer;
}

int runAcquisition(const RunOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) {
        err << "station: unknown model " << options.model << "\n";
        return 1;
    }
    Acquisition acquisition(options, *profile, out, err);
    return acquisition.run();
}

}  // namespace kvo::station
