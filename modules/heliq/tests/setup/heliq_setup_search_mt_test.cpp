// The setup dialog's LAN search over loopback sockets: the Heliq simulator's
// Ethernet module answers the XPort queries on its own thread, with
// malformed replies around the true ones, and its thermostat (or a bare
// listener, or nobody) stands on the data port. The search list shows the
// thermostat once with its probe state; only the address is taken, and an
// online thermostat is tested at once (over the tests' scripted pipe).
// Addresses 127.0.8.224-239 belong to these tests.
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_search_peers.h"
#include "heliq_setup_fixture.h"
#include "kvo/sim/discovery.h"
#include "kvo/sim/heliq_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "setup_search_fixture.h"

namespace heliq_setup_test {
namespace {

using kvo::devsearchtest::OpenPort;

class HeliqSetupSearchTest : public kvo::test::SetupSearchFixture<HeliqSetupDialogTest, CHeliqRWConfigDlg> {
protected:
    HeliqSetupSearchTest() : SetupSearchFixture("127.0.8.224") {}
};

// The controls a search reads.
constexpr kvo::test::SetupSearchControls kHeliqSearch{IDC_HELIQ_RW_INTERFACE, IDC_HELIQ_RW_AUTODETECT,
                                                      IDC_HELIQ_RW_IP_ADDRESS, IDC_HELIQ_RW_TEST_RESULT,
                                                      IDC_HELIQ_SEARCH_TABLE};

// The Heliq simulator whose Ethernet module answers the search at `address`
// with malformed replies beside the true ones; its thermostat listens on the
// data port only when `listening`.
std::unique_ptr<kvo::sim::TcpEndpoint> HeliqSimulatorAt(const std::string& address, bool listening,
                                                        std::unique_ptr<kvo::sim::HeliqModel>* unheard) {
    kvo::sim::heliq::Options options;
    options.discoveryAddress = address;
    options.discoveryName = "HELIQ 300";
    options.discoveryFault = "noise";
    auto model = std::make_unique<kvo::sim::HeliqModel>(options);
    if (!listening) {
        *unheard = std::move(model);
        return nullptr;
    }
    return std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, CHeliqRWConfigDlg::kInstrumentPort);
}

TEST_F(HeliqSetupSearchTest, ListsTheThermostatOnceWithItsStateAndTakesOnlyTheAddress) {
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        BYTE host;            // the address's last number
        bool simulator;       // the thermostat listens on 10001
        bool configPort;      // only the XPort's configuration port listens
        bool configuredHere;  // the configuration holds this address already
        std::wstring note;
        std::wstring result;
    };
    const Case cases[] = {
        {"online", "127.0.8.225", L"127.0.8.225", 225, true, false, false, L"Online",
         L"HELIQ 300-QX7, fw: 3.15, sn: HQ4711"},
        {"used", "127.0.8.226", L"127.0.8.226", 226, false, true, true, L"Used",
         L"Press Test to check if unit is connected"},
        {"unreachable", "127.0.8.227", L"127.0.8.227", 227, false, false, false, L"Unreachable",
         L"Press Test to check if unit is connected"},
    };
    Answering();
    for (const Case& c : cases) {
        std::unique_ptr<kvo::sim::HeliqModel> unheard;
        std::unique_ptr<kvo::sim::TcpEndpoint> sim = HeliqSimulatorAt(c.address, c.simulator, &unheard);
        std::unique_ptr<OpenPort> configPort;
        if (c.configPort) configPort = std::make_unique<OpenPort>(c.address, kvo::sim::XPortResponder::kConfigPort);
        // The interface the user chose stays: the serial line here.
        RW().m_nInterface = CHeliqRWConfig::INTERFACE_SERIAL;
        RW().m_TCPPipeConfig.SetAddress(127, 0, 8, c.configuredHere ? c.host : 239, CHeliqRWConfig::kTcpPort);
        m_Module.Peer().seen.clear();
        kvo::user::clearMessageBoxLog();

        kvo::test::SetupSearchSeen seen;
        drive::Script script;
        // The search is a LAN matter: the user goes there first.
        kvo::test::PickFirstFound(script, kHeliqSearch, seen, true);
        EXPECT_EQ(RunSearchingSetup(c.wide), IDCANCEL) << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Search Result") << c.what;
        // The malformed replies add no row.
        ASSERT_EQ(seen.rows, 1) << c.what;
        const std::vector<std::wstring> wanted{L"1", c.wide, L"HELIQ 300", L"HEL00001", L"00:50:C2:48:45:4C", c.note};
        EXPECT_EQ(seen.firstRow, wanted) << c.what;
        EXPECT_EQ(seen.preselected, c.configuredHere ? 0 : -1) << c.what;
        EXPECT_EQ(seen.address, c.wide) << c.what;
        EXPECT_EQ(seen.interfaceShown, L"Ethernet (LAN)") << c.what;
        EXPECT_EQ(seen.result, c.result) << c.what;
        // Only an online thermostat is identified.
        EXPECT_EQ(m_Module.Codes(),
                  c.simulator ? std::vector<unsigned short>{HELIQ_CMD_IDENTIFICATION} : std::vector<unsigned short>{})
            << c.what;
        EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << c.what;
        if (sim) sim->stop();
    }
}

TEST_F(HeliqSetupSearchTest, NothingFoundIsToldAndTheAddressStays) {
    // Nobody answers at 127.0.8.228.
    ExpectNothingFound(kHeliqSearch, L"127.0.8.228", L"127.0.8.250");
    EXPECT_TRUE(m_Module.Peer().seen.empty());
}

}  // namespace
}  // namespace heliq_setup_test
