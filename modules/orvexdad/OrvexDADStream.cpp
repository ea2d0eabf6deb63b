/*
 * Sorts each received line into taken, held, junk, refused or no stream line, and keeps the
 * thinning in step with the detector's pace. Take first settles a line held from before, then
 * judges the new one, so places are counted in the order they arrived. Decoding, smoothing and the
 * thinning count all happen under one lock; Settle closes off a line that no later one can judge.
 */
#include "OrvexDADStream.h"

#include <cstring>

#include "OrvexDADStreamLines.h"

void COrvexDADStream::Reset() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Scan.Clear();
    m_Smoothing.Reset();
    m_bHolding = false;
    // Negative means no line has taken a place yet, which switches off the distance test in Take.
    m_dLastPlaceMs = -1.0;
    m_nDropped = 0;
    m_nJunk = 0;
    m_nRefused = 0;
    m_nFreshPackets = 0;
    m_dQuietSinceMs = -1.0;
    m_nSilentRestarts = 0;
    m_bStreamEnabled = false;
    m_bScanWindowPending = false;
    m_bScanWindowRefused = false;
}

void COrvexDADStream::SettleHeld(bool place, OrvexDADStreamPacket& out) {
    m_bHolding = false;
    if (!place) {
        ++m_nJunk;
        out.held = OrvexDADStreamPacket::JUNK;
        return;
    }
    out.held = OrvexDADStreamPacket::DROPPED;
    // NextPacketDue moves the count on, so it is called exactly once per place and not at all for
    // junk.
    out.heldDue = m_Smoothing.NextPacketDue();
    out.heldMs = m_dHeldMs;
    m_dLastPlaceMs = m_dHeldMs;
}

void COrvexDADStream::Take(const BYTE* line, int length, double nowMs, OrvexDADStreamPacket& out) {
    out.outcome = OrvexDADStreamPacket::NOT_STREAM;
    out.held = OrvexDADStreamPacket::NOT_STREAM;
    out.heldDue = false;
    out.due = false;
    out.gap = false;
    // Replies go to their requests; whatever else holds no stream line's
    // header is no place of the stream (noise between lines, a late reply,
    // junk that merely starts like one). A header behind other bytes is a
    // line damaged on the way. The instrument's refusal stands for a line.
    const bool refused = line && length >= 6 && std::memcmp(line, "SAsERR", 6) == 0;
    const int header = refused ? -1 : FindStreamHeader(line, length);
    if (!refused && header < 0) return;
    std::lock_guard<std::mutex> lock(m_Lock);
    const double half = ORVEXDAD_LINE_PERIOD_MS / 2.0;
    // Half a period is 100 ms: a line held at 1000 is junk if this one comes at 1050, but a place
    // if it comes at 1200.
    if (m_bHolding) SettleHeld(nowMs - m_dHeldMs >= half, out);
    if (refused) {
        ++m_nRefused;
        out.outcome = OrvexDADStreamPacket::REFUSED;
        out.due = m_Smoothing.NextPacketDue();
        out.gap = out.due;
        m_dLastPlaceMs = nowMs;
        return;
    }
    if (header > 0 || ParseStreamPacket(line, length, &m_Scan) < 0) {
        // Counted once here, whatever the line turns out to be; SettleHeld later adds only to the
        // junk count.
        ++m_nDropped;
        if (m_dLastPlaceMs >= 0.0 && nowMs - m_dLastPlaceMs < half) {
            ++m_nJunk;
            out.outcome = OrvexDADStreamPacket::JUNK;
            return;
        }
        m_bHolding = true;
        m_dHeldMs = nowMs;
        out.outcome = OrvexDADStreamPacket::HELD;
        return;
    }
    out.outcome = OrvexDADStreamPacket::TAKEN;
    m_dLastPlaceMs = nowMs;
    m_nFreshPackets = 1;
    m_dQuietSinceMs = nowMs;
    m_nSilentRestarts = 0;
    // The filter sees every good line, also those the thinning then leaves out.
    m_Smoothing.Smooth(m_Scan);
    out.due = m_Smoothing.NextPacketDue();
    // When the line is not due, `out.scan` keeps what an earlier line put there, so callers must
    // check `due` first.
    if (out.due) out.scan = m_Scan;
}

bool COrvexDADStream::Settle(OrvexDADStreamPacket& out) {
    out.held = OrvexDADStreamPacket::NOT_STREAM;
    out.heldDue = false;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bHolding) return false;
    SettleHeld(true, out);
    return true;
}

void COrvexDADStream::Snapshot(CStreamScan& scan) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    scan = m_Scan;
}

double COrvexDADStream::GetChannelValue(int wavelength) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The leading :: picks the free function; the member of the same name would hide it.
    return ::GetChannelValue(m_Scan, wavelength);
}

int COrvexDADStream::GetState() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Scan.m_nState;
}

void COrvexDADStream::SetState(int state) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Scan.m_nState = state;
}
