// The OrvexDAD setup dialog without an instrument: what it shows of the
// device's configuration, the channel spin and the controls that follow the
// counts and the PDA box, edits kept on OK and undone on Cancel, and a test
// in demo mode or over a line that does not open.
#include "orvexdad_setup_fixture.h"

namespace orvexdad_setup_test {
namespace {

class OrvexDADRWConfigDlgTest : public OrvexDADSetupTest {};

TEST_F(OrvexDADRWConfigDlgTest, ShowsTheConfigurationInItsControls) {
    // Makes the fixture's module state current until the end of the test. The constructor made the
    // same switch, but it ended with the constructor's scope, so each test that uses the dialog
    // repeats it.
    AFX_MANAGE_STATE(&m_State);
    AddDevice([](COrvexDADRWConfig& config) {
        config.m_nModel = COrvexDADRWConfig::MODEL_400;
        config.m_nChannels = 3;
        config.m_bEnablePDA = false;
        config.m_bEnableMonPDA = true;
        config.m_OrvexDAD_DetectorConfig[1].m_strName = L"Reference";
        config.m_OrvexDAD_PDADetectorConfig[0].m_strName = L"Spectra";
    });
    drive::Script script;
    // Registered before RunSetup, because DoModal returns only after the dialog has closed; the
    // handler does its checks while the dialog is open.
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Detector Setup");
        HWND models = ::GetDlgItem(dialog, IDC_ORVEXDAD_RW_MODEL);
        EXPECT_EQ(drive::selectionText(models), L"OrvexDAD400 4ch (Model I)");
        EXPECT_EQ(::SendMessage(models, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SetupItem(dialog, IDC_ORVEXDAD_RW_CHANNELS), L"3");
        // The ids of the name boxes are consecutive, so the base id + 1 belongs to
        // m_OrvexDAD_DetectorConfig[1].
        EXPECT_EQ(SetupItem(dialog, IDC_ORVEXDAD_RW_CHANNEL_NAME + 1), L"Reference");
        EXPECT_EQ(SetupItem(dialog, IDC_ORVEXDAD_RW_PDA_NAME), L"Spectra");
        EXPECT_EQ(SetupItem(dialog, IDC_ORVEXDAD_RW_STATUS), L"Press Test to check whether detector is connected.");
        EXPECT_EQ(SetupCheck(dialog, IDC_ORVEXDAD_RW_ENABLE_PDA), static_cast<UINT>(BST_UNCHECKED));
        // The box shows the stored value even though it is disabled while the PDA is off.
        EXPECT_EQ(SetupCheck(dialog, IDC_ORVEXDAD_RW_ENABLE_MON_PDA), static_cast<UINT>(BST_CHECKED));
        // With three channels, boxes 0 to 2 are enabled and box 3 is not.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(SetupEnabled(dialog, IDC_ORVEXDAD_RW_CHANNEL_NAME + i), i < 3) << i;
        // The PDA's name and monitor only with 3D data.
        EXPECT_FALSE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_PDA_NAME));
        EXPECT_FALSE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_ENABLE_MON_PDA));
        ASSERT_TRUE(SetupClick(dialog, IDC_ORVEXDAD_RW_ENABLE_PDA));
        EXPECT_TRUE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_PDA_NAME));
        EXPECT_TRUE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_ENABLE_MON_PDA));
        // The second click goes back to the starting state, so the controls are seen to follow the
        // box in both directions.
        ASSERT_TRUE(SetupClick(dialog, IDC_ORVEXDAD_RW_ENABLE_PDA));
        EXPECT_FALSE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_PDA_NAME));
        EXPECT_FALSE(SetupEnabled(dialog, IDC_ORVEXDAD_RW_ENABLE_MON_PDA));
        // No serial port exists in the tests (no KVO_COM<n> setting): OK
        // would store a line without a port.
        EXPECT_FALSE(SetupEnabled(dialog, IDOK));
        // The handler has to close the dialog itself, or the modal run would not end.
        SetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    // The expectations above sit inside the handler, so they mean nothing unless it has run.
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(OrvexDADRWConfigDlgTest, TheSpinStepsTheChannelCountWithinOneToFour) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice();
    const struct {
        long channels;
        // Zero leaves the spin alone, so that row checks what the dialog shows on opening. For 4
        // and -3 the count goes down to 1 and one name box stays enabled.
        int steps;
        const wchar_t* after;
        int namesEnabled;
    } cases[] = {
        {4, +1, L"4", 4},  // at the top
        {1, -1, L"1", 1},  // at the bottom
        {2, +1, L"3", 3},
        {4, -3, L"1", 1},
        {2, 0, L"2", 2},
    };
    for (const auto& c : cases) {
        // All rows share one device, so each sets its own starting count before a new dialog reads
        // it.
        Config().m_nChannels = c.channels;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            if (c.steps != 0) {
                ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_ORVEXDAD_RW_CHANNELS_SPIN), c.steps));
            }
            EXPECT_EQ(SetupItem(dialog, IDC_ORVEXDAD_RW_CHANNELS), c.after) << c.channels << " " << c.steps;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(SetupEnabled(dialog, IDC_ORVEXDAD_RW_CHANNEL_NAME + i), i < c.namesEnabled)
                    << c.channels << " " << i;
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(OrvexDADRWConfigDlgTest, OkStoresTheEditsAndCancelUndoesThem) {
    AFX_MANAGE_STATE(&m_State);
    AddDevice([](COrvexDADRWConfig& config) {
        config.m_nChannels = 2;
        config.m_SerialPipeConfig.m_nPort = 5;
    });
    // OK needs a port or demo mode; the tests have no port.
    SetDemoMode(1);
    // Cancel comes first and must leave two channels, so the OK run starts from the same
    // configuration and the spin again gives 3. In the other order the second run would start from
    // 3 channels.
    for (int close : {IDCANCEL, IDOK}) {
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // Has to come before the typing: the third name box is enabled only once the count has
            // gone from 2 to 3.
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_ORVEXDAD_RW_CHANNELS_SPIN), +1));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_ORVEXDAD_RW_CHANNEL_NAME + 2), L"Third"));
            ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_ORVEXDAD_RW_MODEL), 1));
            ASSERT_TRUE(SetupClick(dialog, IDC_ORVEXDAD_RW_ENABLE_MON_PDA));
            // The test writes the controls into the configuration at once;
            // Cancel must still undo it.
            SetupClick(dialog, IDC_ORVEXDAD_RW_TEST);
            SetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(), close);
        EXPECT_TRUE(script.finished());
        const bool kept = close == IDOK;
        EXPECT_EQ(Config().m_nChannels, kept ? 3 : 2);
        EXPECT_EQ(Config().m_nModel, kept ? 1 : 0);
        // The box starts checked and the click clears it, so OK stores false and Cancel leaves
        // true.
        EXPECT_EQ(Config().m_bEnableMonPDA, !kept);
        // Index 2 is the channel the spin added; after Cancel it must have its default name back.
        EXPECT_EQ(std::wstring(Config().m_OrvexDAD_DetectorConfig[2].m_strName.GetString()),
                  kept ? L"Third" : L"Detector C");
        // The baud rate is not among the edits, so it must be the same after either way of
        // closing.
        EXPECT_EQ(Config().m_SerialPipeConfig.m_nBaudRate, 57600);
    }
}

TEST_F(OrvexDADRWConfigDlgTest, TestsThatNeverReachTheIdentification) {
    AFX_MANAGE_STATE(&m_State);
    // Both rows use port 9, so only the demo setting decides between the demo serial and the
    // failed opening.
    const struct {
        const char* name;
        bool demo;
        long port;
        const wchar_t* status;
    } rows[] = {
        {"demo mode: the demo serial, no line", true, 9, L"DemoSN"},
        // COM 9 names no device in the tests.
        {"a line that does not open", false, 9, L"Device not found."},
    };
    AddDevice();
    for (const auto& r : rows) {
        // Set for every row, since the demo row's setting would otherwise still hold for the next
        // one.
        SetDemoMode(r.demo ? 1 : 0);
        Config().m_SerialPipeConfig.m_nPort = r.port;
        int identifications = 0;
        // The callback returns true whenever it is called, so a wrong call would count as a
        // successful identification as well as raise the counter.
        EXPECT_EQ(StatusAfterTest([&](CDevice&, OrvexDADSetupIdentity&) { return ++identifications > 0; }), r.status)
            << r.name;
        EXPECT_EQ(identifications, 0) << r.name;
        EXPECT_FALSE(m_pDevice->IsConnected()) << r.name;
    }
}

// A plain TEST is enough, as IdentityText is static and needs neither device nor dialog.
TEST(OrvexDADSetupTexts, IdentityLine) {
    const struct {
        long model;
        // The model picks the letter after the name, 0 giving -H and 1 giving -I. The lamp hours
        // arrive as text and appear unchanged, with the unit added.
        const wchar_t* line;
    } rows[] = {
        {0, L"ULMARDAD-H, sw: 1.21, sn: 1234, lamp: 812.25 hr"},
        {1, L"ULMARDAD-I, sw: 1.21, sn: 1234, lamp: 812.25 hr"},
    };
    for (const auto& r : rows) {
        OrvexDADSetupIdentity identity;
        identity.name = L"ULMARDAD";
        identity.model = r.model;
        identity.software = L"1.21";
        identity.serial = L"1234";
        identity.lampHours = L"812.25";
        EXPECT_EQ(std::wstring(COrvexDADRWConfigDlg::IdentityText(identity).GetString()), r.line) << r.model;
    }
}

}  // namespace
}  // namespace orvexdad_setup_test
