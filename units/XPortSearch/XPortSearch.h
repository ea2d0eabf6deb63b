// The LAN search for instruments behind an XPort serial-to-Ethernet module.
// On every local IPv4 address it broadcasts the address and description
// queries to the module's configuration port, collects both kinds of reply
// for a fixed window, pairs them by sender address, keeps the maker's
// instruments whose device name starts with the filter and probes each one's
// instrument port. Any host on the LAN can answer, as often as it likes:
// what a search keeps and how long it takes are bounded (one record per
// sender, a cap on the replies kept per window, a cap on the time all
// probes of a search take together). Made on the stack by its caller (a
// setup dialog, the station's discover) over a link, and run on the
// caller's thread, which it
// blocks for the windows and probes; it touches only its link and the
// caller's list, which the caller must leave alone meanwhile.
#pragma once

#include <afxtempl.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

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
    // All probes of a search together: a flood of senders that neither
    // accept nor refuse must not hold the caller for minutes, while every
    // instrument of a real LAN (dozens) keeps its own probe time.
    DWORD probesCapMs = 30000;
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

    // The replies one window keeps, from every sender together: room for
    // hundreds of instruments, while a flood from many addresses costs no
    // more. A reply of a new sender (or kind) past it is counted ignored.
    static constexpr int kMaxRepliesPerWindow = 1024;

    // Empties `list`, searches and answers the number of records in it.
    // `filter` null lists every maker's instrument, else those whose device
    // name begins with it (case-sensitive); `instrumentPort` 0 probes
    // nothing (state 0), else state 1 online, 2 used (only the
    // configuration port accepted), 3 unreachable. An XPort answers for
    // itself: one record per sender address, from its first address reply
    // and its first description reply (repeats, on one interface or
    // another, add nothing); a sender with no description reply is dropped.
    // Records come in the order of the senders' first address replies. Each
    // probe has its own time-out, so a host that neither accepts nor refuses
    // costs only its own probes; the probes of a search together end at the
    // cap, and a record not reached by then keeps state 0. A local address
    // whose socket cannot be opened or whose queries cannot be sent is
    // skipped and counted; the others are still searched.
    int Find(CDevSearchRecords& list, LPCTSTR filter, int instrumentPort);

    // Of the last search: local addresses skipped, and datagrams received
    // that were neither reply (or failed to arrive whole) or came past the
    // cap of a window.
    int GetFailedAddressCount() const { return m_nFailedAddresses; }
    int GetIgnoredDatagramCount() const { return m_nIgnoredDatagrams; }

private:
    // The first reply of each kind from one sender.
    struct CSenderReplies {
        bool hasAddress = false;
        bool hasDescription = false;
        CDevSearch address;
        CDevSearch description;
    };
    // By sender address, with the senders in the order of their first
    // address reply.
    struct CCollected {
        std::map<std::wstring, CSenderReplies> bySender;
        std::vector<const std::wstring*> addressOrder;
    };

    // One local address: queries out, replies in until the window closes.
    // False when the socket or a query failed.
    bool CollectFrom(const CString& localAddress, CCollected& collected);
    void Pair(const CCollected& collected, CDevSearchRecords& list, LPCTSTR filter, int instrumentPort);
    // `probesStart`: when the search's first probe began, on the link's
    // clock; the cap on all probes counts from there.
    void Probe(CDevSearch& record, int instrumentPort, DWORD probesStart);
    // The time the next probe may take: its own time-out, or what is left of
    // the cap when that is less (0: none).
    DWORD ProbeTimeLeft(DWORD probesStart);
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
