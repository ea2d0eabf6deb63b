#include "kvo/station/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "ControlCodes.h"
#include "KeyNode.h"
#include "kvo/sdk/device_link.h"
#include "kvo/station/commands.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"
#include "run_session.h"

namespace kvo::station::run_detail {

namespace {

constexpr std::chrono::seconds kUnloadWait{5};
// The runtime's report that a lost link is back.
constexpr long kLinkRestoredCode = 1046;
// The runtime's report that an instrument connected again took all of its
// method and run again (at warning severity), and that it did not take all
// of it (the text says what).
constexpr long kSentAgainCode = 1047;
constexpr long kNotSentAgainCode = 1048;
constexpr long kWarningSeverity = kvo::sdk::DeviceLink::kWarningSeverity;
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

}  // namespace

// A report of the link, lost, back, what a reconnection sent again or
// could not read again of the instrument's identity: no error of the
// instrument.
bool Acquisition::isLinkError(const EventRecord& r) const {
    return r.kind == EventKind::Error && ((r.code >= kLinkErrorFirst && r.code <= kLinkErrorLast) ||
                                          r.code == kvo::sdk::DeviceLink::kCodeRefreshFailed ||
                                          m_outages.kindOf(r.code, r.severity) != LinkOutages::Report::None);
}

// A report that the link is lost or failed to be made.
bool Acquisition::isLinkLoss(const EventRecord& r) const {
    if (r.kind != EventKind::Error) return false;
    const LinkOutages::Report kind = m_outages.kindOf(r.code, r.severity);
    return kind == LinkOutages::Report::Lost || kind == LinkOutages::Report::NoReply;
}

namespace {

std::string joinedParts(const std::string& first, const std::string& second) {
    return first.empty() ? second : second.empty() ? first : first + "; " + second;
}

std::string localTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

}  // namespace

std::string Acquisition::describeTarget() const {
    switch (m_options.target) {
    case RunTarget::Demo: return "demo mode";
    case RunTarget::Simulator:
        if (m_sim.comPort) return "the bundled simulator on COM" + std::to_string(m_sim.comPort);
        if (m_profile.simOnHid)
            return "the bundled USB HID box" +
                   (m_sim.hidSerial.empty() ? std::string() : " (SN " + printable(std::wstring_view(m_sim.hidSerial)) + ")");
        return "the bundled simulator at " + m_host + ":" + std::to_string(m_port);
    case RunTarget::Tcp: return m_host + ":" + std::to_string(m_port);
    case RunTarget::Serial:
        return printable(m_options.serialDevice) + " (COM" + std::to_string(m_comPort) +
               (m_options.baud ? ", " + std::to_string(*m_options.baud) + " Bd" : std::string()) + ")";
    }
    return {};
}

// ---- outputs ---------------------------------------------------------------------------

void Acquisition::prepareOutputs() {
    try {
        // The folder named with --out is checked as found, before anything
        // else; the default one waits for an instrument (makeRunFolder).
        m_recorder = m_options.outDir
                         ? std::make_unique<RunRecorder>(*m_options.outDir, m_options.force, m_options.verbose)
                         : std::make_unique<RunRecorder>(m_options.verbose);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
}

// The default folder, made new for this run under a number where its name
// is taken, once the instrument answered: a run that reached none leaves
// no folder behind. Answers whether it made it now.
bool Acquisition::makeRunFolder() {
    if (m_recorder->hasFolder()) return false;
    try {
        m_recorder->useFolder(makeFreshFolder(defaultRunFolderName()), false);
    } catch (const OutputFolderError& error) {
        throw RunFailure(error.what());
    }
    return true;
}

// A file the system refused is told once, on the terminal and in the log
// (which may be the file refused).
void Acquisition::tellWriteFailures() {
    for (const std::string& failure : m_recorder->newWriteFailures()) {
        const std::string text = failure + "; the file ends with its last whole row and the run goes on";
        m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: " << printableMessage(text) << "\n";
        stationRecord(text);
    }
}

double Acquisition::stationRecord(const std::string& text, std::optional<double> atSeconds) {
    EventRecord record;
    record.source = "station";
    record.kind = EventKind::Run;
    record.text = text;
    if (atSeconds) record.ownMinutes = std::max(0.0, *atSeconds - m_zero) / 60.0;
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
        if (isLinkLoss(r) && !m_heard && !m_runStarted && m_unreached.empty())
            m_unreached = r.text.empty() ? "the link failed" : r.text;
        // A link that broke, or a reply that did not come, was a link made:
        // the instrument was there (a failed open is told as an error).
        if (isLinkLoss(r) && !m_runStarted && r.severity == kvo::sdk::DeviceLink::kWarningSeverity) {
            m_linkWasMade = true;
            m_lastBreak = r.text;
            ++m_breaks;
        }
        // By when it happened: the last pass after the run end still brings
        // what happened before it.
        const bool inRun = m_runStarted && r.seconds >= m_zero && (!m_runEnded || r.seconds <= m_endSeconds);
        // What the instrument runs after it is no longer the method.
        if (inRun && r.kind == EventKind::Error && r.code == kNotSentAgainCode && !isLinkLoss(r)) ++m_notSentAgain;
        // Until it takes its method again, what such an instrument sends is
        // not the method's: its silence in the files is the refusal's.
        if (inRun && r.kind == EventKind::Error && r.severity == kWarningSeverity &&
            (r.code == kNotSentAgainCode || r.code == kSentAgainCode))
            m_outages.methodRefused(r.seconds, r.code == kNotSentAgainCode);
        auto listed = [&](const std::vector<long>& codes) {
            return inRun && r.kind == EventKind::Error && std::find(codes.begin(), codes.end(), r.code) != codes.end();
        };
        // Points after a numbering that started over are placed by the time
        // alone, and what came between may be lost.
        if (listed(m_profile.numberingRestartCodes)) ++m_numberingRestarts;
        // Points dropped as beyond the time are in no file: the warning tells them.
        if (listed(m_profile.droppedPointCodes)) m_pointsDropped = true;
        // A transfer the instrument did not answer is told as such, not as a refusal.
        if (r.kind == EventKind::Error && r.code == kLinkNoReplyCode) m_noReplyText = r.text;
        if (r.kind == EventKind::Error && r.code == kLinkRestoredCode) m_noReplyText.clear();
        // A loss from before the run start that the link is not back from
        // is an outage of the run from its start.
        if (!inRun && (!m_runStarted || r.seconds < m_zero) && r.kind == EventKind::Error)
            m_outages.beforeRun(r.seconds, r.code, r.severity, r.text);
        if (inRun && m_outages.runStarted(m_zero, m_lastDataSeconds)) tellLinkLost(m_zero);
        // A data stream's loss found by its silence is reported after it:
        // the outage counts from the last data of the run before the report.
        const double lastData = m_noDataStream ? r.seconds : std::max(m_lastDataSeconds, m_zero);
        if (inRun && r.kind == EventKind::Error && m_outages.report(r.seconds, r.code, r.severity, r.text, lastData))
            tellLinkLost(std::min(r.seconds, lastData));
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
        // A setting of the method the instrument did not take changes what
        // runs: told as it comes, under --quiet too.
        if (r.kind == EventKind::Error && std::find(m_profile.settingRefusedCodes.begin(),
                                                    m_profile.settingRefusedCodes.end(),
                                                    r.code) != m_profile.settingRefusedCodes.end())
            m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: " << printableMessage(r.text) << "\n";
        if (m_options.verbose && (r.kind == EventKind::RuntimeMessage || r.kind == EventKind::Assertion))
            m_err << r.text << "\n";
        if (m_recorder) m_recorder->log(r);
    }
    // Every record from before the run start has come by now.
    if (m_runStarted && m_outages.runStarted(m_zero, m_lastDataSeconds)) tellLinkLost(m_zero);
}

void Acquisition::tellLinkLost(double seconds) {
    if (m_options.quiet) return;
    std::ostringstream when;
    when << std::fixed << std::setprecision(2) << std::max(0.0, seconds - m_zero) / 60.0;
    const unsigned long system = m_sinks ? m_sinks->lastLinkSystemError() : 0;
    m_err << (m_terminal ? "\n" : "") << "station: link to " << printable(describeTarget()) << " lost at " << when.str() << " min"
          << (system ? ": " + linkFailureWords(system) : std::string()) << "; the module reconnects\n";
}

// An outage ends with the first data read after it; a reply missed for
// long enough is an outage from then on.
void Acquisition::noteLinkBack() {
    if (m_lastDataSeconds >= 0.0) m_outages.data(m_lastDataSeconds);
    const double now = m_journal.elapsedSeconds();
    if (m_outages.tick(now)) tellLinkLost(m_outages.openSince());
}

void Acquisition::flushFiles(bool force) {
    m_recorder->flush(m_journal.elapsedSeconds(), force);
    tellWriteFailures();
}

// The plot's title: the instrument as it identified itself, its serial
// number and the start, each when known.
Chromatogram Acquisition::plotTitle() {
    std::string instrument, serialNumber;
    // Asked only of a device that was attached: a run that failed before
    // has no object to ask, or one that was never made.
    if (m_deviceAdded && !m_objects.empty() && master().base && m_options.target != RunTarget::Demo) {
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
    title.title = plotTitleText(moduleTitle(m_profile.moduleFile), instrument, serialNumber,
                                m_startClock ? localTimeText(m_startClock) : std::string());
    title.note = m_plotNote;
    return title;
}

// The log's last lines, the files closed and the plot drawn; used on every
// way out of a run, so that what was acquired is kept.
void Acquisition::closeOutputs() {
    if (!m_recorder) return;
    m_recorder->finishRows();
    absorbEvents();
    const bool drawn = m_recorder->close(plotTitle());
    tellWriteFailures();
    if (!drawn)
        m_err << "station: could not draw " << printable((m_recorder->folder() / m_recorder->plotName()).string()) << ": "
              << m_recorder->plotFailure() << "\n";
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
    if (!m_unsentCommands.empty()) add(m_unsentCommands);
    if (m_endOfRack)
        add("end of rack" + (m_endOfRackTube ? " at tube " + std::to_string(m_endOfRackTube) : std::string()) +
            " (no fraction collected after it)");
    if (const std::size_t losses = m_outages.losses()) {
        const double down = m_outages.downSeconds(runEndSeconds());
        add("link lost " + std::to_string(losses) + (losses == 1 ? " time" : " times") + " (" +
            formatNumber(std::round(down * 10.0) / 10.0) + " s without data)");
    }
    if (!m_linkNotBack.empty()) add(m_linkNotBack);
    if (m_numberingRestarts)
        add("the instrument's numbering of its data started over " + std::to_string(m_numberingRestarts) +
            (m_numberingRestarts == 1 ? " time" : " times") + " (events.log says where)");
    if (m_pointsDropped)
        add("points the instrument sent beyond the time at the method's rate were dropped (events.log says how many)");
    if (m_notSentAgain)
        add("the instrument was connected again without all of its method and run " +
            std::to_string(m_notSentAgain) + (m_notSentAgain == 1 ? " time" : " times") + " (events.log says what)");
    return text;
}

std::string Acquisition::faultSummary() const {
    // A thermostat tells its unanswered polls as missed reads of its own.
    const std::size_t missed = m_outages.missedReplies();
    if (!missed || m_thermostat) return {};
    return std::to_string(missed) + (missed == 1 ? " reply" : " replies") +
           " missed or damaged and asked again (events.log says which)";
}

// ---- the run skeleton ----------------------------------------------------------------------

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
    const std::uint64_t before = kvo::sdk::lastFailedExchange(kDevNo).serial;
    const HRESULT prepared = startAcrossLinkLoss(CONTROL_INIT_RUN, "prepare the run");
    if (FAILED(prepared)) {
        const std::string failed = exchangeFailureSince(before);
        throw RunFailure("the module could not prepare the run: " + (failed.empty() ? "Start " + hr(prepared) : failed));
    }
    const HRESULT ready = start(CONTROL_READY_CHECK);
    if (FAILED(ready)) m_err << "station: ready check: " << hr(ready) << "; the run goes on\n";
}

void Acquisition::startTimedRun() {
    const HRESULT started = startAcrossLinkLoss(CONTROL_RUN_START, "start the run");
    if (FAILED(started)) throw RunFailure("the run did not start: Start " + hr(started));
    m_startClock = std::time(nullptr);
    absorbEvents();  // what came before the start
    // The run's start line is the CSVs' zero.
    m_zero = stationRecord("run start: " + m_profile.name + " " + onTarget(m_options.target, describeTarget()) + ", " +
                           formatNumber(m_options.seconds) + " s");
    m_runStarted = true;
    m_recorder->startRun(m_zero);
}

double Acquisition::runForSeconds(bool onData, const std::function<void()>& pass) {
    for (;;) {
        const double elapsed = m_journal.elapsedSeconds() - m_zero;
        if (elapsed >= m_options.seconds) break;
        if (StopSignals::requested()) {
            stopAsked("the instrument's run end and the last data");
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

void Acquisition::stopAsked(const std::string& waitsFor) {
    // Said even when quiet: it answers the user's Ctrl-C, SIGTERM or hang-up.
    const StopSignalWords signal = stopSignalWords(StopSignals::first());
    if (!m_stopped && !waitsFor.empty())
        m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: stopping on " << signal.by
              << ": waiting for " << waitsFor << ", then writing the files (two more " << signal.more
              << " stop at once)\n";
    m_stopped = true;
}

// What stopped the run, in the user's words: "Ctrl-C", "SIGTERM", "a hang-up".
std::string Acquisition::stoppedBy() { return stopSignalWords(StopSignals::first()).by; }

void Acquisition::recordRunEnd(double ranFor) {
    const std::string after = formatNumber(std::round(ranFor * 10.0) / 10.0);
    stationRecord(m_stopped ? "run end: stopped by " + stoppedBy() + " after " + after + " s" : std::string("run end"));
    absorbEvents();
    progress(ranFor, true);
}

// A link error that neither data nor the runtime's report of the link's
// return followed means the run lost its instrument: a failure when the run
// got nothing from it, otherwise a gap to the end that the summary names.
void Acquisition::checkLink() {
    // Samples measured before the loss may still be read just after it is
    // reported; a link that came back brings new ones only after a reconnect,
    // which takes longer than this. A link back just before the end may have
    // brought none yet: its gap is in the rows, the instrument is not lost.
    const double lastLoss = m_outages.lastLoss();
    if (m_outages.lastBack() >= 0.0 && m_outages.lastBack() >= lastLoss) return;
    if (lastLoss < 0.0 || m_lastDataSeconds >= lastLoss + LinkOutages::kLinkLossGraceSeconds) return;
    const std::string& text = m_outages.lastLossText();
    const std::string lost = "lost the connection to " + describeTarget() + (text.empty() ? std::string() : ": " + text);
    // A collector box's signal is data it acquired, as a detector's samples.
    const std::size_t acquired =
        sampleRows() + spectraRows() +
        (m_recorder ? m_recorder->fractions() + m_recorder->collectorEvents() + m_recorder->signalRows() : 0);
    if (acquired == 0) throw RunFailure(lost);
    // From when the instrument went: the outage still open began there, and
    // the runtime's later reports (a box's pipe giving up) are of the same
    // loss. A loss found by a silence is reported after it, perhaps after
    // the run's end: the link was lost when its data stopped.
    const double went = m_outages.openSince() >= 0.0 ? m_outages.openSince() : lastLoss;
    const double lostAt = m_noDataStream ? went : std::max(m_zero, std::min(went, std::max(m_lastDataSeconds, m_zero)));
    const double before = std::max(0.0, runEndSeconds() - lostAt);
    m_linkNotBack = lost + " (" + formatNumber(std::round(before * 10.0) / 10.0) + " s before the end; not back)";
    stationRecord(m_linkNotBack, std::min(lostAt, runEndSeconds()));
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
        m_err << "station: " << printable(m_module->path()) << " still busy at the end; left loaded\n";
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
    StopSignals signals;
    int code = ExitOk;
    std::string summary, faults;
    try {
        loadMethodFile();
        if (m_collector && !m_follower) loadSignalFile();
        prepareOutputs();
        m_sinks = std::make_unique<RuntimeSinks>(m_journal);
        prepareRegistry();
        startInstrument();
        loadModule();
        createObjects();
        attachDevice();
        collectChannels();
        auto announce = [&] {
            if (m_options.quiet) return;
            m_out << "station: " << m_profile.name << (m_options.target == RunTarget::Demo ? " in " : " on ")
                  << describeTarget() << ", "
                  << (m_collector && !m_follower
                          ? formatNumber(m_signal->minutes.back()) + " min of " + printable(*m_options.signalFile)
                          : formatNumber(m_options.seconds) + " s")
                  << " into " << printable(m_recorder->folder().string()) << "\n"
                  << std::flush;
        };
        if (m_recorder->hasFolder()) announce();
        openInstrument();
        waitForInstrument();
        // The default folder waits for the methods too: a method the module
        // or the instrument refuses leaves no folder of a run that never was.
        if (!StopSignals::requested()) checkAndSetMethods();
        if (!StopSignals::requested()) sendMethods();
        if ((m_heard || !StopSignals::requested()) && makeRunFolder()) announce();
        if (StopSignals::requested()) {
            m_stopped = true;
            stationRecord("stopped by " + stoppedBy() + " before the run started");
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
        // Whatever the files could not take is known before the run's end is told.
        flushFiles(true);
        if (!m_stopped) {
            checkLink();
            if (!m_collector && sampleRows() == 0 && !m_recorder->writeFailed()) {
                if (m_options.target == RunTarget::Demo && !m_profile.demoSendsData) {
                    // Said on the terminal too: a run without rows would look broken.
                    const std::string why = "the " + m_profile.name +
                                            " module sends no data in demo mode: its monitors show the "
                                            "simulated instrument";
                    stationRecord(why);
                    if (!m_options.quiet) m_err << "station: " << why << "\n";
                    m_plotNote = "no data: the " + m_profile.name + " module sends none in demo mode";
                }
                else
                    throw RunFailure("no data arrived from " + describeTarget());
            }
            if (m_follower && m_options.target == RunTarget::Demo && m_recorder && m_recorder->collectorEvents() == 0) {
                // Said as for a detector without data: a run of no events would look broken.
                const std::string why = "the " + m_profile.name +
                                        " module reads no input box in demo mode: the run records no events";
                stationRecord(why);
                if (!m_options.quiet) m_err << "station: " << why << "\n";
            }
        }
        // Faults the run recovered from without a loss are told, and the
        // exit code counts the losses alone.
        faults = faultSummary();
        summary = lossSummary();
        code = m_stopped ? int{RunStoppedByUser} : summary.empty() ? int{ExitOk} : int{RunCompleteWithGaps};
        const std::string told = joinedParts(summary, faults);
        if (code == RunStoppedByUser)
            stationRecord("run stopped by " + stoppedBy() +
                          (!summary.empty() ? " with gaps: " + told
                           : faults.empty() ? std::string()
                                            : " without a loss: " + faults));
        else if (code == RunCompleteWithGaps)
            stationRecord("run complete with gaps: " + told);
        else
            stationRecord("run complete" + (faults.empty() ? "" : " without a loss: " + faults));
        closeOutputs();
        // The last lines, or the plot, may not have fitted either.
        if (code != ExitFailure && m_recorder->writeFailed()) {
            summary = lossSummary();
            if (code == ExitOk) code = RunCompleteWithGaps;
        }
    } catch (const std::exception& failure) {
        // Whatever was acquired is written: the files hold the run up to here.
        m_err << (m_terminal && m_lastProgress >= 0.0 ? "\n" : "") << "station: " << printableMessage(failure.what()) << "\n";
        stationRecord(std::string("run failed: ") + failure.what());
        try {
            closeOutputs();
            // A default folder of a run refused before it started (its
            // signal file, say) holds nothing the terminal did not say.
            if (!m_options.outDir && !m_runStarted && m_recorder) m_recorder->removeUnstartedFolder();
        } catch (const std::exception& also) {
            m_err << "station: " << printableMessage(also.what()) << "\n";
        }
        shutDown();
        return ExitFailure;
    }
    shutDown();
    if (m_options.quiet) return code;
    const std::string where = printable(m_recorder->folder().string());
    if (where.empty()) {
        m_out << "station: run stopped by " << stoppedBy() << " before the instrument answered; nothing written\n";
        return code;
    }
    const std::size_t fractions = m_recorder ? m_recorder->fractions() : 0;
    const std::size_t events = m_recorder ? m_recorder->collectorEvents() : 0;
    const std::size_t edges = m_recorder ? m_recorder->inputEdges() : 0;
    const std::string counts =
        m_follower  ? std::to_string(events) + (events == 1 ? " event" : " events") :
        m_collector ? std::to_string(fractions) + (fractions == 1 ? " fraction" : " fractions") :
        m_signalBox ? std::to_string(sampleRows()) + (sampleRows() == 1 ? " signal row, " : " signal rows, ") +
                          std::to_string(edges) +
                          (edges == 1 ? " input edge" : " input edges") :
        std::to_string(sampleRows()) + (sampleRows() == 1 ? " row" : " rows") +
                               (m_recorder && m_recorder->spectral()
                                    ? ", " + std::to_string(spectraRows()) + (spectraRows() == 1 ? " spectrum" : " spectra")
                                    : std::string());
    std::string readiness;
    if (m_thermostat && m_readiness.firstReadyMinutes())
        readiness = " (the column was ready after " +
                    formatNumber(std::round(*m_readiness.firstReadyMinutes() * 600.0) / 10.0) + " s)";
    else if (m_thermostat)
        readiness = " (the column did not become ready)";
    if (code == RunStoppedByUser)
        m_out << "station: run stopped by " << stoppedBy() << "; " << counts << " written to " << where << readiness
              << (!summary.empty() ? " (with gaps: " + joinedParts(summary, faults) + ")"
                  : faults.empty() ? std::string()
                                   : " (nothing lost: " + faults + ")")
              << "\n";
    else if (code == RunCompleteWithGaps)
        m_out << "station: run complete with gaps: " << joinedParts(summary, faults) << "; " << counts
              << " written to " << where << readiness << "\n";
    else
        m_out << "station: run complete: " << counts << " written to " << where << readiness
              << (faults.empty() ? std::string() : " (nothing lost: " + faults + ")") << "\n";
    return code;
}

}  // namespace kvo::station::run_detail

namespace kvo::station {

std::string defaultRunFolderName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "run-%Y%m%d-%H%M%S", &local);
    return buffer;
}

int runAcquisition(const RunOptions& options, std::ostream& out, std::ostream& err) {
    using run_detail::Acquisition;
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) {
        err << "station: unknown model " << printable(options.model) << "\n";
        return 1;
    }
    Acquisition acquisition(options, *profile, out, err);
    return acquisition.run();
}

}  // namespace kvo::station
