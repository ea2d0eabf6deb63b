// Millisecond timing over the performance counter, for the protocol code's
// intervals (time-outs, keep-alives, frame rates). The origin is arbitrary;
// callers use differences.
//
// The state is per module (inline variables of a module built with hidden
// visibility). The application object initialises it at load; a reading
// taken before that initialises it on the spot instead of dividing by zero,
// and the fields are atomics, so a first reading on any thread is safe.
#pragma once

#include <atomic>

#include "kvo/win/kernel.h"

namespace kvo::hirestimer {
inline std::atomic<bool> g_bInitialised{false};
inline std::atomic<double> g_dFrequency{0.0};      // counts per second
inline std::atomic<double> g_dCountsPerMs{0.0};    // frequency / 1000
}  // namespace kvo::hirestimer

// 1 when already initialised; otherwise the frequency query's result
// (non-zero on success), and the timer is initialised when it succeeded.
inline int InitHiResTimer() {
    using namespace kvo::hirestimer;
    if (g_bInitialised.load()) return 1;
    LARGE_INTEGER frequency{};
    const BOOL ok = QueryPerformanceFrequency(&frequency);
    if (ok && frequency.QuadPart > 0) {
        g_dFrequency.store(static_cast<double>(frequency.QuadPart));
        g_dCountsPerMs.store(static_cast<double>(frequency.QuadPart) / 1000.0);
        g_bInitialised.store(true);
    }
    return ok;
}

inline LONGLONG GetHiResCounter() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// Without a counter frequency every time reads 0: intervals then measure
// nothing instead of infinity or NaN.
inline double GetHiResTimeMs() {
    using namespace kvo::hirestimer;
    if (!g_bInitialised.load()) InitHiResTimer();
    const double perMs = g_dCountsPerMs.load();
    return perMs > 0 ? static_cast<double>(GetHiResCounter()) / perMs : 0.0;
}

inline double GetHiResTimeSec() {
    using namespace kvo::hirestimer;
    if (!g_bInitialised.load()) InitHiResTimer();
    const double frequency = g_dFrequency.load();
    return frequency > 0 ? static_cast<double>(GetHiResCounter()) / frequency : 0.0;
}

inline LONGLONG GetHiResTimeMsInt() { return static_cast<LONGLONG>(GetHiResTimeMs()); }
