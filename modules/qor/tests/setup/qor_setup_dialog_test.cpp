// The Qor setup dialog without an instrument: what it shows of the device's
// configuration, which controls apply to the chosen interface and counts,
// edits kept on OK and undone on Cancel, entries it refuses, and a test that
// finds nothing. Nothing listens on 127.0.0.221, so the identification that
// Test and OK run fails at once.
#include "qor_setup_fixture.h"

namespace qor_setup_test {
namespace {

// The last byte of the address: AddDevice puts it after 127.0.0.
constexpr BYTE kNobodyHost = 221;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class QorRWConfigDlgTest : public QorSetupDialogTest {};

TEST_F(QorRWConfigDlgTest, ShowsTheConfigurationInItsControls) {
    AFX_MANAGE_STATE(&m_State);
    // The lambda runs after AddDevice has set the loopback address, so the address given here
    // replaces it. It is only displayed: the dialog is left by Cancel, and neither Test nor OK
    // tries to reach it.
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort, [](CQorRWConfig& config) {
        config.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CQorRWConfig::kTcpPort);
        config.m_nChannels = 3;
        config.m_nAvailChannels = 4;
        config.m_bEnablePDA = false;
        config.m_bStopLamps = true;
        config.m_bUseDID = true;
        config.m_Qor_DetectorConfig[1].m_strName = L"Reference";
        config.m_Qor_PDADetectorConfig[0].m_strName = L"Spectra";
    });
    drive::Script script;
    // The script is set up first and runs while RunSetup holds the modal dialog open. RunSetup
    // returns only once the dialog is closed, which is why a script ends by clicking OK or Cancel.
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Detector Setup");
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_QOR_RW_INTERFACE)), L"Ethernet (LAN)");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_IP_ADDRESS), L"10.1.2.3");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_PORT), L"10001");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_CHANNELS), L"3");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_AVAIL_CHANNELS), L"4");
        // The four channel names have consecutive control ids, so adding 1 reaches the second
        // channel.
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_CHANNEL_NAME + 1), L"Reference");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_PDA_NAME), L"Spectra");
        EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_TEST_RESULT), L"Press Test to check if unit is connected");
        EXPECT_EQ(SetupCheck(dialog, IDC_QOR_RW_ENABLE_PDA), static_cast<UINT>(BST_UNCHECKED));
        EXPECT_EQ(SetupCheck(dialog, IDC_QOR_RW_STOP_LAMPS), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(SetupCheck(dialog, IDC_QOR_RW_USE_DID), static_cast<UINT>(BST_CHECKED));
        // Names of the channels in use only; the PDA's only with 3D data.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(SetupEnabled(dialog, IDC_QOR_RW_CHANNEL_NAME + i), i < 3) << i;
        EXPECT_FALSE(SetupEnabled(dialog, IDC_QOR_RW_PDA_NAME));
        EXPECT_FALSE(SetupEnabled(dialog, IDC_QOR_RW_ENABLE_MON_PDA));
        // The box acts at once, not on OK: ticking it enables the name and the monitor option that
        // were disabled just above.
        ASSERT_TRUE(SetupClick(dialog, IDC_QOR_RW_ENABLE_PDA));
        EXPECT_TRUE(SetupEnabled(dialog, IDC_QOR_RW_PDA_NAME));
        EXPECT_TRUE(SetupEnabled(dialog, IDC_QOR_RW_ENABLE_MON_PDA));
        // The port is shown, never edited.
        EXPECT_FALSE(drive::type(::GetDlgItem(dialog, IDC_QOR_RW_PORT), L"502"));
        SetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    // Without this check a dialog that never came up would pass unnoticed, as none of the
    // expectations in the script would have run.
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(QorRWConfigDlgTest, TheChosenInterfaceShowsItsControls) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort);
    // No serial port exists in the tests (no KVO_COM<n> setting).
    for (bool demo : {false, true}) {
        // Demo mode is set before the dialog is made. It changes one thing in this test: whether
        // OK is enabled for a serial line without a port.
        SetDemoMode(demo ? 1 : 0);
        drive::Script script;
        script.dialog([&](HWND dialog) {
            HWND interfaceCombo = ::GetDlgItem(dialog, IDC_QOR_RW_INTERFACE);
            ASSERT_TRUE(drive::choose(interfaceCombo, L"Serial (COM)"));
            EXPECT_TRUE(SetupVisible(dialog, IDC_QOR_RW_COM_LABEL));
            EXPECT_TRUE(SetupVisible(dialog, IDC_QOR_RW_COM_PORT));
            for (int id : {IDC_QOR_RW_IP_LABEL, IDC_QOR_RW_IP_ADDRESS, IDC_QOR_RW_PORT_LABEL, IDC_QOR_RW_PORT})
                EXPECT_FALSE(SetupVisible(dialog, id)) << id;
            // Autodetection is offered for the LAN interface only.
            EXPECT_FALSE(SetupEnabled(dialog, IDC_QOR_RW_AUTODETECT));
            EXPECT_EQ(SetupEnabled(dialog, IDOK), demo) << "a serial line without a port cannot be stored";

            // Choosing LAN again has to bring back what the serial choice hid, and OK must be
            // enabled in both modes because no serial port is needed any more.
            ASSERT_TRUE(drive::choose(interfaceCombo, L"Ethernet (LAN)"));
            EXPECT_FALSE(SetupVisible(dialog, IDC_QOR_RW_COM_LABEL));
            EXPECT_FALSE(SetupVisible(dialog, IDC_QOR_RW_COM_PORT));
            for (int id : {IDC_QOR_RW_IP_LABEL, IDC_QOR_RW_IP_ADDRESS, IDC_QOR_RW_PORT_LABEL, IDC_QOR_RW_PORT})
                EXPECT_TRUE(SetupVisible(dialog, id)) << id;
            EXPECT_TRUE(SetupEnabled(dialog, IDC_QOR_RW_AUTODETECT));
            EXPECT_TRUE(SetupEnabled(dialog, IDOK));
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL) << demo;
        EXPECT_TRUE(script.finished()) << demo;
    }
    // The last round left demo mode on.
    SetDemoMode(0);
}

TEST_F(QorRWConfigDlgTest, TheSpinStepsTheChannelCountWithinOneToFour) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort);
    // The count to start from, the steps of the spin, the count shown afterwards and how many name
    // fields are then enabled. A step past either end stays there and does not wrap round to the
    // other.
    struct Case {
        LONG channels;
        int steps;
        const wchar_t* after;
        int namesEnabled;
    };
    const Case cases[] = {
        {4, +1, L"4", 4},  // at the top
        {1, -1, L"1", 1},  // at the bottom
        {2, +1, L"3", 3},
        {4, -3, L"1", 1},
    };
    for (const Case& c : cases) {
        // The count is written straight into the configuration. RunSetup makes a new dialog each
        // time, which reads it from there, so the cases do not depend on one another.
        Config().m_nChannels = c.channels;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_QOR_RW_CHANNELS_SPIN), c.steps));
            EXPECT_EQ(SetupItem(dialog, IDC_QOR_RW_CHANNELS), c.after) << c.channels << " " << c.steps;
            // The name fields must follow the spin at once, without leaving the dialog.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(SetupEnabled(dialog, IDC_QOR_RW_CHANNEL_NAME + i), i < c.namesEnabled)
                    << c.channels << " " << i;
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(QorRWConfigDlgTest, OkStoresTheEditsAndCancelUndoesThem) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort, [](CQorRWConfig& config) {
        config.m_nChannels = 2;
        config.m_nAvailChannels = 0;  // nothing identified yet: no limit
        config.m_bUseDID = true;
    });
    // Cancel comes first on purpose, on the same device. Its round steps the count from 2 to 3;
    // had that been kept, the OK round would end at 4 and not at the 3 expected below.
    for (int close : {IDCANCEL, IDOK}) {
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_QOR_RW_IP_ADDRESS), L"127.0.0.222:80"));
            // The spin has to come before the name: the third name field is enabled only once
            // three channels are in use.
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_QOR_RW_CHANNELS_SPIN), +1));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_QOR_RW_CHANNEL_NAME + 2), L"Third"));
            SetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(), close);
        EXPECT_TRUE(script.finished());
        if (close == IDCANCEL) {
            EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), 0x7F000000u | kNobodyHost);
            EXPECT_EQ(Config().m_nChannels, 2);
            EXPECT_TRUE(Config().m_bUseDID);
        } else {
            // DE is 222, the last part of the address typed. The 80 after the colon must not reach
            // the port, which is checked next.
            EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), 0x7F0000DEu)
                << "the port typed after the address is ignored";
            EXPECT_EQ(Config().m_TCPPipeConfig.GetPort(), CQorRWConfig::kTcpPort);
            EXPECT_EQ(Config().m_nChannels, 3);
            EXPECT_EQ(std::wstring(Config().m_Qor_DetectorConfig[2].m_strName.GetString()), L"Third");
            EXPECT_FALSE(Config().m_bUseDID) << "a LAN connection has no inputs on the serial line";
            // OK identified the instrument again: nobody answered at 127.0.0.222.
            EXPECT_EQ(std::wstring(Config().m_strTestSN.GetString()), L"Error");
        }
    }
}

TEST_F(QorRWConfigDlgTest, AnAddressThatIsNotOneIsRefusedAndKeepsTheDialogOpen) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort);
    // One text without any number, one with three parts where four are needed, and one with a part
    // above 255.
    for (const wchar_t* text : {L"qor", L"10.0.0", L"300.1.1.1"}) {
        // The log is emptied in each round, so the single message box expected below belongs to
        // this text alone.
        kvo::user::clearMessageBoxLog();
        drive::Script script;
        bool stillOpen = false;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_QOR_RW_IP_ADDRESS), text));
            SetupClick(dialog, IDOK);
            // Looked at between OK and Cancel, while the script still runs; once RunSetup has
            // returned the dialog is gone in either case.
            stillOpen = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL) << text;
        EXPECT_TRUE(stillOpen) << text;
        // The refusal is told to the user exactly once, and Cancel adds no second message.
        EXPECT_EQ(kvo::user::messageBoxLog().size(), 1u) << text;
        EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), 0x7F000000u | kNobodyHost) << text;
    }
}

TEST_F(QorRWConfigDlgTest, ATestThatFindsNothingSaysSoAndKeepsTheLimits) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort, [](CQorRWConfig& config) {
        config.m_nAvailChannels = 2;
        config.m_bIsPDA = false;
    });
    // Filled inside the script and compared after it, because the controls exist only while the
    // dialog is open.
    std::wstring result, available;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // The result is read right after the click, so the test of the connection must have run to
        // its end by the time the click returns.
        SetupClick(dialog, IDC_QOR_RW_TEST);
        result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
        available = SetupItem(dialog, IDC_QOR_RW_AVAIL_CHANNELS);
        SetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_EQ(result, L"Device not found.");
    // The dialog shows 0 for the failed test, while the configuration keeps the 2 from before.
    EXPECT_EQ(available, L"0");
    EXPECT_EQ(Config().m_nAvailChannels, 2) << "a failed test changes no limit";
}

TEST_F(QorRWConfigDlgTest, InDemoModeTheTestShowsTheDemoSerial) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice(kNobodyHost, CQorRWConfig::kTcpPort);
    // Demo mode must be on before Test is clicked. Nobody answers at the device's address, so the
    // serial number shown can only be the demo one.
    SetDemoMode(1);
    std::wstring result;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        SetupClick(dialog, IDC_QOR_RW_TEST);
        result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
        SetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    // Switched off before the comparison, so it is done whatever the result.
    SetDemoMode(0);
    EXPECT_EQ(result, L"DemoSN");
}

}  // namespace
}  // namespace qor_setup_test
