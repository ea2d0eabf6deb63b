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
#include "kvo/win/settings.h"
#include "sockets_started.h"
#include "ulvo_setup_fixture.h"

namespace ulvo_setup_test {
namespace {

using kvo::devsearchtest::OpenPort;
using kvo::sim::XPortIdentity;
using kvo::sim::XPortResponder;

// Short waits: replies on loopback arrive within milliseconds.
constexpr XPortSearchTimes kUlvoLoopbackSearch{20, 500, 10, 300};

XPortIdentity UlvoSearchIdentity() {
    XPortIdentity identity;
    identity.mac = {0x00, 0x20, 0x4A, 0x0B, 0xC0, 0xDE};
    identity.serial = "U0815";
    identity.deviceText = kvo::sim::xportDeviceText("Ulvo UV-1");
    return identity;
}

std::vector<std::wstring> UlvoSearchRow(HWND table, int row) {
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(table));
    std::vector<std::wstring> cells;
    for (int column = 0; column < 6; ++column) cells.push_back(list->GetItemText(row, column).GetString());
    return cells;
}

class UlvoSetupSearchTest : public UlvoSetupDialogTest {
protected:
    void SetUp() override {
        UlvoSetupDialogTest::SetUp();
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string("127.0.4.60"));
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        UlvoSetupDialogTest::TearDown();
    }

    // The setup dialog searching towards `target` only.
    INT_PTR RunSearchingSetup(const wchar_t* target) {
        return RunSetup([target](CUlvoRWConfigDlg& dialog) {
            dialog.SetSearchTimes(kUlvoLoopbackSearch);
            dialog.SetSearchBroadcast(target);
        });
    }

    kvo::test::SocketsStarted m_Sockets;
};

TEST_F(UlvoSetupSearchTest, ListsTheInstrumentWithItsStateAndTakesThePick) {
    struct Case {
        const char* what;
        const char* address;
        const wchar_t* wide;
        BYTE host;           // the address's last number
        bool simulator;      // the Ulvo simulator listens on 10001
        bool configPort;     // only the XPort's configuration port listens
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

        std::vector<std::wstring> headings, row;
        int rows = 0, preselected = -2;
        std::wstring caption, address, result;
        drive::Script script;
        script.dialog([&](HWND dialog) {
                  UlvoSetupClick(dialog, IDC_ULVO_RW_AUTODETECT);
                  address = UlvoSetupItem(dialog, IDC_ULVO_RW_IP_ADDRESS);
                  result = UlvoSetupItem(dialog, IDC_ULVO_RW_TEST_RESULT);
                  UlvoSetupClick(dialog, IDCANCEL);
              })
            .dialog([&](HWND list) {
                caption = drive::text(list);
                HWND table = ::GetDlgItem(list, IDC_ULVO_SEARCH_TABLE);
                ASSERT_NE(table, nullptr);
                for (int column = 0; column < 6; ++column) {
                    wchar_t heading[64] = {};
                    LVCOLUMNW info{};
                    info.mask = LVCF_TEXT;
                    info.pszText = heading;
                    info.cchTextMax = 64;
                    ::SendMessageW(table, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
                    headings.push_back(heading);
                }
                rows = static_cast<int>(::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
                if (rows > 0) row = UlvoSearchRow(table, 0);
                preselected = drive::selection(table);
                EXPECT_TRUE(drive::choose(table, 0));
                UlvoSetupClick(list, IDOK);
            });
        EXPECT_EQ(RunSearchingSetup(c.wide), IDCANCEL) << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(caption, L"Search Result") << c.what;
        EXPECT_EQ(headings, (std::vector<std::wstring>{L"Index", L"Interface", L"Name", L"Serial number",
                                                       L"MAC address", L"Note"}))
            << c.what;
        ASSERT_EQ(rows, 1) << c.what;
        EXPECT_EQ(row, (std::vector<std::wstring>{L"1", c.wide, L"Ulvo UV-1", L"U0815", L"00:20:4A:0B:C0:DE", c.note}))
            << c.what;
        EXPECT_EQ(preselected, c.configuredHere ? 0 : -1) << c.what;
        EXPECT_EQ(address, c.wide) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << c.what;
        if (sim) sim->stop();
    }
}

TEST_F(UlvoSetupSearchTest, NothingFoundIsToldAndTheAddressStays) {
    m_Module.UseSimulator(127, 0, 4, 69, CUlvoRWConfig::kTcpPort);
    m_Module.Device()->ClosePipe();
    std::wstring address;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        UlvoSetupClick(dialog, IDC_ULVO_RW_AUTODETECT);
        address = UlvoSetupItem(dialog, IDC_ULVO_RW_IP_ADDRESS);
        UlvoSetupClick(dialog, IDCANCEL);
    });
    // Nobody answers at 127.0.4.64.
    EXPECT_EQ(RunSearchingSetup(L"127.0.4.64"), IDCANCEL);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(address, L"127.0.4.69");
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
    EXPECT_EQ(boxes[0].caption, L"Search Result");
}

}  // namespace
}  // namespace ulvo_setup_test
