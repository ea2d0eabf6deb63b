// The state and steps of one `station run`, shared by the files that hold
// the run's parts. Internal to the station library; everything here runs on
// the station's main thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/station/collector_feed.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"
#include "kvo/station/pump_run.h"
#include "kvo/station/run_command.h"
#include "kvo/station/run_hooks.h"
#include "kvo/station/run_options.h"
#include "kvo/station/run_output.h"
#include "kvo/station/run_recorder.h"
#include "kvo/station/run_support.h"
#include "kvo/station/show_session.h"
#include "kvo/station/signal_file.h"
#include "kvo/station/thermostat_run.h"

namespace kvo::station::run_detail {

inline constexpr long kDevNo = 1;
// A USB HID box's pipe: no box to open, and the box lost for good.
inline constexpr long kHidNoBoxCode = 1000;
inline constexpr long kHidBoxLostCode = 1003;

// The device's last exchange that failed after `since` (a serial of the
// runtime's record), in words ("no reply to <command>", "<command> refused:
// <reason>"); empty when none failed since.
std::string exchangeFailureSince(std::uint64_t since);
// How long the instrument may take from opening to accepting the method:
// the module connects (5 s connect time-out) and identifies it first.
inline constexpr std::chrono::seconds kConnectWait{12};
// The longest the station waits for an event without looking at a stop request.
inline constexpr std::chrono::milliseconds kStopCheck{200};
// One GetData call's capacity; a channel's backlog is read in several.
inline constexpr long kReadCapacity = 1 << 16;
// A collector's signal is fed at most this late: the worker looks at it
// every 25 ms.
inline constexpr std::chrono::milliseconds kFeedStep{10};

class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string hr(HRESULT code) { return hresultText(code); }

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
    bool valueSeen = false;  // a value (no gap place) came after the start mark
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


// One `station run`: the run skeleton (the instrument prepared, the run
// started, looped over, ended and recorded) in run_command.cpp, the
// instrument's setup in run_instrument.cpp, and each kind of run's own steps
// in a file of its own: detector_run.cpp (detectors and signal boxes),
// collector_run.cpp (a collector fed a signal file), follower_run.cpp (a
// collector that follows its own run), pump_run.cpp and thermostat_run.cpp.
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
    void prepareOutputs();
    bool makeRunFolder();
    void tellWriteFailures();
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
    void openFeed();
    void prepareCollector();
    void collectFractions();
    void readFractions();
    void sendPendingCommands();
    // The user asked the run to stop (the first Ctrl-C): the run is marked
    // stopped, and the terminal hears what the station still waits for
    // (nothing, where the run says it itself).
    void stopAsked(const std::string& waitsFor);
    // What asked it, as in "stopped by a hang-up".
    static std::string stoppedBy();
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
    // The places up to the run's end (`ranFor` s into it): samples measured
    // before the end that are still on their way are waited for, bounded,
    // before the end is sent; a channel still short after the end gets gap
    // places to the end, and the log says so.
    void awaitRunEndPlaces(double ranFor);
    void forEachRecordedChannel(const std::function<void(SubdeviceObject&, Channel&, std::size_t)>& visit);
    void fillToRunEnd(double ranFor);
    // Whether a channel given `given` places has them to the run's end (the
    // planned length while the run goes, the length it ran once it ended):
    // it takes no further sample.
    bool fullToRunEnd(const Channel& channel, std::size_t given) const;
    // Whether a channel given `given` places, none of them a value yet, has
    // as many gap places as the time since the run start holds: the gaps
    // that follow (a module counting a silence from a frame before the
    // start, its stream held back until the run started) lie before the
    // run and are no part of it.
    bool leadingSilenceFull(const Channel& channel, std::size_t given) const;
    void readDetector(SubdeviceObject& object, Channel& channel, bool keep);
    void readSpectra(SubdeviceObject& object, Channel& channel, bool keep);
    void openSignals(const char* fileName = "signals.csv");
    void readSignals(SubdeviceObject& object, bool keep);
    HRESULT start(long code);
    // A run-control step before the run (its preparation, its start) that
    // failed because the link broke is done again once the link is back,
    // within kConnectWait; `what` names the step in a final failure.
    HRESULT startAcrossLinkLoss(long code, const char* what);
    void absorbEvents();
    // Answers its journal time; `atSeconds`: the journal time of what it
    // tells, where that came before it was told.
    double stationRecord(const std::string& text, std::optional<double> atSeconds = std::nullopt);
    void flushFiles(bool force);
    void noteLinkBack();
    void tellLinkLost(double seconds);
    bool isLinkError(const EventRecord& r) const;
    bool isLinkLoss(const EventRecord& r) const;
    void checkLink();
    void closeOutputs();
    Chromatogram plotTitle();
    // What was lost in the run, for the summary and the exit code; and the
    // faults it recovered from without a loss, told beside it.
    std::string lossSummary() const;
    std::string faultSummary() const;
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
    // Journal time of the run's end as its files end: a detector's run ends
    // at its length, before the end waits for samples still on their way.
    double runEndSeconds() const { return m_runLength >= 0.0 ? m_zero + m_runLength : m_endSeconds; }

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
    std::string m_plotNote;                  // why the plot is empty (a demo run without data)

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
    std::optional<double> m_deadVolumeMinutes;  // the collector method's dead volume at its flow
    std::string m_unsentCommands;       // the collector's commands left unsent at the end, told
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
    double m_runLength = -1.0;  // s the run ran, once its loop ended; -1 before
    bool m_heard = false;  // the instrument caused an event (data or state)
    double m_lastDataSeconds = -1.0;
    std::string m_noReplyText;  // the runtime's report of an exchange without reply, until the link is back
    std::string m_unreached;  // a link failure before the instrument was heard from
    bool m_linkWasMade = false;  // before the run, a link to the instrument was made (and broke)
    std::string m_lastBreak;     // the runtime's words of the last such break
    std::size_t m_breaks = 0;    // such breaks so far
    std::string m_linkNotBack;  // a link lost to the end of a run that got data, as the summary names it
    std::size_t m_numberingRestarts = 0;  // times in the run the instrument's numbering of its data started over
    bool m_pointsDropped = false;  // in the run the module dropped points sent beyond the time
    std::size_t m_notSentAgain = 0;  // reconnections in the run after which the instrument lacked some of its method or run
    // The link's outages in the run; a USB HID box's pipe tells of no box
    // and of a box lost for good with codes of its own.
    LinkOutages m_outages{m_noDataStream, m_profile.simOnHid ? std::vector<long>{kHidNoBoxCode, kHidBoxLostCode}
                                                             : std::vector<long>{}};
    double m_endSeconds = 0.0;       // journal time of the run end
    bool m_stopped = false;
};

}  // namespace kvo::station::run_detail
