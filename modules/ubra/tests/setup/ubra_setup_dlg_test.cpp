// The Ubra pump setup dialog without a pump: what it shows of the device's
// user configuration, edits kept on OK and undone on Cancel, the rule that
// gives an auxiliary pump its monitor, OK without a serial port, and a test
// in demo mode or over a line that does not open.
#include "kvo/base/assert.h"
#include "ubra_setup_fixture.h"

namespace ubra_setup_test {
namespace {

// The tests work on the device's own configuration: Configure fills it, the dialog edits it, and
// the checks read it back through RW() once the dialog has closed.
class UbraRWConfigDlgTest : public UbraSetupTest {
protected:
    // Sets the four settings that the dialog's controls show. It must run before RunSetup, because
    // the dialog takes its controls from them when it opens.
    void Configure(const wchar_t* name, BYTE auxiliary, BYTE monitor, BYTE keepRunning) {
        RW().m_Ubra_LCConfig[0].m_strName = name;
        RW().m_Ubra_LCConfig[0].m_byAuxiliaryPump = auxiliary;
        RW().m_bAuxMonitor = monitor;
        RW().m_bKeepLCRunningOnInstrumentClose = keepRunning;
    }
};

TEST_F(UbraRWConfigDlgTest, ShowsTheConfigurationAndOKKeepsTheEdits) {
    Configure(L"Loading pump", 0, 0, 1);
    RW().m_strDigitalInput = L"Injector";
    drive::Script script;
    // The handler is only stored here and runs while RunSetup has the dialog open. An ASSERT
    // inside it leaves the handler alone, not the test, which is why script.finished() is checked
    // afterwards.
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Pump Setup");
        EXPECT_EQ(UbraSetupItem(dialog, IDC_UBRA_RW_PUMP_NAME), L"Loading pump");
        EXPECT_EQ(UbraSetupItem(dialog, IDC_UBRA_RW_TEST_RESULT),
                  L"Press Test to check whether detector is connected.");
        EXPECT_FALSE(UbraSetupChecked(dialog, IDC_UBRA_RW_AUXILIARY_PUMP));
        EXPECT_FALSE(UbraSetupChecked(dialog, IDC_UBRA_RW_USE_MONITOR));
        EXPECT_TRUE(UbraSetupChecked(dialog, IDC_UBRA_RW_KEEP_RUNNING));
        ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_UBRA_RW_PUMP_NAME), L"Main pump"));
        // Each click turns its box over: the monitor goes from 0 to 1 and keep running from 1 to
        // 0. The auxiliary box stays alone, so its 0 must come back unchanged.
        ASSERT_TRUE(UbraSetupClick(dialog, IDC_UBRA_RW_USE_MONITOR));
        ASSERT_TRUE(UbraSetupClick(dialog, IDC_UBRA_RW_KEEP_RUNNING));
        // OK is offered in demo mode, where no port is needed.
        UbraSetupClick(dialog, IDOK);
    });
    SetDemoMode(1);
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(std::wstring(RW().m_Ubra_LCConfig[0].m_strName.GetString()), L"Main pump");
    EXPECT_EQ(RW().m_Ubra_LCConfig[0].m_byAuxiliaryPump, 0);
    EXPECT_EQ(RW().m_bAuxMonitor, 1);
    EXPECT_EQ(RW().m_bKeepLCRunningOnInstrumentClose, 0);
    // No control edits the input's name.
    EXPECT_EQ(std::wstring(RW().m_strDigitalInput.GetString()), L"Injector");
}

TEST_F(UbraRWConfigDlgTest, CancelRestoresWhatTheTestStored) {
    Configure(L"Pump A", 0, 1, 0);
    // A full copy by value, taken before the dialog can write to the configuration, to compare
    // with at the end.
    const CUbraRWConfig before = RW();
    CUbraRWConfig duringTest;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_UBRA_RW_PUMP_NAME), L"Pump B"));
        ASSERT_TRUE(UbraSetupClick(dialog, IDC_UBRA_RW_AUXILIARY_PUMP));
        ASSERT_TRUE(UbraSetupClick(dialog, IDC_UBRA_RW_KEEP_RUNNING));
        // Test stores the controls into the edited configuration first.
        UbraSetupClick(dialog, IDC_UBRA_RW_TEST);
        // Taken while the dialog is still open. It proves that the edits had reached the
        // configuration, without which the comparison after Cancel would hold even if nothing were
        // restored.
        duringTest = RW();
        UbraSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(std::wstring(duringTest.m_Ubra_LCConfig[0].m_strName.GetString()), L"Pump B");
    EXPECT_EQ(duringTest.m_Ubra_LCConfig[0].m_byAuxiliaryPump, 1);
    EXPECT_EQ(duringTest.m_bKeepLCRunningOnInstrumentClose, 1);
    // Compares the whole configuration, so a setting that the test does not name must be restored
    // as well.
    EXPECT_TRUE(RW() == before);
}

// The monitor box is looked at on opening and after each of two clicks on the auxiliary box. In
// the first case it goes from free and unchecked to checked and locked, then to checked and free.
// In the second the stored monitor is 0, yet the box opens checked and locked because the pump is
// auxiliary.
TEST_F(UbraRWConfigDlgTest, AnAuxiliaryPumpAlwaysHasItsMonitor) {
    struct Step {
        bool monitorChecked;
        bool monitorEnabled;
    };
    const struct {
        const char* name;
        BYTE auxiliary;
        BYTE monitor;
        Step atOpen, afterClick, afterSecondClick;
        // Two clicks bring the auxiliary box back to where it began, so the stored value equals
        // the one configured.
        BYTE storedAuxiliary;
    } cases[] = {
        // Checking checks and locks the monitor; unchecking frees it checked.
        {"monitor off", 0, 0, {false, true}, {true, false}, {true, true}, 0},
        {"auxiliary at open", 1, 0, {true, false}, {true, true}, {true, false}, 1},
    };
    SetDemoMode(1);
    for (const auto& c : cases) {
        Configure(L"Pump", c.auxiliary, c.monitor, 0);
        Step seen[3];
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // Reads both properties at once, since a box can be checked and free or checked and
            // locked.
            auto look = [&](Step& step) {
                step.monitorChecked = UbraSetupChecked(dialog, IDC_UBRA_RW_USE_MONITOR);
                step.monitorEnabled = UbraSetupEnabled(dialog, IDC_UBRA_RW_USE_MONITOR);
            };
            look(seen[0]);
            UbraSetupClick(dialog, IDC_UBRA_RW_AUXILIARY_PUMP);
            look(seen[1]);
            UbraSetupClick(dialog, IDC_UBRA_RW_AUXILIARY_PUMP);
            look(seen[2]);
            UbraSetupClick(dialog, IDOK);
        });
        EXPECT_EQ(RunSetup(), IDOK) << c.name;
        EXPECT_TRUE(script.finished()) << c.name;
        // The comparison waits until the dialog has closed, so a mismatch is reported with its
        // case and step and cannot keep the handler from pressing OK.
        const Step want[3] = {c.atOpen, c.afterClick, c.afterSecondClick};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[i].monitorChecked, want[i].monitorChecked) << c.name << " step " << i;
            EXPECT_EQ(seen[i].monitorEnabled, want[i].monitorEnabled) << c.name << " step " << i;
        }
        EXPECT_EQ(RW().m_Ubra_LCConfig[0].m_byAuxiliaryPump, c.storedAuxiliary) << c.name;
        // Both cases start with the monitor at 0 and end with 1: what the auxiliary box forced on
        // is stored, even after that box is cleared again.
        EXPECT_EQ(RW().m_bAuxMonitor, 1) << c.name;
    }
}

TEST_F(UbraRWConfigDlgTest, WithoutAPortOKIsOfferedOnlyInDemoMode) {
    // No serial port exists in these tests (no KVO_COM<n> setting).
    for (const bool demo : {false, true}) {
        SetDemoMode(demo ? 1 : 0);
        // Starts as the opposite of what is expected, so the check fails if the handler never ran.
        bool okEnabled = !demo;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            okEnabled = UbraSetupEnabled(dialog, IDOK);
            // Cancel closes the dialog in both modes, while OK may be disabled.
            UbraSetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(okEnabled, demo) << "demo " << demo;
    }
}

TEST_F(UbraRWConfigDlgTest, TheTestInDemoModeOrWithoutALineChangesNoConfiguration) {
    // A serial number unlike "DemoSN", so that storing the demo answer in the device's
    // configuration would show.
    RO().SetSerialNumber(L"4711");
    RW().m_SerialPipeConfig.m_nPort = 140;  // not present
    // Both configurations are copied after the port and the serial number are set, so the two
    // cases are held against the same start.
    const CUbraROConfig roBefore = RO();
    const CUbraRWConfig rwBefore = RW();
    const struct {
        bool demo;
        const wchar_t* status;
    } cases[] = {{true, L"DemoSN"}, {false, L"Device not found."}};
    for (const auto& c : cases) {
        SetDemoMode(c.demo ? 1 : 0);
        EXPECT_EQ(StatusAfterTest(), c.status) << "demo " << c.demo;
        EXPECT_TRUE(RO() == roBefore) << "demo " << c.demo;
        EXPECT_TRUE(RW() == rwBefore) << "demo " << c.demo;
        // The line must not be left open after the test, in demo mode or after a failed try.
        EXPECT_FALSE(UbraLineOpen(*Device())) << "demo " << c.demo;
    }
}

TEST_F(UbraRWConfigDlgTest, HelpExplainsThePortTheTestAndTheAuxiliaryOption) {
    const struct {
        int control;
        DWORD_PTR help;
        const wchar_t* text;
    } cases[] = {
        {IDC_UBRA_RW_COM_PORT, 1203, L"Select available COM port."},
        {IDC_UBRA_RW_TEST, 1205, L"Tries to read device identification information."},
        {IDC_UBRA_RW_AUXILIARY_PUMP, 1207, L"Option for behaving the pump as Auxiliary pump."},
    };
    drive::Script script;
    script.dialog([&](HWND dialog) {
        for (const auto& c : cases) {
            // The help gives a context number and a text, and both are checked because either
            // could be wired to another control.
            const auto [help, text] = UbraHelpOver(dialog, c.control);
            EXPECT_EQ(help, c.help) << c.control;
            EXPECT_EQ(text, c.text) << c.control;
        }
        UbraSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(script.finished());
}

TEST_F(UbraRWConfigDlgTest, WithoutADeviceTheTestOnlyReports) {
    // Must exist before OnTest is called, since it collects the assert raised there.
    kvo::base::AssertCapture asserts;
    CUbraRWConfigDlg dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.GetRWConfig(), nullptr);
    // Called directly, without DoModal, so the dialog has no window either. The missing device
    // must end in one assert report and a return, not in a use of the null pointer.
    dialog.OnTest();
    const auto reports = asserts.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"m_pDevice");
}

}  // namespace
}  // namespace ubra_setup_test
