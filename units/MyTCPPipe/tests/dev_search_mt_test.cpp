// The search over loopback: simulated instruments answer on their own
// 127.0.0.N (the request reaches them through the list's broadcast target),
// the search's local addresses come from KVO_LOCAL_IPV4. Addresses
// 127.0.0.150-163 and 180-186 (and 127.0.6.162-164) belong to these tests. Each test that searches
// does so from a local address of its own: the tests run side by side, and
// a reply goes to whichever socket holds its address's discovery port.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "DevSearchList.h"
#include "DevSearchSocket.h"
#include "dev_search_peers.h"
#include "kvo/win/settings.h"
#include "tcp_test_peers.h"

namespace {

using namespace kvo::devsearchtest;
using Clock = std::chrono::steady_clock;

// A short window: replies on loopback arrive within milliseconds.
constexpr DWORD kWindowMs = 400;

// Fixes the settings that steer a search: SetUp confines traffic to loopback and removes any
// broadcast redirect, and each searching test then names its local addresses. TearDown clears only
// those addresses, so a test that sets the redirect has to clear it itself.
class DevSearchLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
    }
    void TearDown() override { kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt); }

    static void localAddresses(const std::string& list) { kvo::win::setSetting("KVO_LOCAL_IPV4", list); }

    // A list whose request goes to `target` with the short window.
    static void aimAt(CDevSearchList& list, const wchar_t* target) {
        list.SetBroadcastAddress(target);
        list.SetReplyWindow(kWindowMs);
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, and so
    // spans the whole test body.
    kvo::tcppipetest::SocketsStarted m_Sockets;
};

TEST_F(DevSearchLoopback, SimulatedInstrumentIsListedWithItsProbeResult) {
    localAddresses("127.0.0.180");
    // Both spellings in a row must be the same address: the narrow one places the simulated peers,
    // the wide one aims the list and is compared with the result.
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        int wantedPort;
        std::vector<std::uint16_t> open;
        int probe;
        const wchar_t* note;
    };
    // The probe tries the wanted port and falls back to a second one. With 10001 wanted, an open
    // 10001 gives Online, an open 10011 alone gives Used, and neither gives Unreachable. The last
    // row opens 10001 but asks for port 0, which shows that 0 turns probing off rather than
    // finding nothing.
    const Case cases[] = {
        {"data port open", "127.0.0.151", L"127.0.0.151", 10001, {10001}, DEVSEARCH_ONLINE, L"Online"},
        {"only the second port open", "127.0.0.152", L"127.0.0.152", 10001, {10011}, DEVSEARCH_USED, L"Used"},
        {"no port open", "127.0.0.153", L"127.0.0.153", 10001, {}, DEVSEARCH_UNREACHABLE, L"Unreachable"},
        {"no probe asked", "127.0.0.154", L"127.0.0.154", 0, {10001}, DEVSEARCH_NOT_PROBED, L""},
    };
    for (const Case& c : cases) {
        PeerIdentity identity;
        identity.serial = "SN-151";
        SimulatedInstrument instrument(c.address, identity);
        std::vector<std::unique_ptr<OpenPort>> ports;
        for (std::uint16_t port : c.open) ports.push_back(std::make_unique<OpenPort>(c.address, port));

        CDevSearchList list;
        aimAt(list, c.wide);
        // GetHead below needs a row, hence ASSERT. A failure leaves the whole test, so the
        // remaining cases do not run.
        ASSERT_EQ(list.FindDevices(L"Pelko", c.wantedPort), 1) << c.what;
        const CDevSearch& found = list.GetHead();
        EXPECT_EQ(found.m_nFound, 1) << c.what;
        EXPECT_EQ(found.m_strAddress, CString(c.wide)) << c.what;
        EXPECT_EQ(found.m_strName, CString(L"Tavra-T600")) << c.what;
        EXPECT_EQ(found.m_strSerial, CString(L"SN-151")) << c.what;
        EXPECT_EQ(found.m_strMac, CString(L"02:00:5E:10:00:01")) << c.what;
        EXPECT_EQ(found.m_nProbeResult, c.probe) << c.what;
        EXPECT_EQ(found.GetNoteText(), CString(c.note)) << c.what;
        EXPECT_EQ(list.FindDevSearchByIp(c.wide), 0) << c.what;
        // One local address is configured, so one search must cost the instrument exactly one
        // request.
        EXPECT_EQ(instrument.answered(), 1u) << c.what;
    }
}

TEST_F(DevSearchLoopback, FilterKeepsOnlyMatchingTypes) {
    localAddresses("127.0.0.181");
    PeerIdentity other;
    other.family = "Xeno RI";
    SimulatedInstrument instrument("127.0.0.155", other);
    CDevSearchList list;
    aimAt(list, L"127.0.0.155");
    // The instrument answers here too but its type does not match, so it is dropped. The second
    // search on the same list passes a null filter, which accepts any type.
    EXPECT_EQ(list.FindDevices(L"Pelko", 0), 0);
    EXPECT_EQ(list.FindDevices(nullptr, 0), 1);
    EXPECT_EQ(list.GetHead().m_strType, CString(L"Xeno RI-T600"));
}

TEST_F(DevSearchLoopback, EveryLocalAddressSearchesAndTheInstrumentIsListedOnce) {
    localAddresses("127.0.0.182, 127.0.0.156");
    SimulatedInstrument instrument("127.0.0.157", {});
    CDevSearchList list;
    aimAt(list, L"127.0.0.157");
    EXPECT_EQ(list.FindDevices(L"Pelko", 0), 1);
    // Two local addresses send one request each, so the instrument answers twice, yet the two
    // replies make one row. The blank after the comma in the setting must be tolerated.
    EXPECT_EQ(instrument.answered(), 2u);
    EXPECT_EQ(list.GetFailedAddressCount(), 0);
}

TEST_F(DevSearchLoopback, RepeatedRepliesGiveOneRowPerInstrument) {
    localAddresses("127.0.0.185");
    PeerIdentity second;
    second.mac[5] = 0x02;
    second.serial = "SECOND";
    // The script holds 61 replies, 50 from the first identity and 11 from the second, which must
    // shrink to two rows in order of first arrival. The identities differ in both MAC and serial,
    // so this test does not show which of them decides that two replies are the same instrument.
    std::vector<Datagram> script(50, validReply());
    script.push_back(validReply(second));
    for (int i = 0; i < 10; ++i) script.push_back(validReply(second));
    ScriptedResponder responder("127.0.0.186", script);

    CDevSearchList list;
    aimAt(list, L"127.0.0.186");
    ASSERT_EQ(list.FindDevices(nullptr, 0), 2);
    EXPECT_EQ(list.GetHead().m_strSerial, CString(L"SIM00001"));
    EXPECT_EQ(list.GetTail().m_strSerial, CString(L"SECOND"));
    EXPECT_EQ(list.GetTail().m_strMac, CString(L"02:00:5E:10:00:02"));
}

TEST_F(DevSearchLoopback, AnAddressThatCannotSendDoesNotEndTheSearch) {
    // The first local address's discovery port is held exclusively.
    TakenUdpPort taken("127.0.0.158", DEVSEARCH_LOCAL_PORT);
    localAddresses("127.0.0.158,127.0.0.159");
    SimulatedInstrument instrument("127.0.0.160", {});
    CDevSearchList list;
    aimAt(list, L"127.0.0.160");
    EXPECT_EQ(list.FindDevices(L"Pelko", 0), 1);
    EXPECT_EQ(list.GetFailedAddressCount(), 1);
}

TEST_F(DevSearchLoopback, BroadcastLeavesLoopbackOnlyThroughTheRedirect) {
    localAddresses("127.0.0.183");
    SimulatedInstrument instrument("127.0.0.161", {});
    CDevSearchList list;
    list.SetReplyWindow(kWindowMs);
    // 255.255.255.255 may not leave the machine in tests: nothing sent.
    EXPECT_EQ(list.FindDevices(nullptr, 0), 0);
    EXPECT_EQ(list.GetFailedAddressCount(), 1);
    // The platform setting sends it to the instrument instead.
    kvo::win::setSetting("KVO_BROADCAST_IPV4", std::string("127.0.0.161"));
    // The same list is searched again without being re-aimed, so the setting has to be read at
    // search time. The failure count falls from 1 to 0, which shows that it restarts with each
    // search.
    EXPECT_EQ(list.FindDevices(nullptr, 0), 1);
    EXPECT_EQ(list.GetFailedAddressCount(), 0);
    // The checks above are EXPECTs, which do not leave the test, so this reset is reached even
    // when one fails.
    kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
}

TEST_F(DevSearchLoopback, MalformedRepliesAreSkippedAndTheGoodOneListed) {
    localAddresses("127.0.0.184");
    std::vector<Datagram> script;
    // Five bad datagrams come before the good one, so the search has to skip each and keep
    // receiving. This first one is only 7 bytes long.
    script.push_back(Datagram(7, 0xCD));
    Datagram beyond = validReply();
    // The length field is little-endian: 0xF4 + 0x01 * 256 = 500, more than the datagram holds.
    beyond[4] = 0xF4;  // length 500 in a 204-byte datagram
    beyond[5] = 0x01;
    script.push_back(beyond);
    Datagram badCrc = validReply();
    badCrc.back() ^= 0xFF;
    script.push_back(badCrc);
    Datagram wrongTag = validReply();
    wrongTag[8 + 5] = '4';
    // Resealed after the change so that the tag, not the checksum, is what gets the reply refused.
    resealReply(wrongTag);
    script.push_back(wrongTag);
    script.push_back(Datagram(600, 0x41));  // longer than the receive buffer
    PeerIdentity good;
    good.serial = "GOOD";
    script.push_back(validReply(good));
    ScriptedResponder responder("127.0.0.162", script);

    CDevSearchList list;
    aimAt(list, L"127.0.0.162");
    ASSERT_EQ(list.FindDevices(nullptr, 0), 1);
    EXPECT_EQ(list.GetHead().m_strSerial, CString(L"GOOD"));
    // The request is compared byte for byte, so any change to what the search sends shows up here.
    const Datagram expected{0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xF9, 0x38, 0xA8, 0xDF};
    EXPECT_EQ(responder.request(), expected);
}

TEST_F(DevSearchLoopback, NoLocalAddressGivesAnEmptyList) {
    localAddresses("not-an-address");
    CDevSearchList list;
    CDevSearch stale;
    // A row from before the search must be gone afterwards, even though no address could search.
    list.AddTail(stale);
    const auto start = Clock::now();
    EXPECT_EQ(list.FindDevices(nullptr, 10001), 0);
    EXPECT_EQ(list.GetCount(), 0);
    // With nothing sent there is nothing to wait for, so the call must return before one reply
    // window of 400 ms has passed.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kWindowMs));
}

// The index follows the order in the setting, not numeric order. An index past the end or below
// zero gives an empty text.
TEST_F(DevSearchLoopback, LocalAddressesByIndex) {
    localAddresses("127.0.0.163,127.0.0.150");
    EXPECT_EQ(GetLocalIpAddress(0), CString(L"127.0.0.163"));
    EXPECT_EQ(GetLocalIpAddress(1), CString(L"127.0.0.150"));
    EXPECT_TRUE(GetLocalIpAddress(2).IsEmpty());
    EXPECT_TRUE(GetLocalIpAddress(-1).IsEmpty());
}

TEST_F(DevSearchLoopback, ProbeOutcomes) {
    OpenPort open("127.0.0.163", 10001);
    EXPECT_TRUE(ProbeTcpPort(L"127.0.0.163", 10001, 350));
    // Empty, null and unparsable addresses give the same false as a failed connection, so a caller
    // cannot tell them apart.
    EXPECT_FALSE(ProbeTcpPort(L"", 10001, 350));
    EXPECT_FALSE(ProbeTcpPort(nullptr, 10001, 350));
    EXPECT_FALSE(ProbeTcpPort(L"not.an.address", 10001, 350));
    // Outside loopback nothing is tried in tests.
    EXPECT_FALSE(ProbeTcpPort(L"192.0.2.1", 10001, 350));
}

// Aims at the fixed loopback address the connect tests share. The port is given in host order and
// converted here.
sockaddr_in probeTarget(u_short port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.163");
    return to;
}

TEST_F(DevSearchLoopback, RefusedConnectionEndsBeforeTheTimeOut) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    const sockaddr_in to = probeTarget(10011);  // nobody listens on 127.0.0.163:10011
    const auto start = Clock::now();
    EXPECT_EQ(ConnectWithTimeout(s, reinterpret_cast<const sockaddr*>(&to), sizeof to, 3000), -1);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // Half of the 3000 ms allowed, so a refusal that was only noticed at the time-out would fail.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    closesocket(s);
}

TEST_F(DevSearchLoopback, UnansweredConnectionTimesOutWith10060) {
    kvo::tcppipetest::SilentListener silent("127.0.0.163");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    const sockaddr_in to = probeTarget(silent.port());
    const auto start = Clock::now();
    EXPECT_EQ(ConnectWithTimeout(s, reinterpret_cast<const sockaddr*>(&to), sizeof to, 350), -1);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // The bound is 10 ms below the 350 ms asked for, which leaves room for timer granularity while
    // still catching an early return.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(340));
    closesocket(s);
}

}  // namespace

TEST_F(DevSearchLoopback, ACancelEndsTheWindowAndSkipsFurtherAddresses) {
    localAddresses("127.0.6.162,127.0.6.163");
    SimulatedInstrument instrument("127.0.6.164", {});
    CDevSearchList list;
    list.SetBroadcastAddress(L"127.0.6.164");
    // Longer than aimAt's 400 ms, so that the cancel at 300 ms, not the end of the window, is what
    // stops the search. Uncancelled, two addresses would take about 6000 ms.
    list.SetReplyWindow(3000);
    std::atomic<bool> cancel{false};
    list.SetCancelFlag(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.store(true);
    });
    const auto start = Clock::now();
    const int found = list.FindDevices(nullptr, 0);
    const auto took = Clock::now() - start;
    // Joined before the ASSERT, which may leave the test: destroying a thread that is still
    // joinable ends the process.
    canceller.join();
    // The reply that came before the cancel stays listed.
    ASSERT_EQ(found, 1);
    EXPECT_EQ(instrument.answered(), 1u) << "the second local address was not searched";
    // The limit is half of a single window, so it holds only if the cancel cuts short the wait
    // already in progress.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}
