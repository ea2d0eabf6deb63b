// The LAN search for instruments behind an XPort serial-to-Ethernet module.
// On every local IPv4 address it broadcasts the address and description
// queries to the module's configuration port, collects both kinds of reply
// for a fixed window, pairs them by sender address, keeps the maker's
// instruments whose device name starts with the filter and probes each one's
// instrument port. Made on the stack by its caller (a setup dialog, the
// station's discover) over a link, and run on the caller's thread, which it
// blocks for the windows and probes; it touches only its link and the
// caller's list, which the caller must leave alone meanwhile.
#pragma once

#include <afxtempl.h>

#include <atomic>

#include "DevSearch.h"
#include "XPortSearchLink.h"

using CDevSearchRecords = CList<CDevSearch, CDevSearch&>;

// The waits of one search. The defaults are the module's own; tests shorten
// them.
struct XPortSearchTimes {
    DWORD queryGapMs = 500;      // between the address and the description query
    DWORD replyWindowMs = 3200;  // collecting replies, from just after the second query
    DWORD idleSleepMs = 100;     // pause while no datagram is waiting
    DWORD probeTimeoutMs = 350;  // each TCP probe
};

class CXPortSearch {
public:
    // The search's own UDP port, and the XPort's configuration port that the
    // queries go to (and that the probe tries when the instrument port
    // refuses).
    static constexpr int kLocalPort = 28672;
    static constexpr int kConfigPort = 30718;

    explicit CXPortSearch(IXPortSearchLink& link) : m_Link(link) {}

    void SetTimes(const XPortSearchTimes& times) { m_Times = times; }
    // A flag another thread may set to end a running search early: the
    // reply window in progress closes within one idle pause, no further
    // address is searched and no instrument probed; what was collected is
    // still paired (unprobed, state 0). Null: the search runs its course.
    // The flag must outlive the search.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_pCancel = cancel; }
    const XPortSearchTimes& GetTimes() const { return m_Times; }

    // Empties `list`, searches and answers the number of records in it.
    // `filter` null lists every maker's instrument, else those whose device
    // name begins with it (case-sensitive); `instrumentPort` 0 probes
    // nothing (state 0), else state 1 online, 2 used (only the
    // configuration port accepted), 3 unreachable. An address reply with no
    // description reply from its sender is dropped; each address reply that
    // has one makes its own record. A local address whose socket cannot be
    // opened or whose queries cannot be sent is skipped and counted; the
    // others are still searched.
    int Find(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort);

    // Of the last search: local addresses skipped, and datagrams received
    // that were neither reply (or failed to arrive whole).
    int GetFailedAddressCount() const { return m_nFailedAddresses; }
    int GetIgnoredDatagramCount() const { return m_nIgnoredDatagrams; }

private:
    // A reply as collected, before pairing.
    struct CRawReply {
        int kind = 0;  // XPortReplyKind
        bool paired = false;
        CDevSearch record;
    };
    using CRawReplies = CList<CRawReply, CRawReply&>;

    // One local address: queries out, replies in until the window closes.
    // False when the socket or a query failed.
    bool CollectFrom(const CString& localAddress, CRawReplies& raw);
    void Pair(CRawReplies& raw, CDevSearchRecords& list, LPCTSTR filter, int instrumentPort);
    void Probe(CDevSearch& record, int instrumentPort);
    bool IsCancelled() const { return m_pCancel && m_pCancel->load(); }

    IXPortSearchLink& m_Link;
    XPortSearchTimes m_Times;
    int m_nFailedAddresses = 0;
    int m_nIgnoredDatagrams = 0;
    const std::atomic<bool>* m_pCancel = nullptr;
};

// The search over the real sockets with the module's waits, queries to
// 255.255.255.255 (or where KVO_BROADCAST_IPV4 redirects them); `cancel`
// as SetCancelFlag.
int FindXPortDevices(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort,
                     const std::atomic<bool>* cancel = nullptr);
