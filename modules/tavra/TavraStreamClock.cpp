#include "TavraStreamClock.h"

#include <algorithm>
#include <cmath>

namespace {

// The places the arrival clock says were lost: the periods since where the
// last frame lay, less the frame that just came.
ULONGLONG ClockPlaces(double exactPeriods) {
    // Far beyond any bound, so that the conversion below stays defined.
    const double periods = std::min(std::round(exactPeriods), 1e15);
    return periods > 1.0 ? static_cast<ULONGLONG>(periods) - 1 : 0;
}

// The carry a frame leaves: how far it came from the place it was given,
// within the bound. A frame behind one that came later than the bound (a
// burst of frames held back) may come down from there: it is as late as
// the frames before it less the time they caught up.
double Carry(double exactPeriods, ULONGLONG places, WORD periodMs, double carried = 0.0) {
    const double bound = std::max(1.0, TAVRA_MAX_CARRY_MS / periodMs);
    return std::clamp(exactPeriods - static_cast<double>(places), -bound, std::max(bound, carried));
}

// After a new link, numbers that moved on by what the clock measured are
// the instrument's own count; a few places either way are the jitter of
// the two arrivals.
bool ClockAgrees(ULONGLONG counted, ULONGLONG measured) {
    const ULONGLONG slack = std::max<ULONGLONG>(2, measured / 10);
    return counted <= measured + slack && measured <= counted + slack;
}

}  // namespace

TAVRA_STREAM_STEP StepTavraStream(TAVRA_STREAM_CLOCK& clock, DWORD expected, DWORD sequence, WORD periodMs,
                                  double nowMs, DWORD pointsPerPlace) {
    TAVRA_STREAM_STEP step;
    TAVRA_STREAM_CLOCK last = clock;
    clock.Known = 1;
    clock.Restarted = 0;
    clock.PeriodMs = periodMs ? periodMs : last.PeriodMs;
    clock.ArrivalMs = nowMs;
    clock.Carry = 0.0;
    clock.Holding = 0;
    clock.Burst = 0;
    if (!last.Known) return step;

    const WORD period = periodMs ? periodMs : last.PeriodMs;
    const double hour = period ? TAVRA_MAX_FILL_MS / period : TAVRA_MAX_FILL_MS;
    const ULONGLONG bound =
        std::min<ULONGLONG>(static_cast<ULONGLONG>(hour), TAVRA_MAX_FILL_POINTS / std::max<DWORD>(pointsPerPlace, 1));
    const DWORD ahead = sequence - expected;  // modulo 2^32: the numbers wrap
    const bool forward = ahead < 0x80000000u;
    // The next frame of the stream, in the same period: what it tells of the
    // silence before the held frame is counted from where that silence began.
    const bool inStep = !last.Restarted && ahead == 0 && period && period == last.PeriodMs;
    const bool quick = last.PeriodMs && nowMs - last.ArrivalMs < TAVRA_BURST_PERIODS * last.PeriodMs;
    auto sinceSilence = [&] { return last.HeldFromCarry + (nowMs - last.HeldFromMs) / period; };
    if (last.Holding) {
        step.ReleaseHeld = true;
        ULONGLONG lost = last.HeldOwed;
        if (quick) {
            last.Carry = last.HeldLateCarry;
            last.Burst = 1;
            last.BurstFrames = 1;
            last.BurstOwed = last.HeldLost;
            last.BurstDue = last.HeldDue;
            last.BurstSilenceMs = last.HeldSilenceMs;
            step.HeldSilenceMs = last.BurstSilenceMs;
        } else {
            ULONGLONG still = last.HeldLost;
            const ULONGLONG most = inStep ? ClockPlaces(sinceSilence()) : still + 1;
            if (most >= 1 && most - 1 < still) {
                last.Carry += static_cast<double>(still - (most - 1));
                still = most - 1;
            }
            lost += still;
            step.HeldSilenceMs = last.HeldSilenceMs;
        }
        step.HeldLost = lost;
        step.HeldFill = static_cast<DWORD>(std::min(lost, bound));
    }
    // The periods from where the last frame lay to this frame; a new
    // period starts the carry anew.
    const double carried = period && period == last.PeriodMs ? last.Carry : 0.0;
    const double exact = period ? carried + (nowMs - last.ArrivalMs) / period : 0.0;
    if (!last.Restarted && forward) {
        const double silenceMs = std::max(TAVRA_SILENCE_PERIODS * period, TAVRA_SILENCE_MIN_MS);
        if (period && ahead == 0 && nowMs - last.ArrivalMs > silenceMs && ClockPlaces(exact) > 0) {
            step.Hold = true;
            clock.Holding = 1;
            clock.HeldLost = ClockPlaces(exact);
            clock.HeldDue = std::min(clock.HeldLost, ClockPlaces(std::floor(exact)));
            clock.HeldSilenceMs = nowMs - last.ArrivalMs;
            clock.HeldFromMs = last.ArrivalMs;
            clock.HeldFromCarry = carried;
            clock.HeldOwed = last.Burst ? last.BurstOwed : 0;
            // Late, it lay a whole silence from its place.
            clock.HeldLateCarry = exact - 1.0;
            clock.Carry = Carry(exact, clock.HeldLost + 1, period);
            return step;
        }
        if (last.Burst && inStep) {
            if (quick) {
                // One more frame of the burst: the next place the silence counted.
                clock.Burst = 1;
                clock.BurstFrames = last.BurstFrames + 1;
                clock.BurstOwed = last.BurstOwed > 0 ? last.BurstOwed - 1 : 0;
                clock.BurstDue = last.BurstDue > 0 ? last.BurstDue - 1 : 0;
                clock.Carry = Carry(exact, 1, period, carried);
                return step;
            }
            // The first frame at the pace again came at its own time.
            const double recount = sinceSilence();
            const ULONGLONG counted = ClockPlaces(recount);
            const ULONGLONG lost =
                last.BurstDue > 0 ? std::min(counted > last.BurstFrames ? counted - last.BurstFrames : 0, last.BurstOwed)
                                  : 0;
            clock.Carry = Carry(recount, last.BurstFrames + lost + 1, period, carried);
            if (lost > 0) {
                step.StillLost = lost;
                step.StillSilenceMs = last.BurstSilenceMs;
                step.Fill = static_cast<DWORD>(std::min(lost, bound));
            }
            return step;
        }
        if (period) clock.Carry = Carry(exact, ULONGLONG{ahead} + 1, period, carried);
        if (ahead == 0) return step;
        step.Event = TAVRA_STREAM_GAP;
        step.Lost = ahead;
    } else {
        step.Event = TAVRA_STREAM_RESTART;
        step.SilenceMs = std::max(0.0, nowMs - last.ArrivalMs);
        const ULONGLONG measured = step.SilenceMs > 0.0 ? ClockPlaces(exact) : 0;
        step.Lost = forward && ClockAgrees(ahead, measured) ? ahead : measured;
        if (period) clock.Carry = Carry(exact, step.Lost + 1, period);
        // A new link that lost nothing is no restart of the stream.
        if (forward && ahead == 0 && step.Lost == 0) {
            step.Event = TAVRA_STREAM_IN_STEP;
            step.Lost = 0;
            step.SilenceMs = 0;
            return step;
        }
    }
    step.Fill = static_cast<DWORD>(std::min(step.Lost, bound));
    return step;
}
