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
    if (!last.Known) return step;

    const WORD period = periodMs ? periodMs : last.PeriodMs;
    const double hour = period ? TAVRA_MAX_FILL_MS / period : TAVRA_MAX_FILL_MS;
    const ULONGLONG bound =
        std::min<ULONGLONG>(static_cast<ULONGLONG>(hour), TAVRA_MAX_FILL_POINTS / std::max<DWORD>(pointsPerPlace, 1));
    if (last.Holding) {
        step.ReleaseHeld = true;
        const bool burst = last.PeriodMs && nowMs - last.ArrivalMs < TAVRA_BURST_PERIODS * last.PeriodMs;
        if (burst) {
            last.Carry = last.HeldLateCarry;
        } else {
            step.HeldLost = last.HeldLost;
            step.HeldFill = static_cast<DWORD>(std::min(last.HeldLost, bound));
            step.HeldSilenceMs = last.HeldSilenceMs;
        }
    }
    // The periods from where the last frame lay to this frame; a new
    // period starts the carry anew.
    const double carried = period && period == last.PeriodMs ? last.Carry : 0.0;
    const double exact = period ? carried + (nowMs - last.ArrivalMs) / period : 0.0;
    const DWORD ahead = sequence - expected;  // modulo 2^32: the numbers wrap
    const bool forward = ahead < 0x80000000u;
    if (!last.Restarted && forward) {
        const double silenceMs = std::max(TAVRA_SILENCE_PERIODS * period, TAVRA_SILENCE_MIN_MS);
        if (period && ahead == 0 && nowMs - last.ArrivalMs > silenceMs && ClockPlaces(exact) > 0) {
            step.Hold = true;
            clock.Holding = 1;
            clock.HeldLost = ClockPlaces(exact);
            clock.HeldSilenceMs = nowMs - last.ArrivalMs;
            // Late, it lay a whole silence from its place.
            clock.HeldLateCarry = exact - 1.0;
            clock.Carry = Carry(exact, clock.HeldLost + 1, period);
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
