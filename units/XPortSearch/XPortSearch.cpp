#include "XPortSearch.h"

#include "XPortReply.h"
#include "XPortSocketLink.h"

int CXPortSearch::Find(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort) {
    list.RemoveAll();
    m_nFailedAddresses = 0;
    m_nIgnoredDatagrams = 0;
    CRawReplies raw;
    for (int index = 0; !IsCancelled(); ++index) {
        const CString local = m_Link.GetLocalIpAddress(index);
        if (local.IsEmpty()) break;
        // One interface that cannot send (down, no broadcast route, the
        // port held by another program) must not hide the instruments
        // behind the others; the count tells the caller it was skipped.
        if (!CollectFrom(local, raw)) ++m_nFailedAddresses;
    }
    Pair(raw, list, filter, instrumentPort);
    return static_cast<int>(list.GetCount());
}

bool CXPortSearch::CollectFrom(const CString& localAddress, CRawReplies& raw) {
    if (!m_Link.OpenBroadcastSocket(localAddress, kLocalPort)) return false;
    if (!m_Link.SendBroadcast(kXPortAddressQuery, sizeof kXPortAddressQuery, kConfigPort)) {
        m_Link.CloseSocket();
        return false;
    }
    m_Link.PauseMs(m_Times.queryGapMs);
    if (!m_Link.SendBroadcast(kXPortDescriptionQuery, sizeof kXPortDescriptionQuery, kConfigPort)) {
        m_Link.CloseSocket();
        return false;
    }
    const DWORD start = m_Link.NowMs();
    // Unsigned difference: a wrap of the tick count does not end the window.
    while (m_Link.NowMs() - start < m_Times.replyWindowMs && !IsCancelled()) {
        const int ready = m_Link.PollDatagram();
        if (ready < 0) break;
        if (ready == 0) {
            m_Link.PauseMs(m_Times.idleSleepMs);
            continue;
        }
        BYTE buffer[kXPortReplyBufferSize];
        CString sender;
        const int received = m_Link.ReceiveDatagram(buffer, sizeof buffer, sender);
        CRawReply reply;
        reply.kind = received > 0 ? ReadXPortReply(buffer, received, sender, reply.record) : XPORT_REPLY_NONE;
        if (reply.kind == XPORT_REPLY_NONE) {
            ++m_nIgnoredDatagrams;
            continue;
        }
        reply.record.m_nFound = 1;
        raw.AddTail(reply);
    }
    m_Link.CloseSocket();
    return true;
}

void CXPortSearch::Pair(CRawReplies& raw, CDevSearchRecords& list, LPCTSTR filter, int instrumentPort) {
    for (POSITION p = raw.GetHeadPosition(); p;) {
        CRawReply& address = raw.GetNext(p);
        if (address.kind != XPORT_REPLY_ADDRESS || address.paired) continue;
        // The first description from the same sender, in collection order;
        // it stays available to further address replies from there.
        const CRawReply* description = nullptr;
        for (POSITION q = raw.GetHeadPosition(); q && !description;) {
            const CRawReply& candidate = raw.GetNext(q);
            if (candidate.kind == XPORT_REPLY_DESCRIPTION &&
                candidate.record.m_strAddress == address.record.m_strAddress)
                description = &candidate;
        }
        if (!description) continue;
        address.paired = true;
        CDevSearch found = address.record;
        found.SetDeviceText(description->record.m_strDevice);
        found.m_strSerial = description->record.m_strSerial;
        if (!found.IsMakerDevice() || !found.TypeStartsWith(filter)) continue;
        Probe(found, instrumentPort);
        list.AddTail(found);
    }
}

void CXPortSearch::Probe(CDevSearch& record, int instrumentPort) {
    record.m_nProbeResult = DEVSEARCH_NOT_PROBED;
    if (instrumentPort == 0 || IsCancelled()) return;
    if (m_Link.ProbeTcpPort(record.m_strAddress, instrumentPort, m_Times.probeTimeoutMs))
        record.m_nProbeResult = DEVSEARCH_ONLINE;
    else if (m_Link.ProbeTcpPort(record.m_strAddress, kConfigPort, m_Times.probeTimeoutMs))
        record.m_nProbeResult = DEVSEARCH_USED;
    else
        record.m_nProbeResult = DEVSEARCH_UNREACHABLE;
}

int FindXPortDevices(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort, const std::atomic<bool>* cancel) {
    CXPortSocketLink link;
    CXPortSearch search(link);
    search.SetCancelFlag(cancel);
    return search.Find(list, filter, instrumentPort);
}
