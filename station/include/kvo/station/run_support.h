// Pieces of `station run` that decide what the user is told and how an
// instrument is reached, apart from the acquisition so that each can be
// tested alone. Pure functions (the COM port choice reads the platform
// settings); called on the station's main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/station/run_options.h"

class CKeyNode;

namespace kvo::station {

// A failed connection's system error in words: "connection refused",
// "timed out", "no route to the host", ...; "system error N" otherwise.
std::string linkFailureWords(unsigned long systemError);
// Where a command works, for "tavra <where>": "in demo mode", or "on " and
// the described instrument ("on the bundled simulator at ...").
std::string onTarget(RunTarget target, const std::string& described);
// Whether the system error says the connection could not be made at all
// (refused, timed out, unreachable, no such device), rather than broke.
bool isConnectFailure(unsigned long systemError);

// Where a method or configuration file differs from the tree the module
// itself saves, as the reasons a module refuses to load it: "Detector:
// ModePars is missing", "Detector: PriLamp holds text, the module keeps an
// integer", "Detector: ChannelsPars holds 12 bytes, the module keeps 96".
// Keys the file has and the module does not are named too ("... is not a
// key of the module's method"). `where` prefixes each line.
std::vector<std::string> keyTreeMismatches(const CKeyNode& file, const CKeyNode& module, const std::string& where);

// A method or configuration file read for the user: what is wrong is told
// in one line, "cannot read the WHAT PATH: " with the system's reason for a
// file that cannot be opened, or the line and column of malformed JSON and
// what was expected there. Throws std::runtime_error.
std::unique_ptr<CKeyNode> readKeyTreeFile(const std::string& path, const std::string& what);

// The model a method was saved for, lower case, by the prefix of its class
// name ("Qor_DetectorPoolMethod": "qor") on its own node or a subdevice
// class's node below it; empty when it names no class.
std::optional<std::string> methodModel(const CKeyNode& method);

// A method file for `model`: read as readKeyTreeFile does, and refused in
// one line when its class names say it is another known model's. Throws
// std::runtime_error.
std::unique_ptr<CKeyNode> readMethodFile(const std::string& path, const std::string& model);

// The COM number whose KVO_COM<n> setting names `device` already, else the
// first one no setting names; nullopt when all 255 are taken.
std::optional<int> comPortFor(const std::string& device);

// The places of a stream of `rate` per second in a run of `seconds`: one
// at each whole period from the run's start, the last a period or less
// before its end; none at the end itself, which is past the run. 0 for a
// rate or a length that is not positive.
std::size_t placesInRun(double rate, double seconds);

// One channel's losses for the summary: "Detector A 45 samples (4.5 s) in 2 gaps".
std::string channelLossText(const std::string& name, std::size_t missing, std::size_t gaps, double periodSeconds,
                            const char* what = "samples");


// The outages of an instrument's link in a run, from the runtime's reports
// (codes 1040-1049, each with its severity) and the data that came: each
// outage counted once, from its loss to its end, with its real length.
//  - 1040-1043, 1045, 1049, and 1047 at error severity (a pipe without its
//    configuration), say the link is lost.
//  - 1044 says a reply did not come. One reply lost is an empty read; it
//    counts as an outage once no answer came for kMissedReplySeconds, or
//    when the link is lost behind it.
//  - 1046 says the link is back; 1047 and 1048 at warning severity say what
//    a reconnection sent again: neither begins an outage.
//  - While the instrument refuses the method it was sent again (methodRefused),
//    the link's return ends the outage: what it sends then is not missing
//    for want of the link, and is told as the refusal.
// An outage ends with the first data measured after it, and with the
// runtime's 1046 where the instrument sends no data that would show it
// (backEnds). A loss within kLinkLossGraceSeconds of the last outage's end
// continues that outage. A pipe's own codes of a lost link count as 1040.
class LinkOutages {
public:
    static constexpr double kLinkLossGraceSeconds = 1.0;
    static constexpr double kMissedReplySeconds = 2.0;
    enum class Report { None, Lost, NoReply, Back };
    static Report classify(long code, long severity);
    // As classify, with the codes a pipe of the run reports its own losses
    // with (a USB HID box's "no box" and "box lost").
    Report kindOf(long code, long severity) const;

    explicit LinkOutages(bool backEnds, std::vector<long> pipeLossCodes = {})
        : m_backEnds(backEnds), m_pipeLossCodes(std::move(pipeLossCodes)) {}

    // A runtime report at `seconds`; true when an outage counts from it on
    // (the moment to tell the user the link is lost). `lastData`: when data
    // last came before the report; a loss found by a silence is reported
    // after it, and its outage counts from that data on.
    bool report(double seconds, long code, long severity, const std::string& text, double lastData = -1.0);
    // The instrument connected again refused some of its method (`refused`),
    // or took all of it, at `seconds`.
    void methodRefused(double seconds, bool refused);
    // Whether the instrument refuses its method now, and since when (-1: it does not).
    double refusedSince() const { return m_refusedSince; }
    // Data (or a status) read at `seconds`: ends an outage.
    void data(double seconds);
    // A missed reply that has lasted to `now` becomes an outage: true when
    // it does (the moment to tell the user).
    bool tick(double now);
    // A report at `seconds`, before the run's start: a loss that the link is
    // not back from when the run starts is an outage of the run from its
    // start.
    void beforeRun(double seconds, long code, long severity, const std::string& text);
    // The run started at `zero`, and every report from before it came; the
    // last data was read at `lastData` (a link that brought data after the
    // loss was back): true when an outage counts from `zero` on (the moment
    // to tell the user). Only the first call counts.
    bool runStarted(double zero, double lastData);

    // Whether the link is down now (readings are empty).
    bool down() const { return m_start >= 0.0; }
    std::size_t losses() const { return m_losses; }
    // Missed or damaged replies that were answered again before they became
    // an outage: empty reads, still a fault of the link to tell.
    std::size_t missedReplies() const { return m_missedReplies; }
    // Seconds without the link, an outage still open counted to `end`.
    double downSeconds(double end) const;
    // The start of the outage still open, or -1.
    double openSince() const { return m_counted ? m_start : -1.0; }
    // The last report of a loss, and of the link back; -1 for none.
    double lastLoss() const { return m_lastLoss; }
    double lastBack() const { return m_lastBack; }
    const std::string& lastLossText() const { return m_lastText; }

private:
    // True when it counts as a new outage.
    bool open(double seconds, bool counted);
    void close(double seconds);

    const bool m_backEnds;
    const std::vector<long> m_pipeLossCodes;
    double m_start = -1.0;    // the open outage's start; -1: the link is up
    bool m_counted = false;   // the open outage counts (a missed reply does not yet)
    double m_lastStart = -1.0, m_lastEnd = -1.0;  // the last counted outage that ended
    double m_lastLoss = -1.0, m_lastBack = -1.0;
    std::string m_lastText;
    std::size_t m_losses = 0;
    std::size_t m_missedReplies = 0;
    double m_down = 0.0;  // outages that ended
    // The last loss before the run start that the link was not back from.
    struct Loss {
        double seconds;
        long code, severity;
        std::string text;
    };
    std::optional<Loss> m_lossBeforeRun;
    bool m_runStarted = false;
    double m_refusedSince = -1.0;
};

}  // namespace kvo::station
