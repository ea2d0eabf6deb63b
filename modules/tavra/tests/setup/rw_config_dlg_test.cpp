// The setup dialog without an instrument: what it shows of the device's
// configuration, which controls apply to the chosen interface and counts,
// edits kept on OK and undone on Cancel, and entries it refuses.
#include "setup_fixture.h"

#include <filesystem>
#include <set>

#include "TavraDevice.h"
#include "kvo/base/assert.h"
#include "kvo/base/help.h"

namespace setup_test {
namespace {

// Drives the setup dialog by script and checks its controls and the configuration it leaves
// behind. A test prepares the device's configuration, queues a handler, then starts the modal
// dialog with RunSetup; the handler reads and operates the controls and must close the dialog so
// that RunSetup can return. What the handler finds out is checked inside it or carried out in
// local variables. The tests cover display, enabling rules, spin limits, OK against Cancel,
// refused addresses, demo mode, painting, help and a dialog without a device.
class RWConfigDlgTest : public SetupDialogTest {};

TEST_F(RWConfigDlgTest, ShowsTheConfigurationInItsControls) {
    TAVRA_TEST_SCOPE(m_Module);
    // Fills the configuration before the dialog exists, with values that can be told apart on
    // screen. Names sit at different indexes so that a mix-up between rows would show.
    ASSERT_NE(AddDevice([](CTavraRWConfig& config) {
                  config.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CTavraRWConfig::kTcpPort);
                  config.m_nChannels = 3;
                  config.m_nMathChannels = 1;
                  config.m_bEnablePDA = false;
                  config.m_bStopLamps = true;
                  config.m_Tavra_DetectorConfig[1].m_strName = L"Reference";
                  config.m_Tavra_MathDetectorConfig[0].m_strName = L"Ratio";
                  config.m_Tavra_PDADetectorConfig[0].m_strName = L"Spectra";
              }),
              nullptr);
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Detector Setup");
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_TAVRA_RW_INTERFACE)), L"Ethernet (LAN)");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_IP_ADDRESS), L"10.1.2.3");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_PORT), L"10001");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_CHANNELS), L"3");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_MATH_CHANNELS), L"1");
        // Name fields have consecutive control identifiers, so the base plus the index reaches a
        // row. Index 1 here is the second channel, named above.
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_CHANNEL_NAME + 1), L"Reference");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_MATH_NAME), L"Ratio");
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_PDA_NAME), L"Spectra");
        // The neutral text shown before a test has been made; the refused-address test also relies
        // on it staying.
        EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_TEST_RESULT), L"Press Test to check if unit is connected");
        EXPECT_EQ(drive::checkState(::GetDlgItem(dialog, IDC_TAVRA_RW_ENABLE_PDA)), static_cast<UINT>(BST_UNCHECKED));
        EXPECT_EQ(drive::checkState(::GetDlgItem(dialog, IDC_TAVRA_RW_STOP_LAMPS)), static_cast<UINT>(BST_CHECKED));
        // Names of the channels in use only; the PDA's only with 3D data.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Enabled(dialog, IDC_TAVRA_RW_CHANNEL_NAME + i), i < 3) << i;
        EXPECT_TRUE(Enabled(dialog, IDC_TAVRA_RW_MATH_NAME));
        EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_MATH_NAME + 1));
        EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_PDA_NAME));
        // The monitor option belongs to the 3D data, which this configuration has switched off, so
        // it is greyed along with the name.
        EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_ENABLE_MON_PDA));
        // The port is shown, never edited.
        EXPECT_FALSE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_RW_PORT), L"502"));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(script.finished());
    // Fails if a further dialog or message box appeared that no handler was queued for.
    EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(RWConfigDlgTest, TheChosenInterfaceShowsItsControls) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    // No serial port exists in the tests (no KVO_COM<n> setting).
    for (bool demo : {false, true}) {
        m_Module.setDemo(demo);
        drive::Script script;
        script.dialog([&](HWND dialog) {
            HWND interfaceCombo = ::GetDlgItem(dialog, IDC_TAVRA_RW_INTERFACE);
            ASSERT_TRUE(drive::choose(interfaceCombo, L"Serial (COM)"));
            EXPECT_TRUE(Visible(dialog, IDC_TAVRA_RW_COM_LABEL));
            EXPECT_TRUE(Visible(dialog, IDC_TAVRA_RW_COM_PORT));
            for (int id : {IDC_TAVRA_RW_IP_LABEL, IDC_TAVRA_RW_IP_ADDRESS, IDC_TAVRA_RW_PORT_LABEL, IDC_TAVRA_RW_PORT})
                EXPECT_FALSE(Visible(dialog, id)) << id;
            // Autodetection is offered for the LAN interface only, so choosing the serial line
            // must grey it.
            EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_AUTODETECT));
            EXPECT_EQ(Enabled(dialog, IDOK), demo) << "a serial line without a port cannot be stored";

            // Switching back in the same dialog shows that the serial choice leaves nothing
            // behind: the address fields return and OK is usable again.
            ASSERT_TRUE(drive::choose(interfaceCombo, L"Ethernet (LAN)"));
            EXPECT_FALSE(Visible(dialog, IDC_TAVRA_RW_COM_PORT));
            EXPECT_TRUE(Visible(dialog, IDC_TAVRA_RW_IP_ADDRESS));
            EXPECT_TRUE(Visible(dialog, IDC_TAVRA_RW_PORT));
            EXPECT_TRUE(Enabled(dialog, IDC_TAVRA_RW_AUTODETECT));
            EXPECT_TRUE(Enabled(dialog, IDOK));
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL) << demo;
        EXPECT_TRUE(script.finished()) << demo;
    }
}

TEST_F(RWConfigDlgTest, SpinsStepTheCountsWithinTheirLimits) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    // Start values, one spin movement applied to both counts, and the expected results. The last
    // number says how many channel-name fields should then be enabled.
    struct Case {
        LONG channels, math;
        int steps;
        const wchar_t *channelsAfter, *mathAfter;
        int namesEnabled;
    };
    // Channels stay within 1 to 8 and math channels within 0 to 2. In the last row 4 - 3 gives 1,
    // while 2 - 3 would be -1 and stops at 0.
    const Case cases[] = {
        {8, 2, +1, L"8", L"2", 8},  // at the top
        {1, 0, -1, L"1", L"0", 1},  // at the bottom
        {2, 0, +1, L"3", L"1", 3},
        {4, 2, -3, L"1", L"0", 1},
    };
    for (const Case& c : cases) {
        // Set before the dialog opens, because it takes its start values from the configuration.
        // This also wipes out the previous row.
        Config().m_nChannels = c.channels;
        Config().m_nMathChannels = c.math;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_TAVRA_RW_CHANNELS_SPIN), c.steps));
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_TAVRA_RW_MATH_SPIN), c.steps));
            EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_CHANNELS), c.channelsAfter);
            EXPECT_EQ(Item(dialog, IDC_TAVRA_RW_MATH_CHANNELS), c.mathAfter);
            // The enabled fields must follow the spins at once, while the dialog is open, and not
            // only after OK.
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(Enabled(dialog, IDC_TAVRA_RW_CHANNEL_NAME + i), i < c.namesEnabled) << c.channels << " " << i;
            const int mathUsed = std::stoi(c.mathAfter);
            for (int i = 0; i < 2; ++i) EXPECT_EQ(Enabled(dialog, IDC_TAVRA_RW_MATH_NAME + i), i < mathUsed);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        // The spins changed the count on screen; Cancel must leave the number set at the top of
        // the loop.
        EXPECT_EQ(Config().m_nChannels, c.channels) << "cancelled";
    }
}

TEST_F(RWConfigDlgTest, ThreeDimensionalDataEnablesItsOptions) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // A device added without any edit starts with 3D data on. The two clicks below therefore
        // switch it off and on again, and the dependent fields must follow both times.
        EXPECT_TRUE(Enabled(dialog, IDC_TAVRA_RW_PDA_NAME));
        EXPECT_TRUE(Enabled(dialog, IDC_TAVRA_RW_ENABLE_MON_PDA));
        Click(dialog, IDC_TAVRA_RW_ENABLE_PDA);
        EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_PDA_NAME));
        EXPECT_FALSE(Enabled(dialog, IDC_TAVRA_RW_ENABLE_MON_PDA));
        Click(dialog, IDC_TAVRA_RW_ENABLE_PDA);
        EXPECT_TRUE(Enabled(dialog, IDC_TAVRA_RW_PDA_NAME));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(script.finished());
}

// The same edits, confirmed and cancelled.
TEST_F(RWConfigDlgTest, EditsAreKeptOnOKAndUndoneOnCancel) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    for (UINT button : {IDOK, IDCANCEL}) {
        // The OK pass leaves its edits in the device, so the Cancel pass needs the defaults back.
        // The address is set afterwards because it must differ from the one typed in.
        Config().SetDefault();
        Config().m_TCPPipeConfig.SetAddress(127, 0, 0, 37, CTavraRWConfig::kTcpPort);
        // A copy by value. A reference would follow the edits, and the comparison after Cancel
        // would compare the configuration with itself.
        const CTavraRWConfig before = Config();
        std::wstring result;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // An address with a port: the instrument's port stays.
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_RW_IP_ADDRESS), L"127.0.0.38:80"));
            // Two steps up from the default of 4 channels give the 6 expected below.
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_TAVRA_RW_CHANNELS_SPIN), 2));
            ASSERT_TRUE(drive::spin(::GetDlgItem(dialog, IDC_TAVRA_RW_MATH_SPIN), 1));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_RW_CHANNEL_NAME), L"Sample"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_RW_MATH_NAME), L"A/B"));
            // Both clicks reverse a default: 3D data goes from on to off, and stopping the lamps
            // from off to on.
            Click(dialog, IDC_TAVRA_RW_ENABLE_PDA);
            Click(dialog, IDC_TAVRA_RW_STOP_LAMPS);
            Click(dialog, button);
        });
        const INT_PTR answer = RunSetup();
        EXPECT_TRUE(script.finished());
        CTavraRWConfig& config = Config();
        if (button == IDOK) {
            // IDOK has the value 1, so this is the ordinary answer for a confirmed dialog.
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(config.m_TCPPipeConfig.GetAddress(), Address(127, 0, 0, 38));
            // The ":80" typed with the address must be dropped, not stored.
            EXPECT_EQ(config.m_TCPPipeConfig.GetPort(), CTavraRWConfig::kTcpPort);
            EXPECT_EQ(config.m_nChannels, 6);
            EXPECT_EQ(config.m_nMathChannels, 1);
            EXPECT_EQ(config.m_Tavra_DetectorConfig[0].m_strName, CString(L"Sample"));
            EXPECT_EQ(config.m_Tavra_MathDetectorConfig[0].m_strName, CString(L"A/B"));
            EXPECT_FALSE(config.m_bEnablePDA);
            EXPECT_TRUE(config.m_bStopLamps);
            EXPECT_TRUE(config.IsLan());
            EXPECT_TRUE(config.m_strTestSN.IsEmpty()) << "nothing answered at 127.0.0.38";
        } else {
            EXPECT_EQ(answer, IDCANCEL);
            // Compares the configurations as a whole, which covers more than the fields edited
            // here one by one.
            EXPECT_TRUE(config == before) << "every edit undone";
        }
    }
}

TEST_F(RWConfigDlgTest, AnAddressThatIsNoneIsRefusedAndTheDialogStaysOpen) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    const std::wstring refusal = ModuleText(IDS_TAVRA_BAD_IP_ADDRESS);
    ASSERT_FALSE(refusal.empty());
    // One sample per kind of mistake: a number above 255, letters, three parts, five parts and a
    // blank.
    for (const wchar_t* text : {L"300.1.1.1", L"abc", L"10.0.0", L"1.2.3.4.5", L" "}) {
        // The log lasts longer than one pass, and the count of two below is meant for this text
        // alone.
        kvo::user::clearMessageBoxLog();
        std::wstring resultAfterTest;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_RW_IP_ADDRESS), text));
            // A refused OK must not close the dialog, so the same window is then used to try the
            // Test button with the same bad text.
            Click(dialog, IDOK);
            EXPECT_TRUE(::IsWindow(dialog)) << "still open";
            Click(dialog, IDC_TAVRA_RW_TEST);
            resultAfterTest = Item(dialog, IDC_TAVRA_RW_TEST_RESULT);
            Click(dialog, IDCANCEL);
        });
        // Two answers, one for the box raised by OK and one for the box raised by Test. They are
        // queued before RunSetup because a message box waits for its answer.
        script.answer(IDOK).answer(IDOK);
        EXPECT_EQ(RunSetup(), IDCANCEL) << text;
        EXPECT_TRUE(script.finished()) << text;
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 2u) << text;
        EXPECT_EQ(boxes[0].text, refusal);
        EXPECT_EQ(boxes[1].text, refusal) << "Test refuses it too";
        EXPECT_EQ(resultAfterTest, L"Press Test to check if unit is connected") << "no test of another address";
        // The refused text must not have reached the configuration, which still holds the device's
        // starting address.
        EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), Address(127, 0, 0, 37)) << text;
    }
}

TEST_F(RWConfigDlgTest, DemoModeTestsNothingAndShowsTheDemoSerialNumber) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    // Set after the device is added and before the dialog opens, so the buttons are operated in
    // demo mode.
    m_Module.setDemo(true);
    std::wstring result;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        Click(dialog, IDC_TAVRA_RW_TEST);
        result = Item(dialog, IDC_TAVRA_RW_TEST_RESULT);
        Click(dialog, IDC_TAVRA_RW_USER_SPEC);
        Click(dialog, IDOK);
    });
    // The owner's-text editor shows a text of its own, which goes nowhere.
    std::wstring demoText, caption;
    // The editor opened by the button above is the second dialog of the run, so its handler is the
    // second one queued.
    script.dialog([&](HWND editor) {
        caption = drive::text(editor);
        demoText = Item(editor, IDC_TAVRA_USER_SPEC_EDIT);
        // Types a change and confirms it, to show that even an accepted edit in demo mode starts
        // no communication.
        ASSERT_TRUE(drive::type(::GetDlgItem(editor, IDC_TAVRA_USER_SPEC_EDIT), L"changed"));
        Click(editor, IDOK);
    });
    EXPECT_EQ(RunSetup(), 1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(result, L"DemoSN");
    EXPECT_EQ(demoText, L"Demo text");
    EXPECT_EQ(caption, L"Setup User's Specification");
    EXPECT_FALSE(m_pDevice->IsRunning()) << "nothing started";
}

TEST_F(RWConfigDlgTest, TheDialogIsPaintedWithItsTexts) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    const auto png = std::filesystem::temp_directory_path() / "tavra_setup_dialog.png";
    std::set<COLORREF> addressColours, blankColours;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // Taken while the dialog is open, as there is no window left to paint after RunSetup.
        ASSERT_TRUE(kvo::user::snapshot(dialog, png));
        // The address's digits are drawn in its field; the empty Math name
        // field of a disabled row shows one colour.
        auto rowColours = [](HWND control, std::set<COLORREF>& colours) {
            RECT r{};
            ::GetClientRect(control, &r);
            // Walks one pixel row at half height across the control and gathers the distinct
            // colours. Drawn characters cross that row and add at least a second colour to the
            // background.
            for (int x = r.left; x < r.right; ++x) colours.insert(kvo::user::pixel(control, {x, (r.top + r.bottom) / 2}));
        };
        rowColours(::GetDlgItem(dialog, IDC_TAVRA_RW_IP_ADDRESS), addressColours);
        rowColours(::GetDlgItem(dialog, IDC_TAVRA_RW_MATH_NAME + 1), blankColours);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    ASSERT_TRUE(std::filesystem::exists(png));
    // A file that exists could still be nearly empty; the lower bound on its size rules that out.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    EXPECT_GT(addressColours.size(), 1u) << "127.0.0.37 is painted";
    // Allows one colour besides the background, so the check is looser than the one for the
    // address field and does not depend on a single exact shade.
    EXPECT_LE(blankColours.size(), 2u) << "an empty field holds no text";
    std::filesystem::remove(png);
}

TEST_F(RWConfigDlgTest, HelpOverTheSerialPortExplainsIt) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    // Must exist before the help message is sent, since it collects the requests that the last
    // checks read.
    kvo::base::HelpCapture help;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // The port list is hidden while the LAN interface is chosen, so the serial line is
        // selected first.
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_TAVRA_RW_INTERFACE), L"Serial (COM)"));
        HWND combo = ::GetDlgItem(dialog, IDC_TAVRA_RW_COM_PORT);
        // Builds by hand what Windows passes when help is asked for over a control: the control's
        // identifier and its window. SendMessage returns after the message is handled, so this
        // local structure lives long enough.
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = IDC_TAVRA_RW_COM_PORT;
        info.hItemHandle = combo;
        ::SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    const auto requests = help.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The control's identifier must have been mapped to its help topic and shown as a popup. The
    // text is compared with the module's resource of the same number, then checked for not being
    // empty, since two missing texts would also be equal.
    EXPECT_EQ(requests[0].command, kvo::base::kHelpContextPopup);
    EXPECT_EQ(requests[0].context, static_cast<DWORD_PTR>(IDH_TAVRA_RW_COM_PORT));
    EXPECT_EQ(requests[0].text, ModuleText(IDH_TAVRA_RW_COM_PORT));
    EXPECT_FALSE(requests[0].text.empty());
}

TEST_F(RWConfigDlgTest, WithoutADeviceTheHandlersReportAndDoNothing) {
    TAVRA_TEST_SCOPE(m_Module);
    kvo::base::AssertCapture asserts;
    // Built with a null device and never shown, so the handlers are called directly and have no
    // controls to work on.
    CTavraRWConfigDlg dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.GetRWConfig(), nullptr);
    dialog.OnTest();
    dialog.OnAutoDetect();
    dialog.OnSetUserSpec();
    const auto reports = asserts.reports();
    // One report per handler, naming the same condition: each stops at its device check before it
    // tests, searches or opens the editor. No message box may appear either.
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) EXPECT_EQ(report.expression, L"m_pDevice");
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

}  // namespace
}  // namespace setup_test
