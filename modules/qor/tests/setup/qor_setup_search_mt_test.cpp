// The Qor setup dialog's LAN search against a scripted discovery responder:
// a Qor instrument found, listed, chosen and then identified over its data
// port (the simulator's model on 127.0.0.224:10001), and a search that finds
// nothing. The searches run from 127.0.0.225 and 127.0.0.227; nothing
// answers on 127.0.0.223 and 127.0.0.226.
#include <string>
#include <vector>

#include "kvo/sim/qor_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "qor_setup_search_fixture.h"

namespace qor_setup_test {
namespace {

// Drives AutoDetect from the click to the state after closing, once with an instrument to choose
// and once with nothing to find. The script's steps are queued before the dialog runs, in the
// order the windows open. The AutoDetect click in the first step returns after the next step has
// closed the result list or the message box, so the address and result are read behind it.
// SearchFrom has to come before the dialog runs, and both tests configure host 223, which neither
// search is aimed at, so a changed address shows.
constexpr BYTE kUnreachedHost = 223;

TEST_F(QorSetupSearchTest, ChoosingAFoundInstrumentFillsItsAddressAndTestsIt) {
    AFX_MANAGE_STATE(&m_State);
    SearchFrom("127.0.0.225", "127.0.0.224");
    kvo::devsearchtest::ScriptedResponder responder("127.0.0.224", {QorSetupReply()});
    kvo::sim::TcpEndpoint instrument(std::make_unique<kvo::sim::QorModel>(), "127.0.0.224",
                                     static_cast<std::uint16_t>(CQorRWConfig::kTcpPort));
    AddDevice(kUnreachedHost, CQorRWConfig::kTcpPort);

    std::vector<std::wstring> row;
    // -2 is neither a row nor the -1 a list control gives for no selection, so a step that never
    // ran cannot pass for either.
    int preselected = -2;
    std::wstring caption, address, result;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        SetupClick(dialog, IDC_QOR_RW_AUTODETECT);
        address = SetupItem(dialog, IDC_QOR_RW_IP_ADDRESS);
        result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
        SetupClick(dialog, IDOK);
    });
    script.dialog([&](HWND list) {
        caption = drive::text(list);
        HWND table = ::GetDlgItem(list, IDC_SEARCH_LIST_TABLE);
        preselected = drive::selection(table);
        CListCtrl* view = static_cast<CListCtrl*>(CWnd::FromHandle(table));
        for (int column = 0; column < 6 && view->GetItemCount() > 0; ++column)
            row.push_back(view->GetItemText(0, column).GetString());
        // Six cells and this heading make the seven entries asserted below; an empty list leaves
        // one entry, and the ASSERT then stops before row[1] is indexed.
        row.push_back(drive::columnHeading(table, 3));
        SetupClick(list, IDOK);
    });
    EXPECT_EQ(RunSearching(), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(caption, L"Search Result");
    EXPECT_EQ(preselected, 0) << "the configured address is not among them: the first row";
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[1], L"127.0.0.224");
    EXPECT_EQ(row[3], L"18-0042");
    EXPECT_EQ(row[5], L"Online");
    EXPECT_EQ(row[6], L"Serial number") << "the headings from the module's own strings";
    EXPECT_EQ(address, L"127.0.0.224");
    EXPECT_EQ(result, L"Qor18DAD800-SQX7, fw: 1.05, sn: 18-0042") << "it took a connection: tested at once";
    // In host byte order: 0x7F is 127 and the last byte 0xE0 is 224, so OK stored the chosen
    // address and not 223.
    EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), 0x7F0000E0u);
    EXPECT_EQ(std::wstring(Config().m_strTestSN.GetString()), L"18-0042");
    EXPECT_GE(responder.request().size(), 8u) << "the responder heard the search";
}

TEST_F(QorSetupSearchTest, ASearchThatFindsNothingSaysSoAndChangesNothing) {
    AFX_MANAGE_STATE(&m_State);
    SearchFrom("127.0.0.227", "127.0.0.226");
    AddDevice(kUnreachedHost, CQorRWConfig::kTcpPort);
    std::wstring address;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        SetupClick(dialog, IDC_QOR_RW_AUTODETECT);
        address = SetupItem(dialog, IDC_QOR_RW_IP_ADDRESS);
        SetupClick(dialog, IDCANCEL);
    });
    // Closes the message box that opens inside the AutoDetect click, so that the step above can go
    // on to read the address.
    script.answer(IDOK);
    EXPECT_EQ(RunSearching(), IDCANCEL);
    EXPECT_TRUE(script.finished());
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
    EXPECT_EQ(boxes[0].caption, L"Search Result");
    EXPECT_EQ(address, L"127.0.0.223");
}

}  // namespace
}  // namespace qor_setup_test
