// The setup dialog's LAN search over loopback sockets: the simulator's XPort
// answers the queries on its own thread, the Ulvo simulator (TCP, its own
// thread) or a bare listener stands behind it. The search list shows the
// instrument with its probe state; the pick goes into the address field and
// an online instrument is identified over the connection just picked.
// Addresses 127.0.4.60-69 belong to these tests.
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_search_peers.h"
#include "kvo/sim/discovery.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/sim/ulvo_model.h"
#include "setup_search_fixture.h"
#include "ulvo_setup_fixture.h"

namespace ulvo_setup_test {
namespace {

using kvo::devsearchtest::OpenPort;
using kvo::sim::XPortIdentity;
using kvo::sim::XPortResponder;

XPortIdentity UlvoSearchIdentity() {
    XPortIdentity identity;
    identity.mac = {0x00, 0x20, 0x4A, 0x0B, 0xC0, 0xDE};
    identity.serial = "U0815";
    identity.deviceText = kvo::sim::xportDeviceText("Ulvo UV-1");
    return identity;
}

class UlvoSetupSearchTest : public kvo::test::SetupSearchFixture<UlvoSetupDialogTest, CUlvoRWConfigDlg> {
protected:
    UlvoSetupSearchTest() : SetupSearchFixture("127.0.4.60") {}
};

// The controls a search reads.
constexpr kvo::test::SetupSearchControls kUlvoSearch{IDC_ULVO_RW_INTERFACE, IDC_ULVO_RW_AUTODETECT,
                                                     IDC_ULVO_RW_IP_ADDRESS, IDC_ULVO_RW_TEST_RESULT,
                                                     IDC_ULVO_SEARCH_TABLE};

TEST_F(UlvoSetupSearchTest, ListsTheInstrumentWithItsStateAndTakesThePick) {
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        BYTE host;            // the address's last number
        bool simulator;       // the Ulvo simulator listens on 10001
        bool configPort;      // only the XPort's configuration port listens
        bool configuredHere;  // the configuration holds this address already
        std::wstring note;
        std::wstring result;
    };
    const Case cases[] = {
        {"online", "127.0.4.61", L"127.0.4.61", 61, true, false, false, L"Online",
         L"Ulvo UV-VIS-U200, fw: 1.17, sn: SIM00001"},
        {"used", "127.0.4.62", L"127.0.4.62", 62, false, true, true, L"Used",
         L"Press Test to check if unit is connected"},
        {"unreachable", "127.0.4.63", L"127.0.4.63", 63, false, false, false, L"Unreachable",
         L"Press Test to check if unit is connected"},
    };
    for (const Case& c : cases) {
        XPortResponder xport(c.address, XPortResponder::kConfigPort, UlvoSearchIdentity());
        std::unique_ptr<kvo::sim::TcpEndpoint> sim;
        if (c.simulator)
            sim = std::make_unique<kvo::sim::TcpEndpoint>(
                std::make_unique<kvo::sim::UlvoModel>(kvo::sim::ulvo::Options{}), c.address,
                CUlvoRWConfigDlg::kInstrumentPort);
        std::unique_ptr<OpenPort> configPort;
        if (c.configPort) configPort = std::make_unique<OpenPort>(c.address, XPortResponder::kConfigPort);
        // Over sockets from here on; the address the dialog starts from.
        m_Module.UseSimulator(127, 0, 4, c.configuredHere ? c.host : 69, CUlvoRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();

        kvo::test::SetupSearchSeen seen;
        drive::Script script;
        kvo::test::PickFirstFound(script, kUlvoSearch, seen);
        EXPECT_EQ(RunSearchingSetup(c.wide), IDCANCEL) << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Search Result") << c.what;
        EXPECT_EQ(seen.headings, (std::vector<std::wstring>{L"Index", L"Interface", L"Name", L"Serial number",
                                                            L"MAC address", L"Note"}))
            << c.what;
        ASSERT_EQ(seen.rows, 1) << c.what;
        EXPECT_EQ(seen.firstRow,
                  (std::vector<std::wstring>{L"1", c.wide, L"Ulvo UV-1", L"U0815", L"00:20:4A:0B:C0:DE", c.note}))
            << c.what;
        EXPECT_EQ(seen.preselected, c.configuredHere ? 0 : -1) << c.what;
        EXPECT_EQ(seen.address, c.wide) << c.what;
        EXPECT_EQ(seen.result, c.result) << c.what;
        EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << c.what;
        if (sim) sim->stop();
    }
}

TEST_F(UlvoSetupSearchTest, NothingFoundIsToldAndTheAddressStays) {
    m_Module.UseSimulator(127, 0, 4, 69, CUlvoRWConfig::kTcpPort);
    m_Module.Device()->ClosePipe();
    // Nobody answers at 127.0.4.64.
    ExpectNothingFound(kUlvoSearch, L"127.0.4.64", L"127.0.4.69");
}

}  // namespace
}  // namespace ulvo_setup_test
