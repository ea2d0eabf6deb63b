/*
 * Searches the LAN in two phases: one broadcast round per local address gathers replies, then the
 * gathered replies are merged into records and probed over TCP. Both phases go through one link,
 * whose single socket is opened and closed within each round. The replies of all rounds share one
 * collection, so a module heard on two interfaces still gives one record. The cancel flag is
 * polled between steps, and the pairing runs even when it is set.
 */
#include "XPortSearch.h"

#include "XPortReply.h"
#include "XPortSocketLink.h"

int CXPortSearch::Find(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort) {
    list.RemoveAll();
    m_nFailedAddresses = 0;
    m_nIgnoredDatagrams = 0;
    CCollected collected;
    for (int index = 0; !IsCancelled(); ++index) {
        const CString local = m_Link.GetLocalIpAddress(index);
        if (local.IsEmpty()) break;
        // One interface that cannot send (down, no broadcast route, the
        // port held by another program) must not hide the instruments
        // behind the others; the count tells the caller it was skipped.
        if (!CollectFrom(local, collected)) ++m_nFailedAddresses;
    }
    Pair(collected, list, filter, instrumentPort);
    return static_cast<int>(list.GetCount());
}

// After a successful open, each way out closes the socket, because the next local address opens
// the same link on the same port.
bool CXPortSearch::CollectFrom(const CString& localAddress, CCollected& collected) {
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
    int kept = 0;
    const DWORD start = m_Link.NowMs();
    // Unsigned difference: a wrap of the tick count does not end the window.
    while (m_Link.NowMs() - start < m_Times.replyWindowMs && !IsCancelled()) {
        const int ready = m_Link.PollDatagram();
        // A poll error ends this window early but does not fail the address: replies already kept
        // stay in the collection.
        if (ready < 0) break;
        if (ready == 0) {
            m_Link.PauseMs(m_Times.idleSleepMs);
            continue;
        }
        BYTE buffer[kXPortReplyBufferSize];
        CString sender;
        const int received = m_Link.ReceiveDatagram(buffer, sizeof buffer, sender);
        CDevSearch record;
        const int kind = received > 0 ? ReadXPortReply(buffer, received, sender, record) : XPORT_REPLY_NONE;
        if (kind == XPORT_REPLY_NONE) {
            ++m_nIgnoredDatagrams;
            continue;
        }
        const std::wstring key(record.m_strAddress.GetString());
        auto found = collected.bySender.find(key);
        CSenderReplies* replies = found == collected.bySender.end() ? nullptr : &found->second;
        const bool isAddress = kind == XPORT_REPLY_ADDRESS;
        // A repeat of what the sender already said adds nothing.
        if (replies && (isAddress ? replies->hasAddress : replies->hasDescription)) continue;
        // This comes after the repeat check, so repeats use no room and are not counted as
        // ignored. Both kinds count: 512 new senders giving both replies fill the 1024.
        if (kept == kMaxRepliesPerWindow) {
            ++m_nIgnoredDatagrams;
            continue;
        }
        ++kept;
        // The entry is made only once the reply is accepted, so a sender turned away at the cap
        // leaves nothing in the map.
        if (!replies) replies = &collected.bySender.emplace(key, CSenderReplies{}).first->second;
        record.m_nFound = 1;
        if (isAddress) {
            replies->hasAddress = true;
            replies->address = record;
            // Keys of a map stay where they are while it grows.
            collected.addressOrder.push_back(&collected.bySender.find(key)->first);
        } else {
            replies->hasDescription = true;
            replies->description = record;
        }
    }
    m_Link.CloseSocket();
    return true;
}

void CXPortSearch::Pair(const CCollected& collected, CDevSearchRecords& list, LPCTSTR filter, int instrumentPort) {
    const DWORD probesStart = m_Link.NowMs();
    for (const std::wstring* sender : collected.addressOrder) {
        const CSenderReplies& replies = collected.bySender.at(*sender);
        if (!replies.hasDescription) continue;
        // The address reply is the base because it alone carries the MAC address; device text and
        // serial number come from the description.
        CDevSearch found = replies.address;
        found.SetDeviceText(replies.description.m_strDevice);
        found.m_strSerial = replies.description.m_strSerial;
        if (!found.IsMakerDevice() || !found.TypeStartsWith(filter)) continue;
        // Probing follows the filter, so rejected senders use up none of the shared probe time.
        Probe(found, instrumentPort, probesStart);
        list.AddTail(found);
    }
}

// With the defaults, 29400 ms spent leaves 600, so a probe gets its full 350; 29750 spent leaves
// 250, and it gets 250. Comparing before subtracting keeps the unsigned result from wrapping once
// the cap is passed.
DWORD CXPortSearch::ProbeTimeLeft(DWORD probesStart) {
    const DWORD spent = m_Link.NowMs() - probesStart;
    const DWORD left = spent < m_Times.probesCapMs ? m_Times.probesCapMs - spent : 0;
    return left < m_Times.probeTimeoutMs ? left : m_Times.probeTimeoutMs;
}

void CXPortSearch::Probe(CDevSearch& record, int instrumentPort, DWORD probesStart) {
    record.m_nProbeResult = DEVSEARCH_NOT_PROBED;
    if (instrumentPort == 0 || IsCancelled()) return;
    // Every host that answered costs up to two time-outs: thousands of
    // silent senders would hold the search for hours without the cap.
    DWORD left = ProbeTimeLeft(probesStart);
    if (left == 0) return;
    if (m_Link.ProbeTcpPort(record.m_strAddress, instrumentPort, left)) {
        record.m_nProbeResult = DEVSEARCH_ONLINE;
        return;
    }
    // Set before the second probe, so the record stays unreachable if the cap runs out between the
    // two.
    record.m_nProbeResult = DEVSEARCH_UNREACHABLE;
    left = ProbeTimeLeft(probesStart);
    if (left > 0 && m_Link.ProbeTcpPort(record.m_strAddress, kConfigPort, left))
        record.m_nProbeResult = DEVSEARCH_USED;
}

int FindXPortDevices(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort, const std::atomic<bool>* cancel) {
    // Declared before the search, which holds a reference to it, so it is destroyed after it.
    CXPortSocketLink link;
    CXPortSearch search(link);
    search.SetCancelFlag(cancel);
    return search.Find(list, filter, instrumentPort);
}
