// AutoDetect in the "Pump Setup" dialog: both searches run on the dialog's
// workers (searches of the test's own here, so the rows are known), nothing
// found is told, otherwise the XPort rows come before the DALVE rows in the
// search list with their notes and the OEM partner's names, and the pick
// sets the interface and address.
#include <commctrl.h>

#include "gantu_setup_fixture.h"

namespace gantu_setup_test {
namespace {

// Stands in for a search that finds nothing: it empties the list it is given and answers 0. The
// tests hand a pair of these searches to the dialog with SetSearches, so what AutoDetect shows
// depends on fixed records and on no network.
int GantuNoneFound(CDevSearchRecords& list, LPCTSTR, int, const std::atomic<bool>*) {
    list.RemoveAll();
    return 0;
}

// The vendor and the name come as one text parted by a semicolon. The test expects the part after
// it, "GANTLX2", in the name column of the own edition.
int GantuOneXPort(CDevSearchRecords& list, LPCTSTR, int, const std::atomic<bool>*) {
    CDevSearch record;
    record.m_nFound = 1;
    record.m_strAddress = L"127.0.6.172";
    record.SetDeviceText(L"Vaku;GANTLX2");
    record.m_strSerial = L"S1";
    record.m_strMac = L"00:20:4A:00:00:01";
    record.m_nProbeResult = DEVSEARCH_ONLINE;
    list.AddTail(record);
    return 1;
}

// Here name and type are set directly. The probe result differs from the XPort record's, so the
// last column tells the two rows apart.
int GantuOneDalve(CDevSearchRecords& list, LPCTSTR, int, const std::atomic<bool>*) {
    CDevSearch record;
    record.m_nFound = 1;
    record.m_strAddress = L"127.0.6.173";
    record.m_strName = L"GANTU-GQ40";
    record.m_strType = L"GANTU LC PUMP-GQ40";
    record.m_strSerial = L"S2";
    record.m_strMac = L"02:00:5E:10:00:02";
    record.m_nProbeResult = DEVSEARCH_UNREACHABLE;
    list.AddTail(record);
    return 1;
}

// Reads the six cells in the order number, address, name, serial, MAC, note. It must run while the
// list window exists; the cells are copied, so they can be checked after the dialog has closed.
std::vector<std::wstring> GantuSearchListRow(HWND table, int row) {
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(table));
    std::vector<std::wstring> cells;
    for (int column = 0; column < 6; ++column) cells.push_back(list->GetItemText(row, column).GetString());
    return cells;
}

TEST_F(GantuSetupDialogTest, AutoDetectWithNothingFoundTellsItAndKeepsTheAddress) {
    std::wstring address;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        GantuSetupClick(dialog, IDC_GANTU_RW_AUTODETECT);
        // Read before Cancel, since the control is gone once DoModal returns.
        address = GantuSetupItem(dialog, IDC_GANTU_RW_IP_ADDRESS);
        GantuSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup([](CGantuRWConfigDlg& d) { d.SetSearches(&GantuNoneFound, &GantuNoneFound, 1000); }),
              IDCANCEL);
    EXPECT_TRUE(script.finished());
    // This is the address SetUp stored, so the failed search changed nothing.
    EXPECT_EQ(address, L"127.0.6.179");
    const auto boxes = kvo::user::messageBoxLog();
    // Two empty searches give one message between them, not one each.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
    EXPECT_EQ(boxes[0].caption, L"Search Result");
}

TEST_F(GantuSetupDialogTest, AutoDetectListsBothSearchesAndTakesThePick) {
    struct Case {
        const char* what;
        const wchar_t* vendor;
        std::wstring xportName;
    };
    // Only the XPort name depends on the vendor. The partner's vendor text is in capitals here,
    // yet the expected name has the partner's own spelling.
    const Case cases[] = {
        {"own edition", L"Vaku", L"GANTLX2"},
        {"partner's edition", L"LUMETRIX", L"Lumetrix LC-1TLX2"},
    };
    for (const Case& c : cases) {
        m_Module.Device()->SetText(GANTU_OEM_VENDOR_TEXT, c.vendor);
        std::vector<std::wstring> first, second;
        int rows = 0;
        std::wstring caption, address;
        drive::Script script;
        // This handler is still inside its AutoDetect click while the next one serves the nested
        // list, so the address it reads afterwards is the picked one.
        script.dialog([&](HWND dialog) {
                  GantuSetupClick(dialog, IDC_GANTU_RW_AUTODETECT);
                  address = GantuSetupItem(dialog, IDC_GANTU_RW_IP_ADDRESS);
                  GantuSetupClick(dialog, IDOK);
              })
            .dialog([&](HWND list) {
                caption = drive::text(list);
                HWND table = ::GetDlgItem(list, IDC_GANTU_SEARCH_TABLE);
                ASSERT_NE(table, nullptr);
                rows = static_cast<int>(::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
                // Cells are read only when both rows are there; a wrong count is reported after
                // the run by the check on rows.
                if (rows == 2) {
                    first = GantuSearchListRow(table, 0);
                    second = GantuSearchListRow(table, 1);
                }
                // Rows count from 0, so this picks the DALVE row, 127.0.6.173. Taking the first
                // row by mistake would give 127.0.6.172.
                EXPECT_TRUE(drive::choose(table, 1));
                GantuSetupClick(list, IDOK);
            });
        EXPECT_EQ(RunSetup([](CGantuRWConfigDlg& d) { d.SetSearches(&GantuOneXPort, &GantuOneDalve, 1000); }), IDOK)
            << c.what;
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(caption, L"Search Result") << c.what;
        ASSERT_EQ(rows, 2) << c.what;
        EXPECT_EQ(first, (std::vector<std::wstring>{L"1", L"127.0.6.172", c.xportName, L"S1", L"00:20:4A:00:00:01",
                                                    L"Online"}))
            << c.what;
        EXPECT_EQ(second, (std::vector<std::wstring>{L"2", L"127.0.6.173", L"GANTU-GQ40", L"S2",
                                                     L"02:00:5E:10:00:02", L"Unreachable"}))
            << c.what;
        EXPECT_EQ(address, L"127.0.6.173") << c.what;
        EXPECT_EQ(RW().m_nInterface, CGantuRWConfig::INTERFACE_LAN) << c.what;
        // A find result of 0 means that the text begins with the address; what follows it is not
        // checked.
        EXPECT_EQ(std::wstring(RW().m_TCPPipeConfig.GetAddressText().GetString()).find(L"127.0.6.173"), 0u)
            << c.what;
        RW().m_TCPPipeConfig.SetAddress(127, 0, 6, 179, CGantuRWConfig::kTcpPort);
    }
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

}  // namespace
}  // namespace gantu_setup_test
