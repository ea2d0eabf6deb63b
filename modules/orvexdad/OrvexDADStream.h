// COrvexDADStream: what the OrvexDAD device knows of its detector's spectrum
// stream, and the one place that decides what each streamed line becomes:
// the decoded scan, its smoothing and the thinning to the method's rate, the
// lines dropped on the way, and whether acquisition wants the stream.
//
// A line that holds a stream line's header (at its start, or behind noise
// glued in front) but fails a check (damaged, cut, over-long) is dropped: no value is taken from it, it is counted, and its
// place in the stream is kept - it moves the thinning on like any line, and
// when its place was due the channels get a gap there, so that every later
// value keeps its time.
//
// The device owns one for its life. Take runs on the receive thread; the
// method transfer sets the time constant and rate on the station's or the
// poll thread; the channel detectors, the spectral detector and the monitors
// read the scan as a copy (Snapshot, GetChannelValue). The scan is written
// and read only under the stream's lock, which is held for the operation's
// own duration and never while calling out.
#pragma once

#include <atomic>
#include <mutex>

#include "OrvexDADSmoothing.h"
#include "OrvexDADStreamScan.h"

// What one received line became, for the caller to hand to the subdevices.
struct OrvexDADStreamPacket {
    enum Outcome : int {
        NOT_STREAM,  // no stream line: nothing changed
        TAKEN,       // decoded into the scan and smoothed
        DROPPED,     // a stream line that failed a check; the scan is unchanged
    };
    Outcome outcome = NOT_STREAM;
    // The line's place reaches the channels (after thinning). For a dropped
    // line that place is a gap; otherwise `scan` holds what they read.
    bool due = false;
    bool gap = false;
    CStreamScan scan;
};

class COrvexDADStream {
public:
    COrvexDADStream() = default;

    // A new device: the scan cleared (first wavelength 200 nm), the counters
    // 0, the smoothing at its defaults and not primed, no stream wanted.
    void Reset();

    // Decodes one received line. `out` is reused line by line.
    void Take(const BYTE* line, int length, OrvexDADStreamPacket& out);

    // A copy of the scan as the last line left it.
    void Snapshot(CStreamScan& scan) const;
    // The output value at `wavelength` nm (GetChannelValue on the scan).
    double GetChannelValue(int wavelength) const;
    // The instrument's state as the last line gave it; the demo instrument's
    // lamp sets it.
    int GetState() const;
    void SetState(int state);
    // Changes the scan in place under the stream's lock: the status poll's
    // state and errors when the stream is silent, the demo instrument's
    // spectrum. `change` must not call back into the stream.
    template <class Change>
    void Modify(Change&& change) {
        std::lock_guard<std::mutex> lock(m_Lock);
        change(m_Scan);
    }

    bool SetTimeConstant(int index) { return m_Smoothing.SetTimeConstant(index); }
    int GetTimeConstant() const { return m_Smoothing.GetTimeConstant(); }
    void SetRateMode(int mode) { m_Smoothing.SetRateMode(mode); }
    int GetRateMode() const { return m_Smoothing.GetRateMode(); }
    // Lines taken or dropped since the reset (the thinning's count).
    unsigned GetPacketCounter() const { return m_Smoothing.GetPacketCounter(); }
    // Stream lines dropped since the reset.
    unsigned GetDroppedCount() const { return m_nDropped.load(); }

    // Set to 1 by every line taken; the status poll reads and clears it to
    // see whether the stream still runs.
    int GetFreshPackets() const { return m_nFreshPackets.load(); }
    void SetFreshPackets(int value) { m_nFreshPackets.store(value); }
    // Whether acquisition wants the stream (set at its begin, cleared at its
    // end); the status poll restarts the stream only while it is set.
    bool IsStreamEnabled() const { return m_bStreamEnabled.load(); }
    void SetStreamEnabled(bool enabled) { m_bStreamEnabled.store(enabled); }
    // A spectral setting of the scan window did not reach the instrument
    // (lost or refused); the status poll and a method sent again set the
    // window again until it is taken.
    bool IsScanWindowPending() const { return m_bScanWindowPending.load(); }
    void SetScanWindowPending(bool pending) { m_bScanWindowPending.store(pending); }

private:
    mutable std::mutex m_Lock;
    CStreamScan m_Scan;               // under m_Lock
    COrvexDADSmoothing m_Smoothing;   // Smooth and the thinning under m_Lock
    std::atomic<unsigned> m_nDropped{0};
    std::atomic<int> m_nFreshPackets{0};
    std::atomic<bool> m_bStreamEnabled{false};
    std::atomic<bool> m_bScanWindowPending{false};
};
