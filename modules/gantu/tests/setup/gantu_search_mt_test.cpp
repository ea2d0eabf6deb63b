// The "Pump Setup" dialog's LAN search over loopback sockets: the Gantu
// simulator's Ethernet module answers both searches (DALVE and XPort) on
// its own threads, malformed replies among the good ones; the dialog's two
// named workers run both searches at once, and a wait that runs out cuts
// them short and still joins them. The search's local addresses come from
// KVO_LOCAL_IPV4, its requests go where KVO_BROADCAST_IPV4 sends them.
// Addresses 127.0.6.150-161 belong to these tests.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "GantuRWConfigDlgSearch.h"
#include "XPortSocketLink.h"
#include "dev_search_peers.h"
#include "kvo/base/threads.h"
#include "kvo/sim/gantu_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/win/settings.h"
#include "sockets_started.h"

namespace {

using kvo::devsearchtest::Datagram;
using kvo::devsearchtest::PeerIdentity;
using kvo::devsearchtest::resealReply;
using kvo::devsearchtest::ScriptedResponder;
using kvo::devsearchtest::validReply;

// Loopback replies arrive within milliseconds: short windows.
int GantuShortDalve(CDevSearchRecords& list, LPCTSTR filter, int port, const std::atomic<bool>* cancel) {
    CDevSearchList search(kDevSearchDalve);
    search.SetReplyWindow(400);
    search.SetCancelFlag(cancel);
    search.FindDevices(filter, port);
    list.RemoveAll();
    for (POSITION p = search.GetHeadPosition(); p;) list.AddTail(search.GetNext(p));
    return static_cast<int>(list.GetCount());
}

int GantuShortXPort(CDevSearchRecords& list, LPCTSTR filter, int port, const std::atomic<bool>* cancel) {
    CXPortSocketLink link;
    CXPortSearch search(link);
    search.SetTimes(XPortSearchTimes{20, 400, 10, 300});
    search.SetCancelFlag(cancel);
    return search.Find(list, filter, port);
}

std::wstring GantuSearchText(const CString& text) { return text.GetString(); }

class GantuLanSearchTest : public ::testing::Test {
protected:
    void SetUp() override { kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1")); }
    void TearDown() override {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
    }
    // Searches from `local`, requests to `target`.
    static void SearchBetween(const char* local, const char* target) {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string(local));
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::string(target));
    }
    // The simulated pump with its Ethernet module on `address`, listening
    // on the data port.
    static std::unique_ptr<kvo::sim::TcpEndpoint> Pump(const char* address, const char* dalveFault = "none",
                                                       const char* xportFault = "none", const char* lan = "both") {
        kvo::sim::gantu::Options options;
        options.discoveryAddress = address;
        options.lan = lan;
        options.dalveFault = dalveFault;
        options.discoveryFault = xportFault;
        return std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::GantuModel>(options), address,
                                                       CGantuRWConfigDlgSearch::kInstrumentPort);
    }

    kvo::test::SocketsStarted m_Sockets;
};

// An instrument is listed once whichever searches it answers: one record
// per sender address, the XPort search's when both found it.
TEST_F(GantuLanSearchTest, BothSearchesFindThePumpAndListItOnceXPortFirst) {
    const struct {
        const char* lan;
        const char* local;
        const char* address;
        int xport, dalve;
    } cases[] = {
        {"both", "127.0.6.150", "127.0.6.151", 1, 1},
        {"dalve", "127.0.6.160", "127.0.6.161", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lan);
        SearchBetween(c.local, c.address);
        auto pump = Pump(c.address, "none", "none", c.lan);
        // The module's own searches with their own waits.
        CGantuRWConfigDlgSearch search;
        CDevSearchRecords merged;
        ASSERT_EQ(search.Run(merged), 1);
        EXPECT_FALSE(search.TimedOut());
        EXPECT_EQ(search.GetXPortCount(), c.xport);
        EXPECT_EQ(search.GetDalveCount(), c.dalve);
        EXPECT_TRUE(kvo::base::runningNamedThreads().empty());

        const CDevSearch& found = merged.GetHead();
        const std::string address(c.address);
        EXPECT_EQ(GantuSearchText(found.m_strAddress), std::wstring(address.begin(), address.end()));
        EXPECT_EQ(GantuSearchText(found.m_strSerial), L"GAN00001");
        EXPECT_EQ(found.m_nProbeResult, DEVSEARCH_ONLINE);
        if (c.xport) {
            EXPECT_EQ(GantuSearchText(found.m_strDevice), L"Vaku;GANTU");
            EXPECT_EQ(GantuSearchText(found.m_strName), L"GANTU");
        } else {
            EXPECT_EQ(found.m_nFound, 1);
            EXPECT_EQ(GantuSearchText(found.m_strDevice), L"Vaku;B2;GANTU-GQ40");
            EXPECT_EQ(GantuSearchText(found.m_strName), L"GANTU-GQ40");
        }
    }
}

TEST_F(GantuLanSearchTest, MalformedDalveRepliesAreIgnoredAndTextDStaysInTheDatagram) {
    struct Case {
        const char* what;
        const char* local;
        const char* address;
        const char* fault;
        std::wstring serial;
    };
    const Case cases[] = {
        {"noise before the reply", "127.0.6.152", "127.0.6.153", "noise", L"GAN00001"},
        // Text D runs up to the CRC without a zero: cut where the payload ends.
        {"unterminated text D", "127.0.6.154", "127.0.6.155", "unterminated", L"GAN00001" + std::wstring(52, L'#')},
    };
    for (const Case& c : cases) {
        SearchBetween(c.local, c.address);
        auto pump = Pump(c.address, c.fault);
        CDevSearchRecords list;
        ASSERT_EQ(GantuShortDalve(list, CGantuRWConfigDlgSearch::kFilter, 0, nullptr), 1) << c.what;
        EXPECT_EQ(GantuSearchText(list.GetHead().m_strSerial), c.serial) << c.what;
        EXPECT_EQ(GantuSearchText(list.GetHead().m_strType), L"GANTU LC PUMP-GQ40") << c.what;
        EXPECT_EQ(list.GetHead().m_nProbeResult, DEVSEARCH_NOT_PROBED) << c.what;
    }
}

TEST_F(GantuLanSearchTest, DalveTagAndModelFilterAreTestedByTheirStart) {
    SearchBetween("127.0.6.156", "127.0.6.157");
    // Each reply from its own module (its own MAC address).
    const struct {
        const char* tag;
        const char* model;
        bool listed;
    } replies[] = {
        {"DALVE7", "GANTU LC", true}, {"DALVE5", "GANTU 2", true}, {"DALVX5", "GANTU 3", false},
        {"DALVE", "GANTU 4", true},   {"DALVE5", "XGANTU", false},
    };
    std::vector<Datagram> script;
    int expected = 0;
    for (std::size_t i = 0; i < std::size(replies); ++i) {
        PeerIdentity identity;
        identity.family = replies[i].model;
        identity.mac[5] = static_cast<std::uint8_t>(0x40 + i);
        Datagram d = validReply(identity);
        std::fill(d.begin() + 8, d.begin() + 8 + 16, std::uint8_t{0});
        std::copy(replies[i].tag, replies[i].tag + std::strlen(replies[i].tag), d.begin() + 8);
        resealReply(d);
        script.push_back(d);
        expected += replies[i].listed ? 1 : 0;
    }
    ScriptedResponder responder("127.0.6.157", script);
    CDevSearchRecords list;
    ASSERT_EQ(GantuShortDalve(list, CGantuRWConfigDlgSearch::kFilter, 0, nullptr), expected);
    std::vector<std::wstring> types;
    for (POSITION p = list.GetHeadPosition(); p;) types.push_back(GantuSearchText(list.GetNext(p).m_strType));
    EXPECT_EQ(types, (std::vector<std::wstring>{L"GANTU LC-T600", L"GANTU 2-T600", L"GANTU 4-T600"}));
}

TEST_F(GantuLanSearchTest, MalformedXPortRepliesAreIgnored) {
    SearchBetween("127.0.6.158", "127.0.6.159");
    auto pump = Pump("127.0.6.159", "none", "noise");
    CGantuRWConfigDlgSearch search(&GantuShortXPort, &GantuShortDalve);
    CDevSearchRecords merged;
    ASSERT_EQ(search.Run(merged), 1);
    EXPECT_EQ(search.GetDalveCount(), 1);
    EXPECT_EQ(GantuSearchText(merged.GetHead().m_strDevice), L"Vaku;GANTU");
}

// Searches of the test's own: one answers at once, the other only stops
// when it is told to.
std::atomic<bool> g_gantuSlowSawCancel{false};

int GantuQuickSearch(CDevSearchRecords& list, LPCTSTR, int, const std::atomic<bool>*) {
    CDevSearch record;
    record.m_nFound = 1;
    record.m_strAddress = L"127.0.6.170";
    record.SetDeviceText(L"Vaku;GANTU");
    list.AddTail(record);
    return 1;
}

int GantuSlowSearch(CDevSearchRecords& list, LPCTSTR, int, const std::atomic<bool>* cancel) {
    while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_gantuSlowSawCancel.store(true);
    CDevSearch record;
    record.m_nFound = 1;
    record.m_strAddress = L"127.0.6.171";
    record.m_strName = L"GANTU-GQ40";
    list.AddTail(record);
    return 1;
}

TEST_F(GantuLanSearchTest, AWaitThatRunsOutCutsTheSearchesShortAndJoinsThem) {
    g_gantuSlowSawCancel.store(false);
    CGantuRWConfigDlgSearch search(&GantuQuickSearch, &GantuSlowSearch, 100);
    CDevSearchRecords merged;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(search.Run(merged), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(search.TimedOut());
    EXPECT_TRUE(g_gantuSlowSawCancel.load());
    // Nothing runs on once Run has answered, so the lists were whole.
    EXPECT_TRUE(kvo::base::runningNamedThreads().empty());
    EXPECT_EQ(search.GetXPortCount(), 1);
    EXPECT_EQ(search.GetDalveCount(), 1);
    EXPECT_EQ(GantuSearchText(merged.GetHead().m_strAddress), L"127.0.6.170");
    EXPECT_EQ(GantuSearchText(merged.GetTail().m_strDevice), L"Vaku;B2;GANTU-GQ40");
}

}  // namespace
