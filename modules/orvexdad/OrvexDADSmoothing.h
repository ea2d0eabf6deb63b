// COrvexDADSmoothing: how the OrvexDAD device turns the detector's raw
// spectrum lines into what its channels record - exponential smoothing with
// the method's time constant, and thinning of the five lines a second the
// detector streams to the method's sampling rate (5, 2.5 or 1 Hz).
//
// Owned by the device's stream (COrvexDADStream), which calls Smooth and
// NextPacketDue on the receive thread under its lock. The method transfer
// sets the time constant and the rate on its own thread: both are atomics,
// and a line smoothed while a new time constant arrives uses either one.
#pragma once

#include <atomic>

#include "OrvexDADStreamScan.h"

constexpr int ORVEXDAD_TIME_CONSTANTS = 8;
constexpr int ORVEXDAD_DEFAULT_TIME_CONSTANT = 3;  // 1 s
constexpr int ORVEXDAD_RATE_MODES = 3;

// The sampling rates of the rate modes 0, 1 and 2, in Hz.
double GetOrvexDADRate(int mode);

class COrvexDADSmoothing {
public:
    COrvexDADSmoothing() = default;

    // A new device: the default time constant, rate mode 0, nothing primed,
    // packet counter 0.
    void Reset();

    // Index 0 .. 7 of the time-constant table: stored with its coefficient,
    // true. Any other index: false, nothing changes.
    bool SetTimeConstant(int index);
    int GetTimeConstant() const { return m_nTimeConstant.load(); }
    double GetCoefficient() const;

    // 0 every line (5 Hz), 1 every second line (2.5 Hz), 2 every fifth (1 Hz);
    // any other value counts as 0.
    void SetRateMode(int mode) { m_nRateMode.store(mode); }
    int GetRateMode() const { return m_nRateMode.load(); }

    // The `m_nCount` values of a freshly decoded line: the first line after a
    // reset is taken as it is, every later one weighted with the coefficient
    // against what came before. The output values are the smoothed ones to
    // hundredths of a mAU. The filter is primed once per device: runs do not
    // reset it.
    void Smooth(CStreamScan& scan);
    bool IsPrimed() const { return m_bPrimed; }

    // Whether the line with the current packet number reaches the channels;
    // the number then moves on to the next line.
    bool NextPacketDue();
    unsigned GetPacketCounter() const { return m_nPacketCounter.load(); }

private:
    bool IsDue(unsigned counter) const;

    std::atomic<int> m_nTimeConstant{ORVEXDAD_DEFAULT_TIME_CONSTANT};
    std::atomic<int> m_nRateMode{0};
    std::atomic<unsigned> m_nPacketCounter{0};
    bool m_bPrimed = false;  // receive thread only
};
