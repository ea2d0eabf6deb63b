// The Heliq setup dialog against the scripted thermostat: which controls
// apply to the interface, the connection test, the owner's text read and
// written, demo mode, OK keeping the edit while Cancel restores, and an
// address that is none keeping the dialog open. Also the search list's rows
// as this module builds them.
#include <algorithm>
#include <vector>

#include "heliq_setup_fixture.h"

namespace heliq_setup_test {
namespace {

using Fault = sync_frame_ref::ScriptedPeer::Fault;

// Each test prepares the configuration and the peer's answers, registers the steps to take in the
// dialog, and then calls RunSetup, which returns when those steps have closed it. Only afterwards
// are the configuration, the requests the peer saw and the logged message boxes compared. The
// steps must be registered before RunSetup, and tests with several cases reset the faults,
// requests or boxes they count between runs. The last test leaves the setup dialog aside and runs
// the search list on its own.
TEST_F(HeliqSetupDialogTest, ShowsTheConfigurationAndTheChosenInterfaceItsControls) {
    RW().m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CHeliqRWConfig::kTcpPort);
    RW().m_bKeepRunning = 1;
    RW().m_Heliq_ThermostatConfig[0].m_strName = L"Column oven";
    // No serial port exists in the tests (no KVO_COM<n> setting).
    for (bool demo : {false, true}) {
        // Set before the dialog is made. The first pass ends with Cancel, so the second starts
        // from the same configuration.
        m_Module.SetDemo(demo);
        drive::Script script;
        script.dialog([&](HWND dialog) {
            EXPECT_EQ(drive::text(dialog), L"Thermostat Setup");
            EXPECT_EQ(SetupItem(dialog, IDC_HELIQ_RW_IP_ADDRESS), L"10.1.2.3");
            EXPECT_EQ(SetupItem(dialog, IDC_HELIQ_RW_PORT), L"10001");
            EXPECT_EQ(SetupItem(dialog, IDC_HELIQ_RW_THERMOSTAT_NAME), L"Column oven");
            EXPECT_EQ(SetupItem(dialog, IDC_HELIQ_RW_TEST_RESULT), L"Press Test to check if unit is connected");
            EXPECT_EQ(drive::checkState(::GetDlgItem(dialog, IDC_HELIQ_RW_KEEP_RUNNING)),
                      static_cast<UINT>(BST_CHECKED));
            EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_HELIQ_RW_INTERFACE)), L"Ethernet (LAN)");
            kvo::test::ExpectInterfaceChoiceShowsItsControls(dialog, kHeliqConnection, demo);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(HeliqSetupDialogTest, TestIdentifiesOnlyAHeliqThatAnswers) {
    struct Case {
        const char* what;
        const char* name;
        Fault fault;
        std::wstring result;
    };
    const Case cases[] = {
        {"answering", "HELIQ 300", Fault::Answer, L"HELIQ 300-QX7, fw: 3.15, sn: HQ4711"},
        {"another instrument", "GANTU P-2", Fault::Answer, L"Device not found."},
        {"silent", "HELIQ 300", Fault::Silent, L"Device not found."},
        {"damaged reply", "HELIQ 300", Fault::BadCrc, L"Device not found."},
    };
    for (const Case& c : cases) {
        // Sets the name the peer identifies itself with. The other instrument answers correctly,
        // so its case shows that the name decides, not just a valid reply.
        Answering(c.name);
        Script().faults.clear();
        // Set after the clearing, which would otherwise remove it; the fault touches the
        // identification only.
        Script().faults[HELIQ_CMD_IDENTIFICATION] = c.fault;
        m_Module.Peer().seen.clear();
        // A copy by value, taken before the dialog runs, so the comparison afterwards covers the
        // whole configuration and not just chosen fields.
        const CHeliqRWConfig before = RW();
        std::wstring result;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, IDC_HELIQ_RW_TEST);
            // Read directly after the click, so the test must have put its result on show by the
            // time the click returns.
            result = SetupItem(dialog, IDC_HELIQ_RW_TEST_RESULT);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_EQ(result, c.result) << c.what;
        // Identification only: the texts are not asked for, and nothing read
        // goes into the configuration.
        EXPECT_EQ(m_Module.Codes(), std::vector<unsigned short>{HELIQ_CMD_IDENTIFICATION}) << c.what;
        EXPECT_TRUE(RW() == before) << c.what;
    }
    // Failed tests are told in the result line alone; none of the four cases brings up a box.
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(HeliqSetupDialogTest, OwnersTextIsReadAndWrittenOnlyWhenSet) {
    Answering();
    for (const kvo::test::OwnersTextCase& c : kvo::test::kOwnersTextCases) {
        // Requests, faults and boxes are forgotten for each case, because the checks below count
        // what a single run produced.
        m_Module.Peer().seen.clear();
        Script().faults.clear();
        // Refuses the write only. Identification and reading still work, so the editor opens with
        // the old text in this case too.
        if (c.writeRefused) Script().faults[HELIQ_CMD_WRITE_USPEC] = Fault::Refuse;
        kvo::user::clearMessageBoxLog();
        kvo::test::OwnersTextSeen seen;
        drive::Script script;
        kvo::test::EditOwnersText(script, kHeliqActions, L"Column oven, bench 12-B", c.editorButton, seen);
        RunSetup();
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Setup User's Specification") << c.what;
        EXPECT_EQ(seen.shown, L"Bench 4") << c.what;
        // The read asks for the owner's text only.
        const std::vector<unsigned short> codes = m_Module.Codes();
        // Stops here if fewer than two requests were sent, since the next check takes the first
        // two by position.
        ASSERT_GE(codes.size(), 2u) << c.what;
        EXPECT_EQ(std::vector<unsigned short>(codes.begin(), codes.begin() + 2),
                  (std::vector<unsigned short>{HELIQ_CMD_IDENTIFICATION, HELIQ_CMD_READ_USPEC}))
            << c.what;
        const std::vector<heliq_wire::Bytes> writes = m_Module.Sent(HELIQ_CMD_WRITE_USPEC);
        ASSERT_EQ(writes.size(), c.written ? 1u : 0u) << c.what;
        if (c.written) {
            EXPECT_EQ(writes[0], kvo::test::OwnersTextField("Column oven, bench 12-B")) << c.what;
        }
        kvo::test::ExpectCommunicationProblemTold(c.problemTold, c.what);
    }
}

TEST_F(HeliqSetupDialogTest, OwnersTextOfASilentThermostatIsACommunicationProblem) {
    // The identification comes before the text is read, so silence there ends the action before an
    // editor can open.
    Script().faults[HELIQ_CMD_IDENTIFICATION] = Fault::Silent;
    kvo::test::OwnersTextSeen seen;
    drive::Script script;
    // No text and no button are given, since no editor is expected to use them.
    kvo::test::EditOwnersText(script, kHeliqActions, nullptr, 0, seen);
    RunSetup();
    EXPECT_TRUE(script.finished()) << "no editor comes up";
    kvo::test::ExpectCommunicationProblemTold(true);
    EXPECT_TRUE(m_Module.Sent(HELIQ_CMD_WRITE_USPEC).empty());
}

TEST_F(HeliqSetupDialogTest, DemoModeShowsTheDemoThermostatAndSendsNothing) {
    // The peer is ready to answer, so the empty record of requests at the end means the dialog did
    // not ask, not that nobody was there.
    Answering();
    m_Module.SetDemo(true);
    kvo::test::ExpectDemoInstrument([this] { return RunSetup(); }, kHeliqActions);
    EXPECT_TRUE(m_Module.Peer().seen.empty());
}

TEST_F(HeliqSetupDialogTest, OkKeepsTheEditAndCancelRestores) {
    Answering();
    for (UINT button : {IDOK, IDCANCEL}) {
        // Both passes start from the same values, all different from what is typed, so a kept edit
        // and a restored one can be told apart in each field.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 8, 250, CHeliqRWConfig::kTcpPort);
        RW().m_bKeepRunning = 0;
        RW().m_Heliq_ThermostatConfig[0].m_strName = L"Heliq";
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // The address comes with a port of its own. Only the four numbers are taken; the
            // configuration's port stays kTcpPort, not 502.
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_HELIQ_RW_IP_ADDRESS), L"127.0.8.251:502"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_HELIQ_RW_THERMOSTAT_NAME), L"Left oven"));
            SetupClick(dialog, IDC_HELIQ_RW_KEEP_RUNNING);
            // A test reads the controls into the configuration first.
            SetupClick(dialog, IDC_HELIQ_RW_TEST);
            // By now the test has put the edit into the configuration, so Cancel has to bring the
            // old values back; merely not saving would leave the new ones.
            SetupClick(dialog, button);
        });
        EXPECT_EQ(RunSetup(), static_cast<INT_PTR>(button));
        EXPECT_TRUE(script.finished());
        const bool kept = button == IDOK;
        EXPECT_EQ(RW().m_TCPPipeConfig.GetAddress(), kept ? 0x7F0008FBu : 0x7F0008FAu) << button;
        EXPECT_EQ(RW().m_TCPPipeConfig.GetPort(), CHeliqRWConfig::kTcpPort) << "a typed port is dropped";
        EXPECT_EQ(RW().m_bKeepRunning, kept ? 1 : 0) << button;
        EXPECT_EQ(RW().m_Heliq_ThermostatConfig[0].m_strName, CString(kept ? L"Left oven" : L"Heliq")) << button;
    }
}

TEST_F(HeliqSetupDialogTest, AnAddressThatIsNoneIsToldAndKeepsTheDialogOpen) {
    std::wstring afterOk;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // 300 does not fit the 0 to 255 of an address part.
        ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_HELIQ_RW_IP_ADDRESS), L"127.0.8.300"));
        SetupClick(dialog, IDOK);
        // Still open: the address can be mended.
        afterOk = SetupItem(dialog, IDC_HELIQ_RW_IP_ADDRESS);
        // Test neither runs on the refused text nor on the old address.
        SetupClick(dialog, IDC_HELIQ_RW_TEST);
        // The mended address lets the second OK close the dialog, which shows that the refusal
        // left it usable.
        ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_HELIQ_RW_IP_ADDRESS), L"127.0.8.252"));
        SetupClick(dialog, IDOK);
    });
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(afterOk, L"127.0.8.300");
    // The Test click went out to nobody, neither to the typed text nor to the address configured
    // before.
    EXPECT_TRUE(m_Module.Peer().seen.empty());
    // The last byte 0xFC is 252, the mended address.
    EXPECT_EQ(RW().m_TCPPipeConfig.GetAddress(), 0x7F0008FCu);
    const auto boxes = kvo::user::messageBoxLog();
    // The final OK must add no third box, since its address is good.
    ASSERT_EQ(boxes.size(), 2u) << "one for OK, one for Test";
    for (const auto& box : boxes) EXPECT_NE(box.text.find(L"The IP address must be four numbers"), std::wstring::npos);
}

TEST_F(HeliqSetupDialogTest, SearchListNamesAfterTheFirstSeparatorAndByThePartner) {
    struct Row {
        const wchar_t* deviceText;
        int probe;
        const wchar_t* name;  // the station's vendor "Vaku"
        const wchar_t* partnerName;  // the station's vendor "lumetrix"
        const wchar_t* note;
    };
    // The name is what follows the first semicolon, so "Vaku;bench;HELIQ 2" keeps its second one;
    // a text without any is taken whole. Only the HELIQ-LX1 row reads differently under the
    // partner's vendor text.
    const Row table[] = {
        {L"Vaku;HELIQ 300", DEVSEARCH_ONLINE, L"HELIQ 300", L"HELIQ 300", L"Online"},
        {L"Vaku;bench;HELIQ 2", DEVSEARCH_USED, L"bench;HELIQ 2", L"bench;HELIQ 2", L"Used"},
        {L"HELIQ-LX1", DEVSEARCH_UNREACHABLE, L"HELIQ-LX1", L"Lumetrix CO-1-LX1", L"Unreachable"},
        {L"Vaku;HELIQ 9", DEVSEARCH_NOT_PROBED, L"HELIQ 9", L"HELIQ 9", L""},
    };
    CDevSearchRecords found;
    for (int i = 0; i < 4; ++i) {
        CDevSearch record;
        record.m_strAddress.Format(L"127.0.8.%d", 240 + i);
        record.SetDeviceText(table[i].deviceText);
        record.m_nProbeResult = table[i].probe;
        found.AddTail(record);
    }
    for (const wchar_t* vendor : {L"Vaku", L"lumetrix"}) {
        const bool partner = std::wstring(vendor) == L"lumetrix";
        // A row in the middle, no row, and 4, which is one past the last of the four rows and must
        // count as no selection.
        for (int preselect : {2, -1, 4}) {
            std::vector<std::vector<std::wstring>> rows;
            // Neither a row nor the -1 for no selection, so a script that never ran cannot pass
            // for either.
            int selected = -2;
            drive::Script script;
            script.dialog([&](HWND list) {
                // FromHandle may return a temporary object that MFC deletes later, so the pointer
                // is used only inside this step.
                auto* lv = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(list, IDC_HELIQ_SEARCH_TABLE)));
                for (int row = 0; row < lv->GetItemCount(); ++row) {
                    std::vector<std::wstring> cells;
                    for (int column = 0; column < 6; ++column)
                        cells.push_back(lv->GetItemText(row, column).GetString());
                    rows.push_back(cells);
                }
                // Read before the click on OK closes the list and its controls are gone.
                selected = drive::selection(::GetDlgItem(list, IDC_HELIQ_SEARCH_TABLE));
                SetupClick(list, IDOK);
            });
            // The list dialog takes its layout from this module's setup dialog, which is how the
            // Heliq table and its names get into it.
            CSearchListDlg dialog(CHeliqRWConfigDlg::kSearchListLayout);
            dialog.SetList(&found);
            dialog.SetVendorText(vendor);
            dialog.SetSelectedIndex(preselect);
            const bool listed = preselect >= 0 && preselect < 4;
            // "Select" without a selection answers -1.
            EXPECT_EQ(dialog.DoModal(), listed ? preselect : -1) << vendor << preselect;
            EXPECT_EQ(selected, listed ? preselect : -1) << vendor << preselect;
            // Stops before the loop below if a row is missing, since the rows are then taken by
            // index.
            ASSERT_EQ(rows.size(), 4u);
            for (int row = 0; row < 4; ++row) {
                // The first column counts from 1, while the preselected index and the dialog's
                // answer count from 0.
                EXPECT_EQ(rows[row][0], std::to_wstring(row + 1));
                EXPECT_EQ(rows[row][1], L"127.0.8." + std::to_wstring(240 + row));
                EXPECT_EQ(rows[row][2], partner ? table[row].partnerName : table[row].name) << vendor << row;
                EXPECT_EQ(rows[row][5], table[row].note) << row;
            }
        }
    }
}

}  // namespace
}  // namespace heliq_setup_test
