// The Ulvo setup dialog against the scripted instrument: what it shows and
// which controls apply to the interface, the caption and detector name by
// the station's vendor text, the connection test, the owner's text read and
// written, demo mode, and OK keeping the edit while Cancel restores.
#include "ulvo_setup_fixture.h"

#include <algorithm>
#include <vector>

namespace ulvo_setup_test {
namespace {

using ulvo_wire::UlvoPeer;

TEST_F(UlvoSetupDialogTest, ShowsTheConfigurationAndTheChosenInterfaceItsControls) {
    RW().m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CUlvoRWConfig::kTcpPort);
    RW().m_bStopLamps = true;
    // No serial port exists in the tests (no KVO_COM<n> setting).
    for (bool demo : {false, true}) {
        // The configuration texts are expected the same with and without demo mode; only the
        // controls of the interface are checked according to it.
        m_Module.SetDemo(demo);
        drive::Script script;
        // The steps are registered before RunSetup, because the modal dialog does not return until
        // one of them closes it.
        script.dialog([&](HWND dialog) {
            EXPECT_EQ(SetupItem(dialog, IDC_ULVO_RW_IP_ADDRESS), L"10.1.2.3");
            EXPECT_EQ(SetupItem(dialog, IDC_ULVO_RW_PORT), L"10001");
            EXPECT_EQ(SetupItem(dialog, IDC_ULVO_RW_TEST_RESULT), L"Press Test to check if unit is connected");
            EXPECT_EQ(drive::checkState(::GetDlgItem(dialog, IDC_ULVO_RW_STOP_LAMPS)), static_cast<UINT>(BST_CHECKED));
            EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_ULVO_RW_INTERFACE)), L"Ethernet (LAN)");
            kvo::test::ExpectInterfaceChoiceShowsItsControls(dialog, kUlvoConnection, demo);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        // Confirms that the dialog came up and the steps ran; otherwise the expectations inside
        // them could be skipped unnoticed.
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(UlvoSetupDialogTest, CaptionAndDetectorNameFollowTheVendorText) {
    struct Case {
        const wchar_t* displayName;  // the station's text 10000; null: none
        const wchar_t* vendor;       // text 10001
        const wchar_t* caption;
        const wchar_t* detectorName;
    };
    // The order matters. A null display name leaves text 10000 alone, and the text is not taken
    // back between cases, so the cases without one come first.
    const Case cases[] = {
        {nullptr, L"", L"Ulvo Setup", L"Ulvo"},
        {nullptr, L"Vaku", L"Vaku Ulvo Setup", L"Ulvo"},
        {L"Photon 9", L"Acme", L"Acme Photon 9 Setup", L"Photon 9"},
        // The partner's edition keeps the template's caption and the name.
        {L"Photon 9", L"LUMETRIX", L"Detector Setup", L"Detector A"},
    };
    for (const Case& c : cases) {
        if (c.displayName) m_Module.Device()->SetText(10000, c.displayName);
        m_Module.Device()->SetText(10001, c.vendor);
        // Each case starts from the same stored name, so a result such as "Photon 9" comes from
        // this dialog and not from the previous case.
        RW().m_Ulvo_DetectorConfig[0].m_strName = L"Detector A";
        std::wstring caption, shownName;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            caption = drive::text(dialog);
            shownName = SetupItem(dialog, IDC_ULVO_RW_DETECTOR_NAME);
            SetupClick(dialog, IDOK);
        });
        EXPECT_EQ(RunSetup(), IDOK);
        // The caption joins vendor, display name and "Setup", with "Ulvo" when no display name is
        // set. An empty vendor leaves no space in front.
        EXPECT_EQ(caption, c.caption) << c.vendor;
        EXPECT_EQ(shownName, c.detectorName) << c.vendor;
        // OK stores the name that was shown, so the replaced name reaches the configuration
        // without any typing.
        EXPECT_EQ(RW().m_Ulvo_DetectorConfig[0].m_strName, CString(c.detectorName)) << c.vendor;
    }
}

TEST_F(UlvoSetupDialogTest, TestIdentifiesOnlyAnUlvoThatAnswers) {
    struct Case {
        const char* what;
        const char* name;
        bool silent;
        std::wstring result;
    };
    const Case cases[] = {
        {"answering", "Ulvo UV-VIS", false, L"Ulvo UV-VIS-U200, fw: 1.17, sn: SN4711"},
        {"another instrument", "Pemra FC", false, L"Device not found."},
        {"silent", "Ulvo UV-VIS", true, L"Device not found."},
    };
    for (const Case& c : cases) {
        Answering(c.name);
        // The peer outlives each dialog, so a fault or request left from the previous case would
        // spoil this one.
        Peer().faults.clear();
        if (c.silent) Peer().faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Silent;
        Peer().seen.clear();
        std::wstring result;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, IDC_ULVO_RW_TEST);
            // The result is read before Cancel, while the control still exists.
            result = SetupItem(dialog, IDC_ULVO_RW_TEST_RESULT);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_EQ(result, c.result) << c.what;
        // Identification only: the texts are not asked for.
        EXPECT_EQ(Peer().Codes(), std::vector<WORD>{ULVO_CMD_IDENTIFICATION}) << c.what;
    }
    // A failed test is told in the result field alone, without a message box.
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(UlvoSetupDialogTest, OwnersTextIsReadAndWrittenOnlyWhenSet) {
    Answering();
    for (const kvo::test::OwnersTextCase& c : kvo::test::kOwnersTextCases) {
        Peer().seen.clear();
        // Removes the refusal an earlier case may have set, so it does not carry over.
        Peer().faults.clear();
        if (c.writeRefused) Peer().faults[ULVO_CMD_WRITE_USPEC] = UlvoPeer::Fault::Refuse;
        // Each case judges by its own message boxes, so those of the case before must go.
        kvo::user::clearMessageBoxLog();
        kvo::test::OwnersTextSeen seen;
        drive::Script script;
        kvo::test::EditOwnersText(script, kUlvoActions, L"Column oven, bench 12-B east", c.editorButton, seen);
        RunSetup();
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Setup User's Specification") << c.what;
        EXPECT_EQ(seen.shown, L"Bench 4") << c.what;
        const auto write =
            std::find_if(Peer().seen.begin(), Peer().seen.end(),
                         [](const ulvo_wire::UlvoSeenRequest& r) { return r.code == ULVO_CMD_WRITE_USPEC; });
        // A refused write still counts as written here, because the request reached the instrument
        // before it was turned down.
        EXPECT_EQ(write != Peer().seen.end(), c.written) << c.what;
        // The payload can only be read when a write was found; an end iterator must not be
        // dereferenced.
        if (write != Peer().seen.end()) {
            EXPECT_EQ(write->payload, kvo::test::OwnersTextField("Column oven, bench 12-B east")) << c.what;
        }
        kvo::test::ExpectCommunicationProblemTold(c.problemTold, c.what);
    }
}

TEST_F(UlvoSetupDialogTest, OwnersTextOfASilentInstrumentIsACommunicationProblem) {
    // Only the identification is silenced, which is enough to keep the editor from opening. That
    // is why no text and no button are passed below.
    Peer().faults[ULVO_CMD_IDENTIFICATION] = UlvoPeer::Fault::Silent;
    kvo::test::OwnersTextSeen seen;
    drive::Script script;
    kvo::test::EditOwnersText(script, kUlvoActions, nullptr, 0, seen);
    RunSetup();
    EXPECT_TRUE(script.finished()) << "no editor comes up";
    kvo::test::ExpectCommunicationProblemTold(true);
}

TEST_F(UlvoSetupDialogTest, DemoModeShowsTheDemoInstrumentAndSendsNothing) {
    // The instrument is made ready to answer, so the empty request list shows that demo mode sends
    // nothing.
    Answering();
    m_Module.SetDemo(true);
    kvo::test::ExpectDemoInstrument([this] { return RunSetup(); }, kUlvoActions);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(UlvoSetupDialogTest, OkKeepsTheEditWithoutATestAndCancelRestores) {
    Answering();
    for (UINT button : {IDOK, IDCANCEL}) {
        // Both rounds start from the same configuration, because the OK round leaves its edits in
        // it.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 4, 50, CUlvoRWConfig::kTcpPort);
        RW().m_bStopLamps = false;
        RW().m_Ulvo_DetectorConfig[0].m_strName = L"Ulvo";
        Peer().seen.clear();
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_ULVO_RW_IP_ADDRESS), L"127.0.4.77:502"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_ULVO_RW_DETECTOR_NAME), L"Left bench"));
            SetupClick(dialog, IDC_ULVO_RW_STOP_LAMPS);
            // A test reads the controls into the configuration first.
            SetupClick(dialog, IDC_ULVO_RW_TEST);
            // The test has already put the edits into the configuration, so Cancel has to bring
            // the old values back and cannot just leave the controls unread.
            SetupClick(dialog, button);
        });
        EXPECT_EQ(RunSetup(), static_cast<INT_PTR>(button));
        EXPECT_TRUE(script.finished());
        const bool kept = button == IDOK;
        EXPECT_EQ(RW().m_TCPPipeConfig.GetAddress(), kept ? 0x7F00044Du : 0x7F000432u) << button;
        EXPECT_EQ(RW().m_TCPPipeConfig.GetPort(), CUlvoRWConfig::kTcpPort) << "a typed port is dropped";
        EXPECT_EQ(RW().m_bStopLamps, kept) << button;
        EXPECT_EQ(RW().m_Ulvo_DetectorConfig[0].m_strName, CString(kept ? L"Left bench" : L"Ulvo")) << button;
        // The one identification is the Test's: OK runs none.
        EXPECT_EQ(Peer().Codes(), std::vector<WORD>{ULVO_CMD_IDENTIFICATION}) << button;
    }
}

TEST_F(UlvoSetupDialogTest, SearchListNumbersTheRowsAndShowsStatesAndPartnerNames) {
    CDevSearchRecords found;
    for (int i = 0; i < 7; ++i) {
        CDevSearch record;
        record.m_strAddress.Format(L"127.0.4.%d", 80 + i);
        // The device text is the vendor and the name with a semicolon between them; the name
        // column shows only the second part. Record 4 has the special name whose display depends
        // on the vendor.
        record.SetDeviceText(i == 4 ? L"Vaku;Ulvo-ALXB" : L"Vaku;Ulvo UV-1");
        record.m_nProbeResult = i == 2 ? DEVSEARCH_USED : i == 5 ? DEVSEARCH_UNREACHABLE : DEVSEARCH_ONLINE;
        found.AddTail(record);
    }
    // The partner's name is given in lower case here and in capitals in the caption test, so the
    // match must ignore letter case.
    for (const wchar_t* vendor : {L"Vaku", L"lumetrix"}) {
        std::vector<std::vector<std::wstring>> rows;
        // Starts at a value that is no row, so a script that never ran cannot pass for a
        // selection.
        int selected = -2;
        drive::Script script;
        script.dialog([&](HWND list) {
            CListCtrl* table = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(list, IDC_ULVO_SEARCH_TABLE)));
            for (int row = 0; row < table->GetItemCount(); ++row) {
                std::vector<std::wstring> cells;
                for (int column : {0, 2, 5}) cells.push_back(table->GetItemText(row, column).GetString());
                rows.push_back(cells);
            }
            selected = drive::selection(::GetDlgItem(list, IDC_ULVO_SEARCH_TABLE));
            SetupClick(list, IDOK);
        });
        CSearchListDlg dialog(CUlvoRWConfigDlg::kSearchListLayout);
        // The records are handed over by address and must live until the dialog has closed.
        dialog.SetList(&found);
        dialog.SetVendorText(vendor);
        dialog.SetSelectedIndex(3);
        // After OK the dialog returns the index of the selected row, counted from 0, and not IDOK.
        EXPECT_EQ(dialog.DoModal(), 3);
        ASSERT_EQ(rows.size(), 7u);
        for (int row = 0; row < 7; ++row) EXPECT_EQ(rows[row][0], std::to_wstring(row + 1));
        // Columns read: number, name, note.
        EXPECT_EQ(rows[2][1], L"Ulvo UV-1");
        EXPECT_EQ(rows[0][2], L"Online");
        EXPECT_EQ(rows[2][2], L"Used");
        EXPECT_EQ(rows[5][2], L"Unreachable");
        // For the partner, the name of record 4 is rewritten from "Ulvo-ALXB" to "Lumetrix
        // UV-1ALXB"; for the other vendor it appears as sent.
        EXPECT_EQ(rows[4][1], std::wstring(vendor) == L"Vaku" ? L"Ulvo-ALXB" : L"Lumetrix UV-1ALXB") << vendor;
        EXPECT_EQ(selected, 3);
    }
}

}  // namespace
}  // namespace ulvo_setup_test
