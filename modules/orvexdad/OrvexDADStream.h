// COrvexDADStream: what the OrvexDAD device knows of its detector's spectrum
// stream, and the one place that decides what each streamed line becomes:
// the decoded scan, its smoothing and the thinning to the method's rate, the
// lines dropped on the way, and whether acquisition wants the stream.
//
// A line that holds a stream line's header (at its start, or behind noise
// glued in front) but fails a check (damaged, cut, over-long) is dropped: no
// value is taken from it and it is counted. Whether it stood for a place of
// the stream is told by its time: a line that keeps the stream's pace (no
// other line within half a line period before or after it) is a line
// damaged on the way, and its place is kept - it moves the thinning on like
// any line, and when its place was due the channels get a gap there, so
// that every later value keeps its time. One that comes within half a period
// of another line is junk between two lines: counted as junk, no place. So
// a dropped line is held until the next stream line (or the close) settles
// it.
//
// A refusal line ("SAsERR") is the instrument's word that it has no
// spectrum for a place: the place is kept as a gap, as for a damaged line.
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
        DROPPED,     // a stream line that failed a check and took its place; the scan is unchanged
        HELD,        // a stream line that failed a check; the next line tells whether it took a place
        JUNK,        // a line that only looked like a stream line, next to a real one: no place
        REFUSED,     // the instrument's "SAsERR" in place of a line: a place without data
    };
    // What a dropped line held before this one turned out to be, settled by
    // this line's time (DROPPED: a place, written before this line's; JUNK:
    // none). NOT_STREAM when nothing was held.
    Outcome held = NOT_STREAM;
    bool heldDue = false;   // the held line's place reaches the channels: a gap there
    double heldMs = 0.0;    // when the held line came
    Outcome outcome = NOT_STREAM;
    // The line's place reaches the channels (after thinning). For a dropped
    // or refused line that place is a gap; otherwise `scan` holds what they
    // read.
    bool due = false;
    bool gap = false;
    CStreamScan scan;
};

// Five stream lines a second, whatever the method's rate: a line within half
// this of another is no place of its own.
constexpr double ORVEXDAD_LINE_PERIOD_MS = 200.0;

class COrvexDADStream {
public:
    COrvexDADStream() = default;

    // A new device: the scan cleared (first wavelength 200 nm), the counters
    // 0, the smoothing at its defaults and not primed, no stream wanted.
    void Reset();

    // Decodes one line received at `nowMs`. `out` is reused line by line.
    void Take(const BYTE* line, int length, double nowMs, OrvexDADStreamPacket& out);
    // The stream closes: a dropped line still held kept the pace of the line
    // before it, so it took its place. Answers whether one was held and, in
    // `out`'s held part, what it became.
    bool Settle(OrvexDADStreamPacket& out);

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
    // Stream lines dropped since the reset (junk among them).
    unsigned GetDroppedCount() const { return m_nDropped.load(); }
    // Of those, the junk that took no place.
    unsigned GetJunkCount() const { return m_nJunk.load(); }
    // Refusal lines since the reset.
    unsigned GetRefusedCount() const { return m_nRefused.load(); }

    // Set to 1 by every line taken; the status poll reads and clears it to
    // see whether the stream still runs.
    int GetFreshPackets() const { return m_nFreshPackets.load(); }
    void SetFreshPackets(int value) { m_nFreshPackets.store(value); }
    // The status poll switched a silent stream on again: answers how many
    // times in a row it did so without a line coming in between. A taken
    // line starts the count anew.
    unsigned NoteSilentRestart() { return ++m_nSilentRestarts; }
    unsigned GetSilentRestarts() const { return m_nSilentRestarts.load(); }
    // The stream was switched on at `nowMs` (the device's stream clock): its
    // first line is a line period away, so its quiet counts from here.
    void NoteSwitchedOn(double nowMs) { m_dQuietSinceMs.store(nowMs); }
    // Since when the stream has been quiet: the last line taken or the last
    // switch-on, whichever came later; -1 neither since the reset.
    double GetQuietSinceMs() const { return m_dQuietSinceMs.load(); }

    // Whether acquisition wants the stream (set at its begin, cleared at its
    // end); the status poll restarts the stream only while it is set.
    bool IsStreamEnabled() const { return m_bStreamEnabled.load(); }
    void SetStreamEnabled(bool enabled) { m_bStreamEnabled.store(enabled); }
    // A spectral setting of the scan window got no answer; the status poll
    // and a method sent again set the window again until it is taken.
    bool IsScanWindowPending() const { return m_bScanWindowPending.load(); }
    void SetScanWindowPending(bool pending) { m_bScanWindowPending.store(pending); }
    // The detector refused a spectral setting and was told so, by the method
    // transfer or the poll's try of a pending window
    // (COrvexDADProtocol::RetryScanWindow); set until it takes the whole window.
    bool IsScanWindowRefused() const { return m_bScanWindowRefused.load(); }
    void SetScanWindowRefused(bool refused) { m_bScanWindowRefused.store(refused); }

private:
    // Settles the held dropped line: a place of its own or junk (under m_Lock).
    void SettleHeld(bool place, OrvexDADStreamPacket& out);

    mutable std::mutex m_Lock;
    CStreamScan m_Scan;               // under m_Lock
    COrvexDADSmoothing m_Smoothing;   // Smooth and the thinning under m_Lock
    bool m_bHolding = false;          // under m_Lock: a dropped line waits to be settled
    double m_dHeldMs = 0.0;           // under m_Lock
    double m_dLastPlaceMs = -1.0;     // under m_Lock: the last line that took a place; -1 none
    std::atomic<unsigned> m_nDropped{0};
    std::atomic<unsigned> m_nJunk{0};
    std::atomic<unsigned> m_nRefused{0};
    std::atomic<int> m_nFreshPackets{0};
    std::atomic<double> m_dQuietSinceMs{-1.0};
    std::atomic<unsigned> m_nSilentRestarts{0};
    std::atomic<bool> m_bStreamEnabled{false};
    std::atomic<bool> m_bScanWindowPending{false};
    std::atomic<bool> m_bScanWindowRefused{false};
};
