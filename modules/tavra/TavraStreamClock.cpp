#include "TavraStreamClock.h"

#include <algorithm>
#include <cmath>

namespace {

// The places the arrival clock says were lost: the periods since the last
// frame, less the frame that just came.
ULONGLONG ClockPlaces(double elapsedMs, WORD periodMs) {
    if (periodMs == 0 || !(elapsedMs > 0.0)) return 0;
    // Far beyond any bound, so that the conversion below stays defined.
    const double periods = std::min(std::round(elapsedMs / periodMs), 1e15);
    return periods > 1.0 ? static_cast<ULONGLONG>(periods) - 1 : 0;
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
    const TAVRA_STREAM_CLOCK last = clock;
    clock.Known = 1;
    clock.Restarted = 0;
    clock.PeriodMs = periodMs ? periodMs : last.PeriodMs;
    clock.ArrivalMs = nowMs;
    if (!last.Known) return step;

    const WORD period = periodMs ? periodMs : last.PeriodMs;
    const DWORD ahead = sequence - expected;  // modulo 2^32: the numbers wrap
    const bool forward = ahead < 0x80000000u;
    if (!last.Restarted && forward) {
        if (ahead == 0) return step;
        step.Event = TAVRA_STREAM_GAP;
        step.Lost = ahead;
    } else {
        step.Event = TAVRA_STREAM_RESTART;
        step.SilenceMs = std::max(0.0, nowMs - last.ArrivalMs);
        const ULONGLONG measured = ClockPlaces(step.SilenceMs, period);
        step.Lost = forward && ClockAgrees(ahead, measured) ? ahead : measured;
        // A new link that lost nothing is no restart of the stream.
        if (forward && ahead == 0 && step.Lost == 0) return TAVRA_STREAM_STEP{};
    }
    const double hour = period ? TAVRA_MAX_FILL_MS / period : TAVRA_MAX_FILL_MS;
    const ULONGLONG bound =
        std::min<ULONGLONG>(static_cast<ULONGLONG>(hour), TAVRA_MAX_FILL_POINTS / std::max<DWORD>(pointsPerPlace, 1));
    step.Fill = static_cast<DWORD>(std::min(step.Lost, bound));
    return step;
}
