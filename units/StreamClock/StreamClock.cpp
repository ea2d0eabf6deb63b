#include "StreamClock.h"

#include <algorithm>
#include <cmath>

namespace {

// A count of places, whole: a period far shorter than any stream's makes
// more than a count holds.
long PlaceCount(double places) {
    return places < double(STREAM_CLOCK_MAX_SILENCE_PLACES) ? static_cast<long>(places)
                                                            : STREAM_CLOCK_MAX_SILENCE_PLACES;
}

}  // namespace

void CStreamClock::SetPeriodMs(double periodMs) {
    if (periodMs == m_dNominalMs) return;
    // The interval across the change was kept at the old rate.
    m_bPaceAnew = m_dNominalMs > 0.0 && m_dLastMs >= 0.0;
    m_dNominalMs = periodMs;
    m_nIntervals = m_nNextInterval = 0;
    m_nGroupLines = 0;
    CarryAnew();
    m_dCarryUnit = 0.0;
}

void CStreamClock::Restart() {
    m_dLastMs = -1.0;
    m_bHolding = false;
    m_bHeldSlow = false;
    m_bHeldTurn = false;
    m_nHeldPlaces = 0;
    m_nOwed = 0;
    m_nOwedDue = 0;
    m_nIntervals = m_nNextInterval = 0;
    m_bPaceAnew = false;
    m_bBurst = false;
    m_bSilenceCounted = false;
    m_nGroupLines = 0;
    CarryAnew();
    m_dCarryUnit = 0.0;
}

double CStreamClock::PeriodMs() const {
    // Too few intervals to tell a pace from one silence.
    if (m_dNominalMs <= 0.0 || m_nIntervals < 3) return m_dNominalMs;
    std::array<double, STREAM_CLOCK_PACE_WINDOW> sorted = m_dIntervals;
    const auto middle = sorted.begin() + (m_nIntervals - 1) / 2;
    std::nth_element(sorted.begin(), middle, sorted.begin() + m_nIntervals);
    // A stream whose lines are placed at their own pace is slow as soon as
    // its lines keep a pace clearly apart from the period's jitter.
    const double factor = m_bPlaceSlowLines ? STREAM_CLOCK_SLOW_LINES_FACTOR : STREAM_CLOCK_SLOW_PACE_FACTOR;
    return *middle > factor * m_dNominalMs ? *middle : m_dNominalMs;
}

bool CStreamClock::SlowBeforePace(double intervalMs) const {
    return m_dNominalMs > 0.0 && intervalMs > STREAM_CLOCK_SLOW_PACE_FACTOR * m_dNominalMs;
}

double CStreamClock::GetPaceMs() const {
    if (m_bPlaceSlowLines && m_nIntervals > 0 && m_nIntervals < 3) {
        // The first lines' pace: the quickest of them, when even that is slow.
        const double quickest = *std::min_element(m_dIntervals.begin(), m_dIntervals.begin() + m_nIntervals);
        if (SlowBeforePace(quickest)) return quickest;
    }
    return PeriodMs();
}

void CStreamClock::NoteInterval(double intervalMs, bool quick) {
    m_dIntervals[m_nNextInterval] = intervalMs;
    m_nNextInterval = (m_nNextInterval + 1) % STREAM_CLOCK_PACE_WINDOW;
    m_nIntervals = std::min(m_nIntervals + 1, STREAM_CLOCK_PACE_WINDOW);
    if (!quick || m_nGroupLines == 0) {
        m_nGroupLines = 1;
        m_dGroupMs = intervalMs;
        return;
    }
    // Lines that come at once behind a late one were held back with it:
    // the group keeps the pace of its mean interval, not one long interval
    // beside short ones (whose median is any of the others).
    ++m_nGroupLines;
    m_dGroupMs += intervalMs;
    const double mean = m_dGroupMs / static_cast<double>(m_nGroupLines);
    for (int i = 1; i <= std::min(m_nGroupLines, m_nIntervals); ++i)
        m_dIntervals[(m_nNextInterval + STREAM_CLOCK_PACE_WINDOW - i) % STREAM_CLOCK_PACE_WINDOW] = mean;
}

unsigned CStreamClock::Bounded(long places, StreamClockStep& step) {
    if (places <= 0) return 0;
    const unsigned written = static_cast<unsigned>(std::min<long>(places, m_nMaxGapPlaces));
    step.Unwritten += static_cast<unsigned>(places - written);
    m_nGapPlaces += written;
    return written;
}

void CStreamClock::ReleaseHeld(bool burst, StreamClockStep& step) {
    if (m_bHeldSlow) {
        ReleaseSlow(!burst, step);
        return;
    }
    step.ReleaseHeld = true;
    m_bHolding = false;
    if (burst) {
        // The held line was late: it takes the first counted place, and the
        // burst the ones after it.
        m_nOwed = m_nHeldPlaces - 1;
        m_nOwedDue = m_nHeldDue - 1;
        ++step.Filled;
        m_bBurst = true;
        m_nBurstLines = 1;
    } else {
        step.GapsBeforeHeld = Bounded(m_nHeldPlaces - 1, step);
    }
    m_nHeldPlaces = 0;
}

void CStreamClock::ReleaseSlow(bool slow, StreamClockStep& step) {
    step.ReleaseHeld = true;
    m_bHolding = m_bHeldSlow = m_bHeldTurn = false;
    if (slow) {
        const unsigned gaps = Bounded(m_nHeldPlaces - 1, step);
        step.GapsBeforeHeld += gaps;
        step.PaceGaps += gaps;
    } else {
        // A late line: the next place, and the lateness carried on.
        Carry(m_dHeldExact - 1.0);
    }
    m_nHeldPlaces = 0;
}

void CStreamClock::Carry(double places) {
    const double bound =
        m_dCarryUnit > 0.0 ? std::max(STREAM_CLOCK_MAX_CARRY, STREAM_CLOCK_MAX_CARRY_MS / m_dCarryUnit)
                           : STREAM_CLOCK_MAX_CARRY;
    m_dCarry = std::clamp(places, -bound, bound);
    // While the places are the lines' count from the carry's start, the
    // least delayed line tells their time best (a line is never early, only
    // some later than others); after a silence the places lie where the
    // line that ended it put them, and the carry from that line tells its
    // own delay at the next silence. Slow lines carry the fraction of their
    // place, no delay.
    if (m_bLeastCounted && !m_bPlaceSlowLines) m_dLeast = std::min(m_dLeast + STREAM_CLOCK_LEAST_DRIFT, m_dCarry);
}

void CStreamClock::CarryAnew() {
    m_dCarry = m_dLeast = 0.0;
    m_bLeastCounted = true;
}

double CStreamClock::PlaceCarry() const {
    return std::clamp(Lateness(), -STREAM_CLOCK_MAX_CARRY, STREAM_CLOCK_MAX_CARRY);
}

StreamClockStep CStreamClock::Take(double nowMs) {
    StreamClockStep step;
    const double last = m_dLastMs;
    m_dLastMs = nowMs;
    if (last < 0.0) return step;
    const double interval = std::max(nowMs - last, 0.0);
    // A line held as slow: this one says whether the pace is slow.
    if (m_bHolding && m_bHeldSlow && !m_bHeldTurn) ReleaseSlow(SlowBeforePace(interval), step);
    // The interval that ends a silence is no pace the lines keep, nor is the
    // one across a change of the period (the lines before kept the old one).
    const double before = PeriodMs();
    const bool silence = before > 0.0 && interval > StreamClockSilenceMs(before);
    const bool quick = interval < STREAM_CLOCK_BURST_PERIODS * before;
    if (m_bPaceAnew || silence) {
        m_bPaceAnew = false;
        m_nGroupLines = 0;
    } else {
        NoteInterval(interval, quick);
    }
    // A line that turned the pace slow (or came late for it): this one
    // keeps that pace as well, or the held one was a late line (this one
    // comes at once, or is late itself).
    if (m_bHolding && m_bHeldTurn)
        ReleaseSlow(!silence && interval > STREAM_CLOCK_SLOW_LINES_FACTOR * m_dNominalMs &&
                        interval <= STREAM_CLOCK_SLOW_PACE_FACTOR * before,
                    step);
    const double period = PeriodMs();
    if (period <= 0.0) {
        if (m_bHolding) ReleaseHeld(false, step);
        m_bBurst = false;
        return step;
    }
    const bool slow = m_bPlaceSlowLines && period > m_dNominalMs;
    const bool slowBefore = m_bPlaceSlowLines && before > m_dNominalMs;
    // The carry: how far the last line lay from its place, in places of
    // the unit the lines are counted in; a new unit starts it anew.
    const double unit = m_bPlaceSlowLines ? m_dNominalMs : period;
    if (unit != m_dCarryUnit) {
        m_dCarryUnit = unit;
        CarryAnew();
        m_bBurst = false;
        m_bSilenceCounted = false;
    }
    const double periods = interval / unit;
    if (interval < STREAM_CLOCK_BURST_PERIODS * period) {
        if (m_bHolding) ReleaseHeld(true, step);
        if (m_bBurst) ++m_nBurstLines;
        if (m_nOwed > 0) {
            // A place the silence counted already.
            --m_nOwed;
            if (m_nOwedDue > 0) --m_nOwedDue;
            ++step.Filled;
            Carry(m_dCarry + periods);
        } else {
            Carry(m_dCarry + periods - 1.0);
        }
        return step;
    }
    if (m_bHolding && !m_bHeldSlow && !silence && m_bSilenceCounted) {
        // No more places than the time: this line, at the pace, lies
        // `exact` places from the line before the silence, so the held line
        // lies one place before it at most. The held line may have come a
        // little late (a host that read it late), this one at its time.
        const double next = std::round(m_dSilenceCarry + (nowMs - m_dSilenceFromMs) / unit);
        const long most = next < double(STREAM_CLOCK_MAX_SILENCE_PLACES) ? static_cast<long>(next) - 1 : m_nHeldPlaces;
        if (most >= 1 && most < m_nHeldPlaces) {
            Carry(m_dCarry + static_cast<double>(m_nHeldPlaces - most));
            m_nHeldPlaces = most;
        }
    }
    if (m_bHolding) ReleaseHeld(false, step);
    if (m_bBurst && !silence) {
        // The first line at the normal pace after a burst came at its own
        // time, which the first line of the burst (held back, late) did not:
        // the places since the line before the silence are counted again
        // from this one, and what the burst did not fill was lost. The
        // recount only lessens that: a burst that filled every place the
        // silence counted lost nothing, though this line comes a little
        // late behind it (queued after the burst, an instrument whose next
        // line comes later in its period); a new silence of a place or two
        // would move every later line that far. Filled means every place
        // that was due when the burst came: the silence was rounded to the
        // nearest place, one more than the burst could hold.
        m_bBurst = false;
        const double exact = m_dSilenceCarry + (nowMs - m_dSilenceFromMs) / unit;
        const long counted = PlaceCount(std::round(exact)) - 1 - m_nBurstLines;
        const long lost = m_nOwedDue > 0 ? std::clamp(counted, 0L, m_nOwed) : 0L;
        step.GapsBeforeLine = Bounded(lost, step);
        m_nOwed = 0;
        Carry(exact - static_cast<double>(m_nBurstLines + 1 + lost));
        return step;
    }
    m_bBurst = false;
    // A line at the normal pace again: what the burst did not fill was lost.
    step.GapsBeforeLine = Bounded(m_nOwed, step);
    m_nOwed = 0;
    if (silence) {
        // Counted from where the line before lay, not from the place it was
        // rounded to, nor from that line's own delay: an outage every few
        // seconds would otherwise add up to half a place, or the difference
        // of two delays, each time.
        const double exact = Lateness() + periods;
        m_dSilenceFromMs = last;
        m_dSilenceCarry = Lateness();
        m_bSilenceCounted = true;
        m_bHolding = step.HoldLine = true;
        m_nHeldPlaces = std::max(1L, PlaceCount(std::round(exact)));
        m_nHeldDue = std::max(1L, PlaceCount(std::floor(exact)));
        m_bLeastCounted = false;
        m_dLeast = 0.0;
        Carry(exact - static_cast<double>(m_nHeldPlaces));
    } else if (slow && (!slowBefore || interval > STREAM_CLOCK_SLOW_PACE_FACTOR * before)) {
        // This line's interval turned the pace slow, or is long for the slow
        // one: a slower pace, or one line late (the ones at once behind it
        // bring the pace back). It is held at the place its time gives
        // until the next line tells.
        const double exact = PlaceCarry() + periods;
        m_bHolding = m_bHeldSlow = m_bHeldTurn = step.HoldLine = true;
        m_nHeldPlaces = std::max(1L, PlaceCount(std::round(exact)));
        m_dHeldExact = exact;
        Carry(exact - static_cast<double>(m_nHeldPlaces));
    } else if (slow) {
        // The line at the place its time gives; the fraction left over is
        // carried on, so the places follow the lines without drift.
        const double exact = PlaceCarry() + periods;
        const long places = std::max(1L, PlaceCount(std::round(exact)));
        Carry(exact - static_cast<double>(places));
        const unsigned gaps = Bounded(places - 1, step);
        step.PaceGaps += gaps;
        step.GapsBeforeLine += gaps;
    } else if (m_bPlaceSlowLines && m_nIntervals < 3 && SlowBeforePace(interval)) {
        // Slower than the period before the pace is measured: held at the
        // place its time gives until the next line tells a slow pace from
        // a late line.
        const double exact = PlaceCarry() + periods;
        m_bHolding = m_bHeldSlow = step.HoldLine = true;
        m_nHeldPlaces = std::max(1L, PlaceCount(std::round(exact)));
        m_dHeldExact = exact;
        Carry(exact - static_cast<double>(m_nHeldPlaces));
    } else {
        Carry(m_dCarry + periods - 1.0);
    }
    return step;
}

StreamClockStep CStreamClock::TakeNumbered(double nowMs) {
    StreamClockStep step;
    m_bBurst = false;
    // The numbers place the line: the carry starts anew from it.
    CarryAnew();
    if (m_dLastMs >= 0.0) NoteInterval(std::max(nowMs - m_dLastMs, 0.0), false);
    m_dLastMs = nowMs;
    if (m_bHolding) ReleaseHeld(false, step);
    step.GapsBeforeLine = Bounded(m_nOwed, step);
    m_nOwed = 0;
    return step;
}

StreamClockStep CStreamClock::TakeBlock(double nowMs, unsigned points) {
    StreamClockStep step;
    m_bBurst = false;
    CarryAnew();
    const double last = m_dLastMs;
    m_dLastMs = nowMs;
    if (m_bHolding) ReleaseHeld(false, step);
    step.GapsBeforeLine = Bounded(m_nOwed, step);
    m_nOwed = 0;
    const double period = PeriodMs();
    if (last < 0.0 || period <= 0.0) return step;
    const double interval = std::max(nowMs - last, 0.0);
    const double lost = std::round(interval / period) - static_cast<double>(points);
    if (lost * period > StreamClockSilenceMs(period))
        step.GapsBeforeLine += Bounded(PlaceCount(lost), step);
    return step;
}

bool CStreamClock::HoldsMoreThan(double nowMs, unsigned places) const {
    const double period = PeriodMs();
    if (m_dLastMs < 0.0 || period <= 0.0) return false;
    const double unit = m_bPlaceSlowLines ? m_dNominalMs : period;
    const double carry = unit == m_dCarryUnit ? Lateness() : 0.0;
    const double time = carry + std::max(nowMs - m_dLastMs, 0.0) / unit;
    return time > static_cast<double>(places) + StreamClockSilenceMs(period) / unit;
}

StreamClockStep CStreamClock::Flush() {
    StreamClockStep step;
    m_bBurst = false;
    if (m_bHolding) ReleaseHeld(false, step);
    step.GapsBeforeLine = Bounded(m_nOwed, step);
    m_nOwed = 0;
    return step;
}
