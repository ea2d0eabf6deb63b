#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "run_session.h"

namespace kvo::station::run_detail {

namespace {

// After the run end, how often the station asks a collector for its method
// length: each question sends the valve and tube commands that fell due.
constexpr std::chrono::milliseconds kPendingStep{20};
// How long past the dead volume's own time the station waits for them: the
// worker's cycle, the commands' replies and a loaded machine.
constexpr double kPendingMarginSeconds = 5.0;

}  // namespace

void Acquisition::loadSignalFile() {
    // A file that cannot be opened is told with the system's reason.
    const int fd = ::open(m_options.signalFile->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw RunFailure("cannot read the signal file " + *m_options.signalFile + ": " +
                         std::generic_category().message(errno));
    ::close(fd);
    try {
        m_signal = std::make_unique<SignalTable>(readSignalFile(*m_options.signalFile));
    } catch (const SignalFileError& error) {
        throw RunFailure(error.what());
    }
}

// The collector's information interface, through which it is fed and its
// table and marks are read.
void Acquisition::openFeed() {
    IInfo* info = nullptr;
    if (FAILED(master().base->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) || !info)
        throw RunFailure("the " + master().cls->name + " object offers no information interface");
    m_feed = std::make_unique<CollectorFeed>(info, kDevNo, master().channels.front().number);
    info->Release();
}

// The collector learns its signal inputs from the method in force (its
// fraction rows name their signal by the position of its name there) and
// describes its result table before the run starts.
void Acquisition::prepareCollector() {
    openFeed();
    const long channel = master().channels.front().number;
    CKeyNode method(L"Method");
    LONG count = -1;
    std::vector<std::string> names;
    if (SUCCEEDED(master().base->GetMethod(kDevNo, channel, reinterpret_cast<BYTE*>(&method), &count))) {
        names = methodSignalNames(method);
        m_deadVolumeMinutes = methodDeadVolumeMinutes(method);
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
        if (!m_options.quiet) m_err << "station: " << printableMessage(remark) << "\n";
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
// the user stopped waits for them too: the valve must not stay on collect.
// The wait is bounded by the dead volume's time at the method's flow,
// counted from the run end (no decision comes later); a Ctrl-C that comes
// only during it ends it, as does a second Ctrl-C after the one that stopped
// the run. Giving up aborts the collector's run: it settles every fraction
// still held as far as its fate is known (the rows come all the same), and
// sends the valve to waste and the run's end to a collector that is there.
// What was not sent is told, and where the collector is away, that its
// valve may be left on collect.
void Acquisition::sendPendingCommands() {
    const long channel = master().channels.front().number;
    const bool stopRequestedBefore = StopSignals::requested();
    const double boundSeconds = m_deadVolumeMinutes.value_or(0.0) * 60.0 + kPendingMarginSeconds;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::duration<double>(boundSeconds));
    bool waiting = false;
    for (;;) {
        double length = 0.0;
        const HRESULT asked = master().base->GetMethodLength(kDevNo, channel, &length);
        if (FAILED(asked) || length >= 0.0) {
            if (waiting) stationRecord("the collector sent its last valve and tube commands");
            return;
        }
        const std::string bound = formatNumber(std::round(boundSeconds * 10.0) / 10.0) + " s";
        if (!waiting) {
            waiting = true;
            stationRecord("waiting up to " + bound + " for the collector's valve and tube commands still due");
            // Said even when quiet after a Ctrl-C: it answers the user. The
            // progress line stays at the run's end meanwhile.
            if (stopRequestedBefore || !m_options.quiet)
                m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: "
                      << (stopRequestedBefore ? "stopping on " + stoppedBy() + ": " : std::string())
                      << "waiting up to " << bound
                      << " for the collector's valve and tube commands still due"
                      << (stopRequestedBefore ? std::string(" (a second ") + stopSignalWords(StopSignals::first()).one +
                                                    " abandons them)"
                                              : std::string(" (Ctrl-C abandons them)"))
                      << "\n";
            flushFiles(true);
        }
        // A collector whose link is lost and not back gets none of them.
        const double lost = m_outages.lastLoss();
        const bool away = lost >= 0.0 && lost > m_outages.lastBack();
        std::string why;
        if (stopRequestedBefore && StopSignals::abandoned()) {
            why = std::string("the wait for them was abandoned by a second ") +
                  stopSignalWords(StopSignals::second()).one;
        } else if (!stopRequestedBefore && StopSignals::requested()) {
            m_stopped = true;
            why = "the run was stopped by " + stoppedBy() + " while they were due";
        } else if (std::chrono::steady_clock::now() >= deadline) {
            if (away)
                why = "the collector was away since its link was lost at " +
                      formatNumber(std::round((lost - m_zero) * 10.0) / 10.0) + " s";
            else
                why = "none fell due within " + bound + " of the run end";
        }
        if (!why.empty()) {
            // Given up, the collector's run is aborted: one that is there
            // and takes the abort ends its run with the valve on waste.
            const HRESULT aborted = start(CONTROL_RUN_ABORT);
            // Said as far as it is known: a collector that does not answer
            // tells its valve's state itself, when it can.
            m_unsentCommands = "the collector's last valve and tube commands were not sent (" + why + "): " +
                               (away || FAILED(aborted) ? "the valve may still be on collect"
                                                        : "its run was aborted");
            stationRecord(m_unsentCommands);
            m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: " << printableMessage(m_unsentCommands) << "\n";
            if (FAILED(aborted)) {
                stationRecord("the collector's run abort failed: " + hr(aborted));
                m_err << "station: run abort: " << hr(aborted) << "\n";
            }
            readFractions();
            absorbEvents();
            return;
        }
        m_journal.waitForRecords(kPendingStep);
        readFractions();
        absorbEvents();
        flushFiles(false);
    }
}

void Acquisition::collectFractions() {
    prepareRun();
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
    stationRecord("run start: " + m_profile.name + " " + onTarget(m_options.target, describeTarget()) + ", " +
                  formatNumber(m_signal->minutes.back()) + " min of signal from " + *m_options.signalFile);
    m_recorder->startRun(m_zero);
    SignalReplay replay(*m_signal);
    while (!replay.finished()) {
        if (StopSignals::requested()) {
            // Said at once, even when quiet: the collector's run end may wait
            // for an instrument that does not answer. What the run then
            // waits for is said when it waits.
            m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: stopping on " << stoppedBy() << ": ending the run\n";
            stopAsked("");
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
    if (FAILED(ended)) m_err << "station: run end: " << hr(ended) << "\n";
    // The wait for the commands still due is the run's: a loss or an error
    // in it counts as one of the run.
    sendPendingCommands();
    m_runEnded = true;
    m_endSeconds = m_journal.elapsedSeconds();
    readFractions();
    recordRunEnd(ranFor);
}

}  // namespace kvo::station::run_detail
