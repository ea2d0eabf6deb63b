// The search over loopback sockets against the simulator's XPort, which
// answers on its own 127.0.3.N port 30718 on a thread of its own: the
// queries reach it through the link's broadcast destination (or the
// platform's redirect of 255.255.255.255), the search's local addresses come
// from KVO_LOCAL_IPV4. Addresses 127.0.3.60-89 belong to these tests; each
// test searches from a local address of its own, since the tests run side
// by side and a reply goes to whoever holds that address's port 28672.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XPortSearch.h"
#include "XPortSocketLink.h"
#include "dev_search_peers.h"
#include "kvo/net/net.h"
#include "kvo/sim/discovery.h"
#include "kvo/win/settings.h"
#include "sockets_started.h"

namespace {

using kvo::devsearchtest::OpenPort;
using kvo::devsearchtest::TakenUdpPort;
using kvo::sim::XPortIdentity;
using kvo::sim::XPortReplyFault;
using kvo::sim::XPortResponder;

// Runs the complete search over loopback sockets against a simulated XPort and checks what is
// listed, probed, ignored and skipped. A test names its local addresses, starts a responder and
// calls search(), which builds a fresh link and search with short waits, fills the caller's list
// and returns the counts. The fixture resets the process-wide settings around each test, so a test
// that wants its own values must set them in its body.
constexpr int kInstrumentPort = 10001;

// Short waits: replies on loopback arrive within milliseconds.
constexpr XPortSearchTimes kLoopbackTimes{20, 500, 10, 300};

XPortIdentity UlvoIdentity() {
    XPortIdentity identity;
    identity.mac = {0x00, 0x20, 0x4A, 0x0B, 0xC0, 0xDE};
    identity.serial = "U0815";
    // The helper puts the maker in front: the record later shows "Vaku;Ulvo UV-1", which the
    // search's maker check needs.
    identity.deviceText = kvo::sim::xportDeviceText("Ulvo UV-1");
    return identity;
}

class XPortLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        // Removed before the test as well as after it, so that a redirect already set in the
        // process cannot divert the queries.
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
    }
    void TearDown() override {
        // Settings outlive the fixture; without this the next test in the process would search
        // from this one's addresses.
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
    }

    static void localAddresses(const std::string& list) { kvo::win::setSetting("KVO_LOCAL_IPV4", list); }

    struct Outcome {
        int listed;
        int failedAddresses;
        int ignoredDatagrams;
    };

    // Searches with the short waits; `target` null leaves the link's
    // destination at 255.255.255.255.
    static Outcome search(const wchar_t* target, LPCTSTR filter, int port, CDevSearchRecords& list) {
        // The link is declared first, so it outlives the search that runs on it. New objects for
        // each call also keep one search's counts out of the next.
        CXPortSocketLink link;
        link.SetBroadcastAddress(target);
        CXPortSearch search(link);
        search.SetTimes(kLoopbackTimes);
        const int listed = search.Find(list, filter, port);
        return {listed, search.GetFailedAddressCount(), search.GetIgnoredDatagramCount()};
    }

    // As a member it is built before SetUp and destroyed after TearDown, so sockets are started
    // for the whole test body, as the link requires.
    kvo::test::SocketsStarted m_Sockets;
};

TEST_F(XPortLoopback, InstrumentIsListedWithItsProbeState) {
    localAddresses("127.0.3.60");
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        int port;
        std::vector<std::uint16_t> listening;
        int state;
    };
    const Case cases[] = {
        {"instrument port open", "127.0.3.61", L"127.0.3.61", kInstrumentPort, {kInstrumentPort}, DEVSEARCH_ONLINE},
        {"only the configuration port open", "127.0.3.62", L"127.0.3.62", kInstrumentPort, {30718}, DEVSEARCH_USED},
        {"nothing open", "127.0.3.63", L"127.0.3.63", kInstrumentPort, {}, DEVSEARCH_UNREACHABLE},
        {"no probe asked", "127.0.3.64", L"127.0.3.64", 0, {}, DEVSEARCH_NOT_PROBED},
    };
    // Responder and ports live inside the loop body and are gone by the comparison at the end, so
    // a difference there means the search left a socket open.
    const std::size_t socketsBefore = kvo::net::openSocketCount();
    for (const Case& c : cases) {
        XPortResponder xport(c.address, XPortResponder::kConfigPort, UlvoIdentity());
        std::vector<std::unique_ptr<OpenPort>> ports;
        // The ports must be listening before the search starts, since it probes within Find.
        for (std::uint16_t port : c.listening) ports.push_back(std::make_unique<OpenPort>(c.address, port));
        CDevSearchRecords list;
        ASSERT_EQ(search(c.wide, L"Ulvo", c.port, list).listed, 1) << c.what;
        const CDevSearch& found = list.GetHead();
        EXPECT_EQ(found.m_nProbeResult, c.state) << c.what;
        EXPECT_EQ(found.m_nFound, 1) << c.what;
        EXPECT_EQ(found.m_strAddress, CString(c.wide)) << c.what;
        EXPECT_EQ(found.m_strDevice, CString(L"Vaku;Ulvo UV-1")) << c.what;
        EXPECT_EQ(found.GetDeviceName(), CString(L"Ulvo UV-1")) << c.what;
        EXPECT_EQ(found.m_strSerial, CString(L"U0815")) << c.what;
        EXPECT_EQ(found.m_strMac, CString(L"00:20:4A:0B:C0:DE")) << c.what;
        // One answer for each of the two queries; a probe adds none.
        EXPECT_EQ(xport.answered(), 2u) << c.what;
    }
    EXPECT_EQ(kvo::net::openSocketCount(), socketsBefore);
}

TEST_F(XPortLoopback, FilterPassesOnlyNamesThatStartWithIt) {
    localAddresses("127.0.3.65");
    XPortIdentity pemra = UlvoIdentity();
    pemra.deviceText = kvo::sim::xportDeviceText("Pemra FC");
    XPortResponder xport("127.0.3.66", XPortResponder::kConfigPort, pemra);
    struct Case {
        const wchar_t* filter;
        int listed;
    };
    // The name is "Pemra FC": its first four letters pass, the same letters in lower case do not,
    // and null lists it unfiltered.
    for (const Case c : {Case{L"Ulvo", 0}, Case{L"Pemr", 1}, Case{L"pemr", 0}, Case{nullptr, 1}}) {
        CDevSearchRecords list;
        EXPECT_EQ(search(L"127.0.3.66", c.filter, 0, list).listed, c.listed)
            << (c.filter ? CStringA(c.filter).GetString() : "null");
    }
}

TEST_F(XPortLoopback, MalformedRepliesAreIgnored) {
    localAddresses("127.0.3.67");
    struct Case {
        XPortReplyFault fault;
        const char* what;
        int listed;
        int ignored;
    };
    // Ignored counts datagrams that are no reply at all. Noise gives four before each of two
    // replies, so 8; a missing device text spoils just the description, so 1. A valid reply
    // without its partner lists nothing but is not ignored, nor is a second address reply from one
    // sender.
    const Case cases[] = {
        // Four near-misses before each true reply: the instrument is still
        // listed, once.
        {XPortReplyFault::Noise, "noise", 1, 8},
        {XPortReplyFault::ShortReplies, "short", 0, 2},
        {XPortReplyFault::NoDeviceText, "no device text", 0, 1},
        {XPortReplyFault::Oversized, "oversized", 0, 2},
        {XPortReplyFault::AddressOnly, "address only", 0, 0},
        {XPortReplyFault::DescriptionOnly, "description only", 0, 0},
        {XPortReplyFault::TwoAddressReplies, "two address replies, one sender", 1, 0},
    };
    XPortResponder xport("127.0.3.68", XPortResponder::kConfigPort, UlvoIdentity());
    for (const Case& c : cases) {
        // One responder serves all the cases, so the fault has to be set anew before each search.
        xport.setFault(c.fault);
        CDevSearchRecords list;
        const Outcome outcome = search(L"127.0.3.68", L"Ulvo", 0, list);
        EXPECT_EQ(outcome.listed, c.listed) << c.what;
        EXPECT_EQ(outcome.ignoredDatagrams, c.ignored) << c.what;
        for (POSITION p = list.GetHeadPosition(); p;)
            EXPECT_EQ(list.GetNext(p).m_strSerial, CString(L"U0815")) << c.what;
    }
}

TEST_F(XPortLoopback, TheBroadcastReachesTheResponderThroughThePlatformRedirect) {
    localAddresses("127.0.3.69");
    // Has to come after SetUp, which clears it. With a null target the link passes no destination
    // on, and the platform default is what gets redirected.
    kvo::win::setSetting("KVO_BROADCAST_IPV4", std::string("127.0.3.70"));
    XPortResponder xport("127.0.3.70", XPortResponder::kConfigPort, UlvoIdentity());
    CDevSearchRecords list;
    ASSERT_EQ(search(nullptr, L"Ulvo", 0, list).listed, 1);
    EXPECT_EQ(list.GetHead().m_strAddress, CString(L"127.0.3.70"));
}

TEST_F(XPortLoopback, ALocalAddressWhosePortIsTakenIsSkipped) {
    localAddresses("127.0.3.71,127.0.3.72");
    // Holds the search's own local port on the first address for the whole test, so that opening
    // there fails. The search counts that address and still finds the instrument from the second.
    TakenUdpPort taken("127.0.3.71", CXPortSearch::kLocalPort);
    XPortResponder xport("127.0.3.73", XPortResponder::kConfigPort, UlvoIdentity());
    CDevSearchRecords list;
    const Outcome outcome = search(L"127.0.3.73", L"Ulvo", 0, list);
    EXPECT_EQ(outcome.listed, 1);
    EXPECT_EQ(outcome.failedAddresses, 1);
    EXPECT_EQ(list.GetHead().m_strAddress, CString(L"127.0.3.73"));
}

}  // namespace
