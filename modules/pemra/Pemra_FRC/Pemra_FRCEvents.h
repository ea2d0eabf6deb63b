// CPemra_FRCEventQueue: the collector events the collection worker decided
// on, each waiting until the liquid it concerns has passed the dead volume,
// and the sending of those that have fallen due.
//
// Owned by the collector subdevice. The worker appends and sends; the
// station's thread sends too when it asks for the method length, and clears
// the queue when a run is stopped. Two locks: the queue lock guards the
// records only (held for one short step), the send lock makes peek, send and
// remove of one event a single step for whichever thread sends, so that an
// event is sent once and never removed unsent; it also guards the note that
// events were held for an absent collector, so that the parts whose window
// closed meanwhile are taken out in the same step as the sends after it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// One collector event: due at a run time (minutes), of a kind, for a tube,
// and the part of a fraction it concerns: the part a collect opens, a waste
// closes, or a tube change carries on into the next tube with the valve open
// (-1: none).
struct FRCEvent {
    enum Kind { EventStop = 1, EventCollect = 2, EventWaste = 3, EventTube = 4 };
    double time = 0.0;
    int kind = EventStop;
    int tube = -1;
    int portion = -1;
};

class CPemra_FRCEventQueue {
public:
    // Sends one event to the collector; false when the collector did not
    // take it.
    using Sender = std::function<bool(const FRCEvent&)>;
    // Told of an event the collector did not take (it has left the queue).
    using FailureSink = std::function<void(const FRCEvent&)>;
    // Whether the collector is away (its link lost and not back yet).
    using Away = std::function<bool()>;
    // Asked whether the collector answers again after a hold; given the
    // oldest event when its command went out unanswered (the collector may
    // have carried it out). Answers NotHeard (the hold goes on), Heard, or
    // CarriedOut: that event then leaves the queue as taken.
    enum BackVerdict { NotHeard, Heard, CarriedOut };
    using Back = std::function<int(const FRCEvent* sentUnanswered)>;

    void Append(const FRCEvent& event);
    bool PeekOldest(FRCEvent& event) const;
    void RemoveOldest();
    void Clear();
    int GetCount() const;

    // Sends, oldest first, every event due at `now` or earlier; stops at the
    // first that is not due yet, so events leave strictly in the order they
    // were queued. An event leaves the queue whether or not it was taken; a
    // refused one goes to `failed`. While `away` says so nothing is sent, and
    // an event whose send failed as the collector went away stays first in
    // the queue: it goes when the collector is back. The first send after
    // such a hold tells `back` (with that event when its command went out:
    // its answer may be what was lost). Every send first takes out the
    // parts whose window closed before they could be opened
    // (DropClosedWindows, to `closed`), in the same step as the sends, so
    // that no other sender can send one of them in between. Answers the
    // number still queued.
    int SendDue(double now, const Sender& send, const FailureSink& failed, const Away& away = nullptr,
                const FailureSink& closed = nullptr, const Back& back = nullptr);
    // For events that fell due before they could be sent (the collector
    // was away, or busy with the commands before them): takes out each event due at `now` that opens a part (a
    // collect, or a tube change that carries a part on) whose part a later
    // due event ended again (a waste or stop, or a tube change carrying
    // another part on), since its window is over, and hands it to `closed`,
    // oldest first. The waste stays queued: the valve must close whatever
    // the collector did meanwhile. Answers how many were taken out.
    int DropClosedWindows(double now, const FailureSink& closed);
    // Takes every queued event out, oldest first, once no sender is
    // sending: what the run's end gives up on. `held` (if given) says
    // whether they were held because the collector took none, `oldestSent`
    // whether the first one's command went out unanswered.
    std::vector<FRCEvent> TakeAll(bool* held = nullptr, bool* oldestSent = nullptr);

private:
    int DropClosedWindowsLocked(double now, const FailureSink& closed);

    mutable std::mutex m_QueueLock;
    std::mutex m_SendLock;
    std::deque<FRCEvent> m_Events;
    // Events fell due while the collector was away (under the send lock).
    bool m_bHeld = false;
    // The oldest event's command went out, at some send since it became
    // the oldest, and was held unanswered: the collector may have carried it
    // out (under the send lock; cleared as the oldest leaves the queue).
    bool m_bOldestSent = false;
};

// The total flow (ml/min) of an LC gradient at run time `t`, linear between
// its points: the last point's flow after the table, 0 before its first
// point. `points` are (minutes, ml/min) in time order; false for an empty
// table (the method's own flow applies then).
struct PemraGradientPoint {
    double time = 0.0;
    double flow = 0.0;
};
bool PemraGradientFlowAt(const PemraGradientPoint* points, int count, double t, double& flow);

class CPemraProtocol;
// Sends one event as its command: StopRun, SetValve collect or waste,
// MoveToTube with the event's tube; a command the collector refused or did
// not answer is sent once more (after the command's own busy wait), and a
// third time when the first went unanswered and the second was refused.
// A valve command whose first try went unanswered first asks the valve: one
// that already stands as asked took it. False when the last one failed too,
// and for a kind or tube that cannot be sent; `silent` (if given) says
// whether the collector answered nothing for a while in between (the valve
// could not be asked either). While `givingUp` says so, a first try that went
// unanswered is the last.
bool PemraSendEvent(CPemraProtocol& protocol, const FRCEvent& event, bool* silent = nullptr,
                    const std::function<bool()>& givingUp = nullptr);

class CDevice;
// Tells the station that the collector did not take an event's command: an
// instrument error whose code is the command's, since the fraction it
// concerns may now be in the wrong tube or in the waste.
void PemraReportEventFailure(CDevice* device, const FRCEvent& event);
