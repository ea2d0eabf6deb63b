// The setup dialog's LAN search over loopback sockets: the simulator's XPort
// answers the queries on its own thread, with a bare listener on the
// collector's port or none behind it. The search list shows the collector
// with its probe state and comes up on the configured one; the pick goes
// into the address field and an online collector is identified at once.
// Addresses 127.0.5.170-179 belong to these tests (170: nothing there).
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_search_peers.h"
#include "kvo/sim/discovery.h"
#include "pemra_setup_fixture.h"
#include "setup_search_fixture.h"

namespace pemra_setup_test {
namespace {

using kvo::devsearchtest::OpenPort;
using kvo::sim::XPortIdentity;
using kvo::sim::XPortResponder;

XPortIdentity PemraSearchIdentity(const char* name) {
    XPortIdentity identity;
    identity.mac = {0x00, 0x20, 0x4A, 0x0C, 0xF0, 0x0D};
    identity.serial = "P0042";
    identity.deviceText = kvo::sim::xportDeviceText(name);
    return identity;
}

class PemraSetupSearchTest : public kvo::test::SetupSearchFixture<PemraSetupDialogTest, CPemraRWConfigDlg> {
protected:
    PemraSetupSearchTest() : SetupSearchFixture("127.0.5.179") {}
};

// The controls a search reads.
constexpr kvo::test::SetupSearchControls kPemraSearch{IDC_PEMRA_RW_INTERFACE, IDC_PEMRA_RW_AUTODETECT,
                                                      IDC_PEMRA_RW_IP_ADDRESS, IDC_PEMRA_RW_TEST_RESULT,
                                                      IDC_PEMRA_SEARCH_TABLE};

TEST_F(PemraSetupSearchTest, ListsTheCollectorWithItsStateAndTakesThePick) {
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        BYTE host;
        bool listening;       // something accepts on the collector's port
        bool configuredHere;  // the configuration holds this address already
        std::wstring note;
        std::wstring result;  // the status line after the pick
    };
    const Case cases[] = {
        {"online", "127.0.5.171", L"127.0.5.171", 171, true, false, L"Online", L"Pemra96-QX8, fw: 1.15, sn: SN-4711"},
        {"unreachable", "127.0.5.172", L"127.0.5.172", 172, false, true, L"Unreachable",
         L"Press Test to check if unit is connected"},
    };
    Answering();
    for (const Case& c : cases) {
        XPortResponder xport(c.address, XPortResponder::kConfigPort, PemraSearchIdentity("Pemra96"));
        std::unique_ptr<OpenPort> collector;
        if (c.listening) collector = std::make_unique<OpenPort>(c.address, CPemraRWConfigDlg::kInstrumentPort);
        RW().m_TCPPipeConfig.SetAddress(127, 0, 5, c.configuredHere ? c.host : 170, CPemraRWConfig::kTcpPort);
        Peer().seen.clear();

        kvo::test::SetupSearchSeen seen;
        drive::Script script;
        kvo::test::PickFirstFound(script, kPemraSearch, seen);
        EXPECT_EQ(RunSearchingSetup(c.wide), IDCANCEL) << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Search Result") << c.what;
        ASSERT_EQ(seen.rows, 1) << c.what;
        EXPECT_EQ(seen.firstRow,
                  (std::vector<std::wstring>{L"1", c.wide, L"Pemra96", L"P0042", L"00:20:4A:0C:F0:0D", c.note}))
            << c.what;
        EXPECT_EQ(seen.preselected, c.configuredHere ? 0 : -1) << c.what;
        EXPECT_EQ(seen.address, c.wide) << c.what;
        EXPECT_EQ(seen.result, c.result) << c.what;
        EXPECT_EQ(!Peer().seen.empty(), c.listening) << c.what << ": only an online pick is identified";
        EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << c.what;
    }
}

// Another maker's name is no collector of this module, and no answer at all
// is nothing found: both are told, and the address stays.
TEST_F(PemraSetupSearchTest, NothingFoundIsToldAndTheAddressStays) {
    for (const char* answering : {"Ulvo UV-1", static_cast<const char*>(nullptr)}) {
        std::unique_ptr<XPortResponder> xport;
        if (answering)
            xport = std::make_unique<XPortResponder>("127.0.5.173", XPortResponder::kConfigPort,
                                                     PemraSearchIdentity(answering));
        ExpectNothingFound(kPemraSearch, L"127.0.5.173", L"127.0.5.170");
    }
}

}  // namespace
}  // namespace pemra_setup_test
