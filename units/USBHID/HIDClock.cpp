/*
 * Supplies the Windows timer calls behind the time sources and their two shared instances.
 */
#include "HIDClock.h"

#include "HiResTimer.h"
#include "kvo/win/kernel.h"

void IHIDClock::SleepMs(DWORD milliseconds) { Sleep(milliseconds); }

double CHiResClock::NowMs() { return GetHiResTimeMs(); }

double CTickCountClock::NowMs() { return static_cast<double>(GetTickCount()); }

// A start of 4294967290 and a tick count of 4 give 10 ms, not a negative time.
double CTickCountClock::ElapsedMs(double since) {
    const DWORD start = static_cast<DWORD>(since);
    return static_cast<double>(static_cast<DWORD>(GetTickCount() - start));
}

IHIDClock& HiResClock() {
    static CHiResClock clock;
    return clock;
}

IHIDClock& TickCountClock() {
    static CTickCountClock clock;
    return clock;
}
