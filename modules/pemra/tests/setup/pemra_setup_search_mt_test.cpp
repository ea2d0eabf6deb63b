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
#include "kvo/win/settings.h"
#include "sockets_started.h"
#include "pemra_setup_fixture.h"

namespace pemra_setup_test {
namespace {

using kvo::devsearchtest::OpenPort;
using kvo::sim::XPortIdentity;
using kvo::sim::XPortResponder;

// Short waits: replies on loopback arrive within milliseconds.
constexpr XPortSearchTimes kPemraLoopbackSearch{20, 500, 10, 300};

XPortIdentity PemraSearchIdentity(const char* name) {
    XPortIdentity identity;
    identity.mac = {0x00, 0x20, 0x4A, 0x0C, 0xF0, 0x0D};
    identity.serial = "P0042";
    identity.deviceText = kvo::sim::xportDeviceText(name);
    return identity;
}

class PemraSetupSearchTest : public PemraSetupDialogTest {
protected:
    void SetUp() override {
        PemraSetupDialogTest::SetUp();
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string("127.0.5.179"));
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        PemraSetupDialogTest::TearDown();
    }

    // The setup dialog searching towards `target` only.
    INT_PTR RunSearchingSetup(const wchar_t* target) {
        return RunSetup([target](CPemraRWConfigDlg& dialog) {
            dialog.SetSearchTimes(kPemraLoopbackSearch);
            dialog.SetSearchBroadcast(target);
        });
    }

    kvo::test::SocketsStarted m_Sockets;
};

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
        {"online", "127.0.5.171", L"127.0.5.171", 171, true, false, L"Online",
         L"Pemra96-QX8, fw: 1.15, sn: SN-4711"},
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

        std::vector<std::wstring> row;
        int rows = 0, preselected = -2;
        std::wstring caption, address, result;
        drive::Script script;
        script.dialog([&](HWND dialog) {
                  PemraSetupClick(dialog, IDC_PEMRA_RW_AUTODETECT);
                  address = PemraSetupItem(dialog, IDC_PEMRA_RW_IP_ADDRESS);
                  result = PemraSetupItem(dialog, IDC_PEMRA_RW_TEST_RESULT);
                  PemraSetupClick(dialog, IDCANCEL);
              })
            .dialog([&](HWND list) {
                caption = drive::text(list);
                HWND table = ::GetDlgItem(list, IDC_PEMRA_SEARCH_TABLE);
                ASSERT_NE(table, nullptr);
                rows = static_cast<int>(::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
                CListCtrl* view = static_cast<CListCtrl*>(CWnd::FromHandle(table));
                for (int column = 0; rows > 0 && column < 6; ++column)
                    row.push_back(view->GetItemText(0, column).GetString());
                preselected = drive::selection(table);
                EXPECT_TRUE(drive::choose(table, 0));
                PemraSetupClick(list, IDOK);
            });
        EXPECT_EQ(RunSearchingSetup(c.wide), IDCANCEL) << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(caption, L"Search Result") << c.what;
        ASSERT_EQ(rows, 1) << c.what;
        EXPECT_EQ(row, (std::vector<std::wstring>{L"1", c.wide, L"Pemra96", L"P0042", L"00:20:4A:0C:F0:0D", c.note}))
            << c.what;
        EXPECT_EQ(preselected, c.configuredHere ? 0 : -1) << c.what;
        EXPECT_EQ(address, c.wide) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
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
        kvo::user::clearMessageBoxLog();
        std::wstring address;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            PemraSetupClick(dialog, IDC_PEMRA_RW_AUTODETECT);
            address = PemraSetupItem(dialog, IDC_PEMRA_RW_IP_ADDRESS);
            PemraSetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSearchingSetup(L"127.0.5.173"), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(address, L"127.0.5.170");
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
        EXPECT_EQ(boxes[0].caption, L"Search Result");
    }
}

}  // namespace
}  // namespace pemra_setup_test
