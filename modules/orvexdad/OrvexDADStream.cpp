#include "OrvexDADStream.h"

#include "OrvexDADStreamLines.h"

void COrvexDADStream::Reset() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Scan.Clear();
    m_Smoothing.Reset();
    m_nDropped = 0;
    m_nFreshPackets = 0;
    m_bStreamEnabled = false;
    m_bScanWindowPending = false;
}

void COrvexDADStream::Take(const BYTE* line, int length, OrvexDADStreamPacket& out) {
    out.outcome = OrvexDADStreamPacket::NOT_STREAM;
    out.due = false;
    out.gap = false;
    // Replies go to their requests; whatever else holds no stream line's
    // header is no place of the stream (noise between lines, a late reply,
    // junk that merely starts like one). A header behind other bytes is a
    // line damaged on the way: its place is kept, as a drop.
    const int header = FindStreamHeader(line, length);
    if (header < 0) return;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (header > 0 || ParseStreamPacket(line, length, &m_Scan) < 0) {
        ++m_nDropped;
        out.outcome = OrvexDADStreamPacket::DROPPED;
        out.due = m_Smoothing.NextPacketDue();
        out.gap = out.due;
        return;
    }
    out.outcome = OrvexDADStreamPacket::TAKEN;
    m_nFreshPackets = 1;
    m_Smoothing.Smooth(m_Scan);
    out.due = m_Smoothing.NextPacketDue();
    if (out.due) out.scan = m_Scan;
}

void COrvexDADStream::Snapshot(CStreamScan& scan) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    scan = m_Scan;
}

double COrvexDADStream::GetChannelValue(int wavelength) const {
    std::lock_guard<std::mutex> lock(m_Lock);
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
