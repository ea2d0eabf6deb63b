// The Pemra setup dialog against the scripted collector: what it shows and
// which controls apply to the interface, the address as typed, the
// connection test by interface (keeping the serial number it read), the
// owner's text read and written, demo mode, and OK testing once more and
// keeping the edit whatever the test found while Cancel restores.
#include "pemra_setup_fixture.h"

#include <algorithm>
#include <vector>

namespace pemra_setup_test {
namespace {

using pemra_wire::PemraPeer;

TEST_F(PemraSetupDialogTest, ShowsTheConfigurationAndTheChosenInterfaceItsControls) {
    RW().m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CPemraRWConfig::kTcpPort);
    RW().m_Pemra_FRCConfig[0].m_strName = L"Collector 2";
    // No serial port exists in the tests (no KVO_COM<n> setting).
    for (bool demo : {false, true}) {
        m_Module.SetDemo(demo);
        drive::Script script;
        script.dialog([&](HWND dialog) {
            EXPECT_EQ(drive::text(dialog), L"FC Setup");
            EXPECT_EQ(SetupItem(dialog, IDC_PEMRA_RW_IP_ADDRESS), L"10.1.2.3");
            EXPECT_EQ(SetupItem(dialog, IDC_PEMRA_RW_PORT), L"10001");
            EXPECT_EQ(SetupItem(dialog, IDC_PEMRA_RW_LABEL), L"Collector 2");
            EXPECT_EQ(SetupItem(dialog, IDC_PEMRA_RW_TEST_RESULT), L"Press Test to check if unit is connected");
            EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_PEMRA_RW_INTERFACE)), L"Ethernet (LAN)");
            kvo::test::ExpectInterfaceChoiceShowsItsControls(dialog, kPemraConnection, demo);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
    }
}

// A stored interface the collector does not have loads as the serial line,
// and the dialog shows it so.
TEST_F(PemraSetupDialogTest, StoredUnknownInterfaceShowsTheSerialLine) {
    CKeyNode node(L"config");
    ASSERT_TRUE(RW().Save(&node));
    node.SetValue(L"DB_Interface", 5L);
    RW().Load(&node);
    std::wstring shown;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        shown = drive::selectionText(::GetDlgItem(dialog, IDC_PEMRA_RW_INTERFACE));
        SetupClick(dialog, IDCANCEL);
    });
    RunSetup();
    EXPECT_EQ(shown, L"Serial (COM)");
}

// An address with a port behind it sets the address only: the collector
// listens on 10001. Text that is no address is refused with the reason and
// the address stays.
TEST_F(PemraSetupDialogTest, AddressAsTypedPortNeverTaken) {
    const struct {
        const wchar_t* typed;
        const wchar_t* stored;
        size_t boxes;
    } cases[] = {{L"10.0.0.7:99", L"10.0.0.7:10001", 0}, {L"10.0.0", L"127.0.5.170:10001", 1}};
    for (const auto& c : cases) {
        kvo::user::clearMessageBoxLog();
        std::wstring stored;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_PEMRA_RW_IP_ADDRESS), c.typed));
            SetupClick(dialog, IDC_PEMRA_RW_TEST);  // reads the controls into the edit
            stored = RW().m_TCPPipeConfig.GetAddressText().GetString();
            SetupClick(dialog, IDCANCEL);
        });
        RunSetup();
        EXPECT_EQ(stored, c.stored) << c.typed;
        EXPECT_EQ(kvo::user::messageBoxLog().size(), c.boxes) << c.typed;
    }
    // What the test read survives an OK.
    drive::Script script;
    script.dialog([&](HWND dialog) {
        ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_PEMRA_RW_IP_ADDRESS), L"10.0.0.7:99"));
        SetupClick(dialog, IDOK);
    });
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_EQ(RW().m_TCPPipeConfig.GetAddressText(), CString(L"10.0.0.7:10001"));
}

TEST_F(PemraSetupDialogTest, TestIdentifiesOnlyAPemraThatAnswers) {
    struct Case {
        const char* what;
        const char* name;
        bool silent;
        long interfaceIndex;
        std::wstring result;
        const wchar_t* serial;
    };
    const Case cases[] = {
        {"LAN", "Pemra96", false, CPemraRWConfig::INTERFACE_LAN, L"Pemra96-QX8, fw: 1.15, sn: SN-4711", L"SN-4711"},
        {"serial at 115200", "Pemra96", false, CPemraRWConfig::INTERFACE_SERIAL,
         L"Pemra96-QX8, fw: 1.15, sn: SN-4711  (115200bd)", L"SN-4711"},
        {"another instrument", "Ulvo UV", false, CPemraRWConfig::INTERFACE_LAN, L"Device not found.", L""},
        {"silent", "Pemra96", true, CPemraRWConfig::INTERFACE_LAN, L"Device not found.", L""},
    };
    for (const Case& c : cases) {
        RW().m_nInterface = c.interfaceIndex;
        RW().m_strSerialNumber.Empty();
        Answering(c.name);
        Peer().faults.clear();
        if (c.silent) Peer().faults[PEMRA_CMD_IDENTIFICATION] = PemraPeer::Fault::Silent;
        Peer().seen.clear();
        std::wstring result, serial;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, IDC_PEMRA_RW_TEST);
            result = SetupItem(dialog, IDC_PEMRA_RW_TEST_RESULT);
            serial = RW().m_strSerialNumber.GetString();
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(serial, c.serial) << c.what;
        EXPECT_EQ(Peer().seen.front().code, PEMRA_CMD_IDENTIFICATION) << c.what;
    }
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(PemraSetupDialogTest, OwnersTextIsReadAndWrittenOnlyWhenSet) {
    Answering();
    for (const kvo::test::OwnersTextCase& c : kvo::test::kOwnersTextCases) {
        Peer().seen.clear();
        Peer().faults.clear();
        if (c.writeRefused) Peer().faults[PEMRA_CMD_WRITE_USPEC] = PemraPeer::Fault::Refuse;
        kvo::user::clearMessageBoxLog();
        kvo::test::OwnersTextSeen seen;
        drive::Script script;
        kvo::test::EditOwnersText(script, kPemraActions, L"Collector room 2, west", c.editorButton, seen);
        RunSetup();
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(seen.caption, L"Setup User's Specification") << c.what;
        EXPECT_EQ(seen.shown, L"Bench 4") << c.what;
        const auto write = std::find_if(Peer().seen.begin(), Peer().seen.end(), [](const pemra_wire::PemraSeenRequest& r) {
            return r.code == PEMRA_CMD_WRITE_USPEC;
        });
        EXPECT_EQ(write != Peer().seen.end(), c.written) << c.what;
        if (write != Peer().seen.end()) {
            EXPECT_EQ(write->payload, kvo::test::OwnersTextField("Collector room 2, west")) << c.what;
        }
        kvo::test::ExpectCommunicationProblemTold(c.problemTold, c.what);
    }
}

TEST_F(PemraSetupDialogTest, OwnersTextOfASilentCollectorIsACommunicationProblem) {
    Peer().faults[PEMRA_CMD_IDENTIFICATION] = PemraPeer::Fault::Silent;
    kvo::test::OwnersTextSeen seen;
    drive::Script script;
    kvo::test::EditOwnersText(script, kPemraActions, nullptr, 0, seen);
    RunSetup();
    EXPECT_TRUE(script.finished()) << "no editor comes up";
    kvo::test::ExpectCommunicationProblemTold(true);
}

TEST_F(PemraSetupDialogTest, DemoModeShowsTheDemoCollectorAndSendsNothing) {
    Answering();
    m_Module.SetDemo(true);
    kvo::test::ExpectDemoInstrument([this] { return RunSetup(); }, kPemraActions);
    EXPECT_TRUE(Peer().seen.empty());
}

// OK identifies the collector once more and keeps the edit even when
// nothing answers; Cancel gives the configuration back as it was.
TEST_F(PemraSetupDialogTest, OkTestsAndKeepsTheEditCancelRestores) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        RW().m_Pemra_FRCConfig[0].m_strName = L"Collector";
        Peer().seen.clear();
        Peer().faults[PEMRA_CMD_IDENTIFICATION] = PemraPeer::Fault::Silent;  // unplugged
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_PEMRA_RW_LABEL), L"Prep line"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_PEMRA_RW_IP_ADDRESS), L"10.0.0.9"));
            SetupClick(dialog, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), ok ? IDOK : IDCANCEL);
        EXPECT_EQ(RW().m_Pemra_FRCConfig[0].m_strName, CString(ok ? L"Prep line" : L"Collector"));
        EXPECT_EQ(RW().m_TCPPipeConfig.GetAddressText(), CString(ok ? L"10.0.0.9:10001" : L"127.0.5.170:10001"));
        const bool identified = std::any_of(Peer().seen.begin(), Peer().seen.end(),
                                            [](const auto& r) { return r.code == PEMRA_CMD_IDENTIFICATION; });
        EXPECT_EQ(identified, ok) << "OK tests the connection";
    }
}

}  // namespace
}  // namespace pemra_setup_test
