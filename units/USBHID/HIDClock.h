// IHIDClock: the time source of the USB HID unit. The box's counter gives the
// debounce its time, the computer's clock only anchors it after a gap, and the
// pipe measures its reconnection deadline and pauses with it.
//
// The two boxes' modules read different clocks (the performance counter, the
// 32-bit tick count), so the clock is handed in; tests hand in one they
// advance themselves. A clock is called on whichever thread uses the object
// that holds it; the two here keep no state.
#pragma once

#include "kvo/win/types.h"

class IHIDClock {
public:
    virtual ~IHIDClock() = default;
    // Milliseconds since an arbitrary origin.
    virtual double NowMs() = 0;
    // Milliseconds from `since` (an earlier NowMs) to now.
    virtual double ElapsedMs(double since) { return NowMs() - since; }
    // Waits (the pipe's pause after a failed reopen).
    virtual void SleepMs(DWORD milliseconds);
};

// GetHiResTimeMs of the performance counter.
class CHiResClock : public IHIDClock {
public:
    double NowMs() override;
};

// GetTickCount, 32 bits: elapsed times are taken modulo 2^32 so that a
// deadline survives the wrap after 49.7 days.
class CTickCountClock : public IHIDClock {
public:
    double NowMs() override;
    double ElapsedMs(double since) override;
};

// Shared instances for the modules (both are stateless).
IHIDClock& HiResClock();
IHIDClock& TickCountClock();
