// CStreamClock: where the lines of a detector's data stream lie in time when
// the stream carries no time of its own that survives an outage. Every
// detector that streams (or polls) samples at its method's rate counts the
// places it missed here, so that a sample keeps its true time and a place
// that never came is a gap at its place, counted once.
//
// The clock sees only when each place-taking line arrived (the caller's
// clock, in ms) and the stream's nominal period. What it decides:
//
// - Steady lines take the next place each; so do lines that come closer
//   together (jitter, a burst): data are never dropped.
// - A line after a silence (more than two and a half periods, and at least
//   STREAM_CLOCK_SILENCE_MIN_MS) ended a silence of round(interval / period)
//   places, its own included. Less is the lines' jitter on a loaded machine:
//   a single line lost from a stream that numbers nothing cannot be told
//   from a late one, and a phantom gap would move every later sample. Whether
//   its data are late or the places in between were lost is only told by
//   what comes next, so the line is HELD:
//   * a burst follows (the next line within half a period): the data were
//     delayed, not lost (a congested link, a proxy that held them). The held
//     line and the burst fill the counted places in order from the first;
//     the first line that comes at the normal pace again came at its own
//     time, unlike the burst held back: the places since the line before
//     the silence are counted again from it, and what the burst did not
//     fill is written as gap places before it (before the next silence or
//     at the flush, what the first count left). The recount lessens what
//     the burst left, never adds to it: a burst that filled the silence
//     lost nothing, and the line behind it, a little late, is no new one.
//   * anything else follows: the places between were lost (an instrument
//     that froze, lines dropped on the way). They become gap places before
//     the held line, which keeps its own true place - no more of them than
//     the time to the next line leaves, when that one comes at the pace
//     (the held line read a little late counts no place of its own).
//   The held line is released by the next line or by Flush (a run's end, a
//   stream closed): a stream that falls silent for good delivers it there.
//   The silence is counted from where the line before it lay (its delay
//   and the fraction its place was rounded by, up to half a second), so that
//   outage after outage adds up to nothing. Before the first silence the
//   delay is counted from the least delayed line, not from the stream's
//   first: a first line read late on a busy host would leave every place
//   after every outage early by its delay.
// - A line whose place the instrument numbered itself (TakeNumbered: its
//   gaps were counted from sequence numbers) counts no silence; it only ends
//   a burst. Whether the numbers hold the time at all (HoldsMoreThan: not
//   when the numbering stood still with a stream switched off and on) is
//   the caller's to ask first. A polled block that numbers anew (TakeBlock)
//   is measured against the time since the last one.
// - A silence is written as at most the cap's places (SetMaxGapPlaces); the
//   rest is counted in Unwritten for the caller to tell, never allocated.
// - The period is the nominal one (SetPeriodMs, the method's rate) unless
//   the lines keep a clearly slower pace (a line longer than the serial link
//   carries in one period): then the median of the last intervals, which
//   no silence enters. A line late and the lines at once behind it (a
//   burst) enter as their mean: one late line is jitter, not a slower
//   pace. A new period starts the pace anew, without the interval across
//   the change.
// - A stream whose places are the nominal ones however slowly its lines
//   come (SetPlaceSlowLines: an instrument that measures at the method's
//   rate but sends fewer lines) dates each line of a slower pace (a tenth
//   slower is enough: STREAM_CLOCK_SLOW_LINES_FACTOR) at the
//   place its time gives, counted from the line before with the fraction
//   carried on: the places between are gaps (PaceGaps), and a silence
//   counts nominal places. Before the pace is measured (the first lines of
//   a stream or of a new period), a line that comes later than a period and
//   the tolerance (STREAM_CLOCK_SLOW_PACE_FACTOR periods) is HELD at the
//   place its time gives until the next line tells a slow pace from a late
//   line: a next line as slow confirms the place (its gaps are pace gaps);
//   one that comes sooner says the held line was late, and it takes the
//   next place, no gap. So the first slow lines keep their time, and a late
//   line among lines at the rate is no gap. A line whose interval turns the
//   measured pace slow, or is half as long again as the slow pace, is held
//   the same way: the next line confirms the slower pace (it keeps it too)
//   or says the held line was late.
//
// Pure bookkeeping: no platform call, no lock, no clock of its own. The
// owner calls it from the one thread that takes the stream's lines (the
// receive or poll thread) and guards it as the stream it belongs to.
#pragma once

#include <array>
#include <optional>
#include <utility>

// What one arrival (or the flush) asks the caller to write, in this order:
// GapsBeforeHeld gap places, the held line (ReleaseHeld), GapsBeforeLine gap
// places, then the line itself unless HoldLine (the clock keeps it).
struct StreamClockStep {
    unsigned GapsBeforeHeld = 0;
    bool ReleaseHeld = false;
    unsigned GapsBeforeLine = 0;
    bool HoldLine = false;
    // Places of a silence beyond the cap: counted, not written.
    unsigned Unwritten = 0;
    // Late lines that took a place counted for a silence (for the trace).
    unsigned Filled = 0;
    // Of Gaps(), the places a stream slower than its period left between
    // two lines (SetPlaceSlowLines), not a silence.
    unsigned PaceGaps = 0;

    unsigned Gaps() const { return GapsBeforeHeld + GapsBeforeLine; }
};

// A silence of more than this many periods (and this long) has lost places;
// less is jitter.
constexpr double STREAM_CLOCK_SILENCE_PERIODS = 2.5;
constexpr double STREAM_CLOCK_SILENCE_MIN_MS = 600.0;
// The pause between two lines of `periodMs` that the clock counts as a
// silence once it is longer. A stream's owner that switches a silent stream
// off and on again waits this long after the last line: a shorter pause is
// jitter to the clock, so what the restart lost would take no gap place.
inline double StreamClockSilenceMs(double periodMs) {
    return periodMs * STREAM_CLOCK_SILENCE_PERIODS > STREAM_CLOCK_SILENCE_MIN_MS
               ? periodMs * STREAM_CLOCK_SILENCE_PERIODS
               : STREAM_CLOCK_SILENCE_MIN_MS;
}
// A line this close to the one before is part of a burst of late lines.
constexpr double STREAM_CLOCK_BURST_PERIODS = 0.5;
// Intervals of the pace's median; a slower pace counts once it is this much
// slower than the nominal period.
constexpr int STREAM_CLOCK_PACE_WINDOW = 5;
constexpr double STREAM_CLOCK_SLOW_PACE_FACTOR = 1.5;
// With slow lines placed (SetPlaceSlowLines), a measured pace this much
// slower than the period is the lines' own: lines every 1.25 periods are
// dated at their pace, not a period apart.
constexpr double STREAM_CLOCK_SLOW_LINES_FACTOR = 1.1;
constexpr unsigned STREAM_CLOCK_DEFAULT_MAX_GAP_PLACES = 4096;
// A silence takes at most this much of how far the line before it lay from
// its place (and at least STREAM_CLOCK_MAX_CARRY places): more is no delay
// of that line but a clock that runs apart from the host's, which the lines
// keep. Lines that queue on the link behind a long line each (wide spectra
// at 20 Hz) come later than the first after an outage by more than a place:
// the silence counts that whole, or every outage leaves the lines after it
// earlier by the rest. A line lost alone (too short a silence to tell from
// jitter) leaves the lines after it a place early and adds a place to the
// carry: the next silence counts it, and the lines after that silence are
// at their time again. A slow line is placed from at most one place of it.
constexpr double STREAM_CLOCK_MAX_CARRY_MS = 500.0;
constexpr double STREAM_CLOCK_MAX_CARRY = 1.0;
// A silence is counted from how much later the line before it came than
// the least delayed of the lines before (a line is never early, only some
// later than others: the first line of a stream read late on a busy host
// would otherwise leave every place after the next silence early by its
// delay). The least forgets this much a line, so that it follows an
// instrument's clock that runs a thousandth apart from the host's.
constexpr double STREAM_CLOCK_LEAST_DRIFT = 0.001;
// The most places a silence counts, however short the period: more cannot
// be told in a step's counts.
constexpr long STREAM_CLOCK_MAX_SILENCE_PLACES = 0x7FFFFFFF;

class CStreamClock {
public:
    // The nominal period of a place (ms); a new one starts the pace anew.
    // A period <= 0 counts no silence until a real one is set.
    void SetPeriodMs(double periodMs);
    double GetPeriodMs() const { return m_dNominalMs; }
    void SetMaxGapPlaces(unsigned places) { m_nMaxGapPlaces = places; }
    // Lines of a slower pace are dated at their own places (see above).
    void SetPlaceSlowLines(bool on) { m_bPlaceSlowLines = on; }
    // The pace the lines keep: the nominal period, or the slower one they
    // clearly keep (with slow lines placed, also the one the first lines
    // keep before the pace is measured).
    double GetPaceMs() const;

    // A line arrived at `nowMs` and takes a place.
    StreamClockStep Take(double nowMs);
    // A line whose place the instrument's numbering gave: no silence counted.
    StreamClockStep TakeNumbered(double nowMs);
    // A block of `points` places polled at once whose numbers tell nothing
    // of what came before it (an instrument that numbers anew after a
    // restart): the places the time since the last arrival held beyond the
    // block's own are lost, as gap places before it (GapsBeforeLine) once
    // they pass a silence's worth. Nothing is held: a block's points are
    // the newest the instrument measured.
    StreamClockStep TakeBlock(double nowMs, unsigned points);
    // The run ended or the stream closed: the held line and the gaps still
    // owed are written. The next line still measures its silence from the
    // last one: a stream closed for a reconnection missed those places.
    StreamClockStep Flush();
    // A new stream (a new run): nothing held or owed, no last line.
    void Restart();
    // Whether the time since the last line, counted from where it lay, holds
    // a line arriving at `nowMs` more than `places` places (its own
    // included) and a silence besides: an instrument whose numbers say
    // `places` stood still with its numbering (a stream switched off and on
    // again at a reconnection), so the time, not the numbers, places it.
    bool HoldsMoreThan(double nowMs, unsigned places) const;

    bool IsHolding() const { return m_bHolding; }
    // Gap places written (asked for) since the clock was made.
    unsigned long GetGapPlaces() const { return m_nGapPlaces; }

private:
    double PeriodMs() const;
    // `quick`: the line came within a burst's interval of the one before.
    void NoteInterval(double intervalMs, bool quick);
    // Gap places of `places` lost ones, bounded by the cap.
    unsigned Bounded(long places, StreamClockStep& step);
    // Releases a held line before `step`'s line: a burst when `burst`.
    void ReleaseHeld(bool burst, StreamClockStep& step);
    // Releases a line held as slow (see above): at the place its time gave
    // when `slow`, else at the next place.
    void ReleaseSlow(bool slow, StreamClockStep& step);
    // Before the pace is measured, whether an interval is slower than the
    // period and the tolerance.
    bool SlowBeforePace(double intervalMs) const;
    StreamClockStep Count(StreamClockStep step);

    double m_dNominalMs = 0.0;
    unsigned m_nMaxGapPlaces = STREAM_CLOCK_DEFAULT_MAX_GAP_PLACES;
    double m_dLastMs = -1.0;  // when the last line came; -1 none yet
    bool m_bHolding = false;
    long m_nHeldPlaces = 0;   // the places the held line's silence counted (its own included)
    bool m_bHeldSlow = false; // the held line is a slow one before the pace was measured
    bool m_bHeldTurn = false; // ... or one whose interval turned the measured pace slow
    double m_dHeldExact = 0.0;  // its places by its time, the carry before it included
    long m_nHeldDue = 0;      // of m_nHeldPlaces, those due when the held line came (rounded down)
    long m_nOwed = 0;         // counted places a burst has not filled yet
    long m_nOwedDue = 0;      // of them, those that were due when the burst came
    // A burst after a silence: where the line before the silence lay (its
    // arrival and carry), and the lines taken since (the held one included).
    bool m_bBurst = false;
    double m_dSilenceFromMs = 0.0;
    double m_dSilenceCarry = 0.0;
    bool m_bSilenceCounted = false;  // the two above hold for the last silence in the carry's unit
    long m_nBurstLines = 0;
    bool m_bPaceAnew = false; // the next interval spans a change of the period
    std::array<double, STREAM_CLOCK_PACE_WINDOW> m_dIntervals{};
    int m_nIntervals = 0;
    int m_nNextInterval = 0;
    // The newest intervals that came as one group (a line and the ones at
    // once behind it), and their sum.
    int m_nGroupLines = 0;
    double m_dGroupMs = 0.0;
    unsigned long m_nGapPlaces = 0;
    bool m_bPlaceSlowLines = false;
    // How far the last line lay from its place (in places of m_dCarryUnit):
    // a silence is counted from there.
    double m_dCarry = 0.0;
    double m_dCarryUnit = 0.0;
    // The least carry of the lines since the carry started, until the
    // first silence (it follows a clock that runs a little apart,
    // STREAM_CLOCK_LEAST_DRIFT a line): the last line's lateness is its
    // carry beyond it.
    double m_dLeast = 0.0;
    bool m_bLeastCounted = true;  // no silence yet since the carry started
    double Lateness() const { return m_dCarry - m_dLeast; }
    // Keeps the carry within its bound either way: a clock that runs apart
    // is not a lateness to carry on.
    void Carry(double places);
    // The carry starts from the next line, its places their count.
    void CarryAnew();
    // The carry a slow line is placed from: within a place, so that lines
    // lost at the pace are no lateness later slow lines make up for.
    double PlaceCarry() const;
};

// The clock with the line it holds: the caller hands each line's item and
// two writers, `writeGaps(unsigned places)` and `writeItem(const Item&)`,
// and they are called in the places' order. Answers the clock's step (for
// the caller's report of the gaps).
template <class Item>
class CStreamPlaces {
public:
    CStreamClock& Clock() { return m_Clock; }
    const CStreamClock& Clock() const { return m_Clock; }

    template <class Gaps, class Write>
    StreamClockStep Take(double nowMs, Item item, Gaps&& writeGaps, Write&& writeItem, bool numbered = false) {
        const StreamClockStep step = numbered ? m_Clock.TakeNumbered(nowMs) : m_Clock.Take(nowMs);
        Apply(step, &item, writeGaps, writeItem);
        return step;
    }
    template <class Gaps, class Write>
    StreamClockStep Flush(Gaps&& writeGaps, Write&& writeItem) {
        const StreamClockStep step = m_Clock.Flush();
        Apply(step, nullptr, writeGaps, writeItem);
        return step;
    }
    void Restart() {
        m_Clock.Restart();
        m_Held.reset();
    }

private:
    template <class Gaps, class Write>
    void Apply(const StreamClockStep& step, Item* item, Gaps& writeGaps, Write& writeItem) {
        if (step.GapsBeforeHeld > 0) writeGaps(step.GapsBeforeHeld);
        if (step.ReleaseHeld && m_Held) {
            // Moved out first: a writer that takes the next line in turn
            // finds nothing held.
            const Item held = std::move(*m_Held);
            m_Held.reset();
            writeItem(held);
        }
        if (step.GapsBeforeLine > 0) writeGaps(step.GapsBeforeLine);
        if (!item) return;
        if (step.HoldLine)
            m_Held = std::move(*item);
        else
            writeItem(*item);
    }

    CStreamClock m_Clock;
    std::optional<Item> m_Held;
};
