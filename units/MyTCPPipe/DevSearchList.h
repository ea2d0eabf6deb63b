// The result list of the LAN discovery and the search that fills it: one
// request datagram per local IPv4 address, the replies of one reply window
// checked and filtered, and a short TCP probe of each listed instrument.
// Everything runs on the caller's thread and blocks it for the reply window
// of each local address; the list is not locked.
#pragma once

#include <afxtempl.h>

#include <atomic>

#include "DevSearch.h"

// How a module's build of the search differs from the family's: the tag its
// instruments' replies carry, and whether its filter text is one prefix or
// a "|"-separated list of alternative prefixes, and whether a reply's tag
// need only begin with the tag. The model text all test is the same: the
// model field, "-" and the suffix field cut to its four characters.
struct DevSearchVariant {
    const char* tag;
    bool filterAlternatives;
    bool tagIsPrefix = false;
};
inline constexpr DevSearchVariant kDevSearchFamily{"DALVE5", false};
// The Qor build: its own tag and a filter such as "Qor|Pimo".
inline constexpr DevSearchVariant kDevSearchQor{"DALVE7", true};
// The pumps' build: any DALVE module, whatever its generation digit.
inline constexpr DevSearchVariant kDevSearchDalve{"DALVE", false, true};

// Index of the first record in `list` with this address text; -1 when the
// text is empty or nothing matches (0 is the first record's index). For the
// lists of the other searches (the XPort search's) too.
int FindDevSearchByIp(const CList<CDevSearch, CDevSearch&>& list, LPCTSTR address);

// The DALVE search as the pump modules run it (kDevSearchDalve): `list`
// emptied, then filled with what a CDevSearchList finds (every local
// address, queries to 255.255.255.255 or where KVO_BROADCAST_IPV4 redirects
// them); answers the number of records. `cancel` as SetCancelFlag.
int FindDalveDevices(CList<CDevSearch, CDevSearch&>& list, LPCTSTR filter, int wantedPort,
                     const std::atomic<bool>* cancel = nullptr);

class CDevSearchList : public CList<CDevSearch, CDevSearch&> {
public:
    static constexpr DWORD kReplyWindowMs = 3200;
    static constexpr DWORD kProbeTimeoutMs = 350;

    // `tag`: the family tag a reply must carry exactly; the filter is one
    // prefix.
    explicit CDevSearchList(const char* tag = kDevSearchFamily.tag);
    explicit CDevSearchList(const DevSearchVariant& variant);

    // Empties the list, searches every local address and returns the number
    // of records. `filter` null lists every accepted reply, else those whose
    // type text begins with it (or, in a variant with alternatives, with one
    // of them); `wantedPort` 0 skips the TCP probe. An
    // instrument (sender address and MAC address) is listed once, with its
    // first reply, however many replies it sends or local addresses it
    // answers.
    // A local address that cannot send its request is skipped (and
    // counted); the others are still searched.
    int FindDevices(LPCTSTR filter, int wantedPort);
    // Index of the first record with this address text; -1 when the text is
    // empty or nothing matches (0 is the first record's index).
    int FindDevSearchByIp(LPCTSTR address) const;

    // Where the request goes: null or empty text is 255.255.255.255 (which
    // the platform setting KVO_BROADCAST_IPV4 may redirect).
    void SetBroadcastAddress(LPCTSTR address) { m_strBroadcast = address ? address : L""; }
    CString GetBroadcastAddress() const { return m_strBroadcast; }
    // How long each local address waits for replies.
    void SetReplyWindow(DWORD ms) { m_dwReplyWindowMs = ms; }
    // Local addresses of the last search that could not send the request.
    int GetFailedAddressCount() const { return m_nFailedAddresses; }
    // A flag another thread may set to end a running search early: the
    // reply window in progress closes within one poll pause, no further
    // address is searched and no further instrument probed (the records
    // already listed stay). Null: the search runs its course. The flag must
    // outlive the search.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_pCancel = cancel; }

private:
    // One local address: request out, replies in until the window closes.
    // False when the request could not be sent.
    bool SearchFrom(const CString& localAddress, LPCTSTR filter, int wantedPort);
    void Probe(CDevSearch& record, int wantedPort) const;
    // True when the list holds a record of the same sender and MAC address.
    bool IsListed(const CDevSearch& record) const;
    bool IsCancelled() const { return m_pCancel && m_pCancel->load(); }

    CStringA m_strTag;
    bool m_bFilterAlternatives = false;
    bool m_bTagIsPrefix = false;
    CString m_strBroadcast;
    DWORD m_dwReplyWindowMs = kReplyWindowMs;
    int m_nFailedAddresses = 0;
    const std::atomic<bool>* m_pCancel = nullptr;
};
