// The LAN searches around the reply readers: anyone on the network answers,
// as often and as late as they like. The XPort search runs over a scripted
// link with a clock of the input's; the family's discovery search runs over
// loopback against a responder that sends the input's datagrams back.
//
// Input: a first byte choosing the search (7 in 8: the XPort search), then
// for the XPort search the local addresses (bits 0-1: 1 to 3 of them; bit
// 2: the first cannot open its socket; bit 3: the second cannot send), the
// filter and probe choice (1 byte), then datagrams: the sender (1 byte, one
// of 4 addresses, bit 7: the link's receive fails), the milliseconds the
// datagram took (1 byte), its length (2 bytes) and its bytes; the probes
// succeed by the bits of the filter byte. For the discovery search: the
// filter choice (1 byte), then datagrams of a length byte and the bytes.
//
// Either search lists an instrument once, from a sender that answered, as
// the filter asks, with a probe result only when a port was asked for; the
// XPort search keeps to its windows and its one probe time-out, and counts
// at most its local addresses as failed.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "DevSearchList.h"
#include "XPortSearch.h"
#include "byte_reader.h"
#include "dev_search_peers.h"
#include "kvo/win/settings.h"
#include "sockets_started.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

using kvo::fuzz::ByteReader;

const wchar_t* const kSenders[] = {L"127.0.0.31", L"127.0.0.32", L"10.1.2.3", L"192.168.0.255"};
const wchar_t* const kFilters[] = {nullptr, L"", L"Pemr", L"Vaku"};

class ScriptedLink : public IXPortSearchLink {
public:
    ScriptedLink(ByteReader& in, std::uint8_t setup, std::uint8_t probes) : m_In(in), m_Setup(setup), m_Probes(probes) {}

    CString GetLocalIpAddress(int index) override {
        if (index >= 1 + (m_Setup & 3) % 3) return CString();
        CString address;
        address.Format(L"127.0.1.%d", index + 1);
        return address;
    }
    bool OpenBroadcastSocket(LPCTSTR, int) override {
        ++m_nAddresses;
        if (m_bOpen) fail();
        m_bOpen = !(m_nAddresses == 1 && (m_Setup & 4));
        return m_bOpen;
    }
    bool SendBroadcast(const BYTE*, int, int) override {
        if (!m_bOpen) fail();
        return !(m_nAddresses == 2 && (m_Setup & 8));
    }
    int PollDatagram() override {
        if (!m_bOpen) fail();
        return m_In.left() >= 4 ? 1 : 0;
    }
    int ReceiveDatagram(BYTE* buffer, int size, CString& sender) override {
        if (!m_bOpen || m_In.left() < 4) fail();
        const std::uint8_t who = m_In.byte();
        m_nNow += m_In.byte();
        std::size_t length = m_In.byte();
        length |= std::size_t(m_In.byte()) << 8;
        const ByteReader::Piece bytes = m_In.take(length);
        sender = kSenders[who % 4];
        m_Senders.insert(sender.GetString());
        if ((who & 0x80) || bytes.size() > static_cast<std::size_t>(size)) return -1;
        std::copy(bytes.begin, bytes.end, buffer);
        return static_cast<int>(bytes.size());
    }
    void CloseSocket() override { m_bOpen = false; }
    bool ProbeTcpPort(LPCTSTR, int, DWORD timeoutMs) override {
        if (timeoutMs == 0) fail();
        const bool accepted = (m_Probes >> (m_nProbes++ % 6)) & 1;
        m_nNow += accepted ? 1 : timeoutMs;
        m_nProbeMs += accepted ? 1 : timeoutMs;
        return accepted;
    }
    DWORD NowMs() override { return m_nNow; }
    void PauseMs(DWORD ms) override { m_nNow += ms; }

    ByteReader& m_In;
    std::uint8_t m_Setup, m_Probes;
    bool m_bOpen = false;
    int m_nAddresses = 0;
    int m_nProbes = 0;
    DWORD m_nNow = 0xFFFFF000u;  // the tick count wraps during the search
    unsigned long m_nProbeMs = 0;
    std::set<std::wstring> m_Senders;
};

void checkListed(const CList<CDevSearch, CDevSearch&>& list, const std::set<std::wstring>& senders, bool probed) {
    std::set<std::wstring> listed;
    for (POSITION at = list.GetHeadPosition(); at;) {
        const CDevSearch& record = list.GetNext(at);
        if (!senders.count(record.m_strAddress.GetString())) fail();
        if (!listed.insert((record.m_strAddress + L"|" + record.m_strMac).GetString()).second) fail();
        if (record.m_nProbeResult < DEVSEARCH_NOT_PROBED || record.m_nProbeResult > DEVSEARCH_UNREACHABLE) fail();
        if (!probed && record.m_nProbeResult != DEVSEARCH_NOT_PROBED) fail();
    }
}

void checkXPort(ByteReader& in) {
    const std::uint8_t setup = in.byte(), choice = in.byte();
    ScriptedLink link(in, setup, choice);
    CXPortSearch search(link);
    const XPortSearchTimes times;
    CDevSearchRecords list;
    CDevSearch stale;
    list.AddTail(stale);
    const wchar_t* filter = kFilters[choice % 4];
    const int port = (choice & 4) ? 10001 : 0;
    const DWORD start = link.NowMs();
    const int found = search.Find(list, filter, port);
    if (found != static_cast<int>(list.GetCount()) || found > static_cast<int>(link.m_Senders.size())) fail();
    // The XPort answers for itself: one record per sender.
    checkListed(list, link.m_Senders, port != 0);
    for (POSITION at = list.GetHeadPosition(); at;) {
        const CDevSearch& record = list.GetNext(at);
        if (!record.IsMakerDevice() || !record.TypeStartsWith(filter)) fail();
        for (POSITION other = at; other;)
            if (list.GetNext(other).m_strAddress == record.m_strAddress) fail();
    }
    const int addresses = 1 + (setup & 3) % 3;
    if (search.GetFailedAddressCount() < 0 || search.GetFailedAddressCount() > addresses) fail();
    if (link.m_bOpen) fail();
    // Each window closes on time, however late the last datagram came; the
    // probes together take one time-out.
    if (link.m_nProbeMs > times.probeTimeoutMs) fail();
    const DWORD perAddress = times.queryGapMs + times.replyWindowMs + std::max<DWORD>(times.idleSleepMs, 255);
    if (link.NowMs() - start > addresses * perAddress + times.probeTimeoutMs) fail();
}

// The family's search on loopback: its own local address, the responder on
// another.
void checkDevSearch(ByteReader& in) {
    static const kvo::test::SocketsStarted sockets;
    static const bool addressed = [] {
        kvo::win::setSetting("KVO_LOCAL_IPV4", "127.0.0.171");
        return true;
    }();
    (void)addressed;
    const std::uint8_t choice = in.byte();
    std::vector<kvo::devsearchtest::Datagram> script;
    while (in.left() > 0 && script.size() < 64) {
        const ByteReader::Piece datagram = in.take(in.byte() * 2u);
        script.emplace_back(datagram.begin, datagram.end);
    }
    kvo::devsearchtest::ScriptedResponder responder("127.0.0.172", script);
    CDevSearchList list(choice & 8 ? kDevSearchQor : choice & 16 ? kDevSearchDalve : kDevSearchFamily);
    list.SetBroadcastAddress(L"127.0.0.172");
    // The first poll of the window waits 100 ms: the replies are read after.
    list.SetReplyWindow(150);
    static const wchar_t* const filters[] = {nullptr, L"", L"Pelko", L"Qor|Pimo"};
    const wchar_t* filter = filters[choice % 4];
    // Nothing listens on the port: a probe is refused at once.
    const int port = (choice & 4) ? 1 : 0;
    const int found = list.FindDevices(filter, port);
    if (found != static_cast<int>(list.GetCount()) || found > static_cast<int>(script.size())) fail();
    checkListed(list, {L"127.0.0.172"}, port != 0);
    for (POSITION at = list.GetHeadPosition(); at;) {
        const CDevSearch& record = list.GetNext(at);
        if (!(choice & 8 ? record.TypeStartsWithOneOf(filter) : record.TypeStartsWith(filter))) fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const std::vector<std::uint8_t> input(data + 1, data + size);
    ByteReader in{input.data(), input.size()};
    if (data[0] % 8 == 7)
        checkDevSearch(in);
    else
        checkXPort(in);
    return 0;
}
