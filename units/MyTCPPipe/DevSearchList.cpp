// The Winsock stand-in must not meet the C library's socket headers in one
// translation unit: nothing here may bring them in.
#include <winsock2.h>

#include "DevSearchList.h"

#include <windows.h>

#include "Crc32.h"
#include "DevSearchSocket.h"

namespace {

constexpr WORD kRequestMagic = 0xF1CD;
constexpr WORD kDiscoveryCommand = 0x0900;
constexpr int kRequestSize = 12;

void PutLe16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Low word first, and low byte first within it: 0x12345678 is laid out as 78 56 34 12.
void PutLe32(BYTE* p, DWORD v) {
    PutLe16(p, static_cast<WORD>(v));
    PutLe16(p + 2, static_cast<WORD>(v >> 16));
}

// Header with no payload, then the word-wise CRC over it.
void BuildRequest(CCrc32& crc, BYTE (&request)[kRequestSize]) {
    PutLe16(request, kRequestMagic);
    PutLe16(request + 2, 0);
    PutLe16(request + 4, 0);
    PutLe16(request + 6, kDiscoveryCommand);
    // The CRC is taken last because it covers the eight bytes before it, which read CD F1 00 00 00
    // 00 00 09 by now.
    PutLe32(request + 8, crc.CalcWordCrc(request, 8));
}

// Closes the socket on every way out of one address's search.
class CSocketCloser {
public:
    explicit CSocketCloser(SOCKET s) : m_Socket(s) {}
    ~CSocketCloser() {
        if (m_Socket != INVALID_SOCKET) closesocket(m_Socket);
    }
    CSocketCloser(const CSocketCloser&) = delete;
    CSocketCloser& operator=(const CSocketCloser&) = delete;

private:
    SOCKET m_Socket;
};

}  // namespace

CDevSearchList::CDevSearchList(const char* tag) : CList(10), m_strTag(tag ? tag : "") {}

CDevSearchList::CDevSearchList(const DevSearchVariant& variant)
    : CList(10), m_strTag(variant.tag ? variant.tag : ""), m_bFilterAlternatives(variant.filterAlternatives),
      m_bTagIsPrefix(variant.tagIsPrefix) {}

int CDevSearchList::FindDevices(LPCTSTR filter, int wantedPort) {
    // Emptied once per run and not per address, so that IsListed also catches an instrument that
    // answered an earlier local address.
    RemoveAll();
    m_nFailedAddresses = 0;
    for (int index = 0; !IsCancelled(); ++index) {
        const CString local = GetLocalIpAddress(index);
        if (local.IsEmpty()) break;
        // One interface that cannot send (down, no broadcast route, port
        // taken) must not hide the instruments on the others.
        if (!SearchFrom(local, filter, wantedPort)) ++m_nFailedAddresses;
    }
    return static_cast<int>(GetCount());
}

bool CDevSearchList::SearchFrom(const CString& localAddress, LPCTSTR filter, int wantedPort) {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return false;
    CSocketCloser closer(s);
    CCrc32 crc(1);
    BYTE request[kRequestSize];
    BuildRequest(crc, request);
    // Bound first, so the request carries this address and port as its source and the replies come
    // back here; broadcasting must be allowed before the send. The first failing step ends the
    // chain.
    if (!BindSocketToAddress(s, localAddress, DEVSEARCH_LOCAL_PORT) || !SetSocketBroadcast(s, true) ||
        !SendBroadcast(s, request, kRequestSize, DEVSEARCH_REMOTE_PORT,
                       m_strBroadcast.IsEmpty() ? nullptr : m_strBroadcast.GetString()))
        return false;

    CDevSearch record;
    const DWORD start = GetTickCount();
    // Unsigned difference: a wrap of the tick count does not end the window.
    while (GetTickCount() - start < m_dwReplyWindowMs && !IsCancelled()) {
        // select rewrites the set, hence a fresh one on each pass. Its zero time-out makes it a
        // mere poll; the pause below sets the pace, so an idle wait notices a cancel after about
        // 100 ms.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval zero{0, 0};
        const int ready = select(0, &readable, nullptr, nullptr, &zero);
        // The request has gone out already, so this ends the window early without counting the
        // address as failed.
        if (ready == SOCKET_ERROR) break;
        if (ready == 0 || !FD_ISSET(s, &readable)) {
            Sleep(100);
            continue;
        }
        BYTE reply[CDevSearch::kReplyBufferSize];
        sockaddr_in sender{};
        int senderLength = sizeof sender;
        const int received = recvfrom(s, reinterpret_cast<char*>(reply), sizeof reply, 0,
                                      reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received <= 0) continue;
        const CString senderText(inet_ntoa(sender.sin_addr));
        if (!record.ReadReply(reply, received, m_strTag.GetString(), crc, senderText, m_bTagIsPrefix)) continue;
        if (!(m_bFilterAlternatives ? record.TypeStartsWithOneOf(filter) : record.TypeStartsWith(filter))) continue;
        // An instrument answers each request it sees, and a host may send
        // the same reply many times: one row (and one probe) per instrument.
        if (IsListed(record)) continue;
        // Probing blocks, so it comes after the filter and the duplicate check have thrown out
        // what will not be listed.
        Probe(record, wantedPort);
        AddTail(record);
    }
    return true;
}

void CDevSearchList::Probe(CDevSearch& record, int wantedPort) const {
    // Set before the early return: the caller reuses one record, which would otherwise carry the
    // result of the instrument probed before it.
    record.m_nProbeResult = DEVSEARCH_NOT_PROBED;
    if (wantedPort == 0 || IsCancelled()) return;
    // The second port is tried only when the wanted one does not connect, so an unreachable
    // instrument costs up to two time-outs, one after the other.
    if (ProbeTcpPort(record.m_strAddress, wantedPort, kProbeTimeoutMs))
        record.m_nProbeResult = DEVSEARCH_ONLINE;
    else if (ProbeTcpPort(record.m_strAddress, DEVSEARCH_SECOND_PORT, kProbeTimeoutMs))
        record.m_nProbeResult = DEVSEARCH_USED;
    else
        record.m_nProbeResult = DEVSEARCH_UNREACHABLE;
}

bool CDevSearchList::IsListed(const CDevSearch& record) const {
    for (POSITION p = GetHeadPosition(); p;) {
        const CDevSearch& listed = GetNext(p);
        // Both must match, so two instruments that share an address text but not a MAC address get
        // a row each.
        if (listed.m_strAddress == record.m_strAddress && listed.m_strMac == record.m_strMac) return true;
    }
    return false;
}

int FindDevSearchByIp(const CList<CDevSearch, CDevSearch&>& list, LPCTSTR address) {
    // Without this an empty text would match a record whose address is empty.
    if (!address || !*address) return -1;
    int index = 0;
    for (POSITION p = list.GetHeadPosition(); p; ++index)
        if (list.GetNext(p).m_strAddress == address) return index;
    return -1;
}

// The leading :: is needed, as the member's own name hides the free function inside the class.
int CDevSearchList::FindDevSearchByIp(LPCTSTR address) const { return ::FindDevSearchByIp(*this, address); }

int FindDalveDevices(CList<CDevSearch, CDevSearch&>& list, LPCTSTR filter, int wantedPort,
                     const std::atomic<bool>* cancel) {
    list.RemoveAll();
    CDevSearchList search(kDevSearchDalve);
    search.SetCancelFlag(cancel);
    search.FindDevices(filter, wantedPort);
    for (POSITION p = search.GetHeadPosition(); p;) list.AddTail(search.GetNext(p));
    return static_cast<int>(list.GetCount());
}
