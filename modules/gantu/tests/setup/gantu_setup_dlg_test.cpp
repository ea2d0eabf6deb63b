// The Gantu "Pump Setup" dialog against the scripted pump: what it shows,
// which controls the interface and the auxiliary pump enable, the connection
// test with the gradient configuration it reads, the owner's text written,
// demo mode, and OK naming the channels while Cancel restores.
#include "gantu_setup_fixture.h"

#include <algorithm>
#include <vector>

namespace gantu_setup_test {
namespace {

using Codes = std::vector<unsigned short>;

TEST_F(GantuSetupDialogTest, ShowsTheConfigurationAndTheInterfacesControls) {
    // The stored cycle value is not the number shown: 3 reads "4" in the list, and the connection
    // test below expects "Auto" for 0.
    RW().m_nGradCycles = 3;
    RW().m_strPumpName = L"Binary";
    RW().m_bKeepRunningOnClose = 1;
    drive::Script script;
    // The handler has to be registered before RunSetup, which comes back once the dialog is
    // closed, so the handler itself must end with a click that closes it.
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Pump Setup");
        // Address, port and component count are not set in this test; they have to match what the
        // fixture starts with.
        EXPECT_EQ(GantuSetupItem(dialog, IDC_GANTU_RW_IP_ADDRESS), L"127.0.6.179");
        EXPECT_EQ(GantuSetupItem(dialog, IDC_GANTU_RW_PORT), L"10001");
        EXPECT_EQ(GantuSetupItem(dialog, IDC_GANTU_RW_COMPONENTS), L"4");
        EXPECT_EQ(GantuSetupItem(dialog, IDC_GANTU_RW_PUMP_NAME), L"Binary");
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_GANTU_RW_CYCLES)), L"4");
        EXPECT_EQ(GantuSetupChecked(dialog, IDC_GANTU_RW_KEEP_RUNNING), static_cast<UINT>(BST_CHECKED));
        HWND interfaceList = ::GetDlgItem(dialog, IDC_GANTU_RW_INTERFACE);
        EXPECT_EQ(drive::selectionText(interfaceList), L"Ethernet (LAN)");
        EXPECT_TRUE(GantuSetupEnabled(dialog, IDC_GANTU_RW_AUTODETECT));
        ASSERT_TRUE(drive::choose(interfaceList, L"Serial (COM)"));
        EXPECT_FALSE(GantuSetupEnabled(dialog, IDC_GANTU_RW_AUTODETECT));
        // No serial port exists in the tests: a serial line cannot be stored.
        EXPECT_FALSE(GantuSetupEnabled(dialog, IDOK));
        // Going back to Ethernet must free OK again: the lock follows the current selection and
        // does not stick after one visit to the serial line.
        ASSERT_TRUE(drive::choose(interfaceList, L"Ethernet (LAN)"));
        EXPECT_TRUE(GantuSetupEnabled(dialog, IDOK));
        GantuSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(script.finished());
}

TEST_F(GantuSetupDialogTest, AuxiliaryPumpSetsAndLocksUseMonitor) {
    // Starts cleared, so the tick seen later can only come from the click on the auxiliary pump.
    RW().m_bAuxMonitor = 0;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_TRUE(GantuSetupEnabled(dialog, IDC_GANTU_RW_AUX_MONITOR));
        EXPECT_EQ(GantuSetupChecked(dialog, IDC_GANTU_RW_AUX_MONITOR), static_cast<UINT>(BST_UNCHECKED));
        GantuSetupClick(dialog, IDC_GANTU_RW_AUX_PUMP);
        EXPECT_EQ(GantuSetupChecked(dialog, IDC_GANTU_RW_AUX_MONITOR), static_cast<UINT>(BST_CHECKED));
        EXPECT_FALSE(GantuSetupEnabled(dialog, IDC_GANTU_RW_AUX_MONITOR));
        GantuSetupClick(dialog, IDC_GANTU_RW_AUX_PUMP);
        EXPECT_TRUE(GantuSetupEnabled(dialog, IDC_GANTU_RW_AUX_MONITOR));
        // The third click leaves the auxiliary pump ticked (0, 1, 0, 1), so OK has something to
        // store. An even number of clicks would leave it off and fail the checks after RunSetup.
        GantuSetupClick(dialog, IDC_GANTU_RW_AUX_PUMP);
        GantuSetupClick(dialog, IDOK);
    });
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_EQ(RW().m_bAuxPump, 1);
    EXPECT_EQ(RW().m_bAuxMonitor, 1);
}

TEST_F(GantuSetupDialogTest, TestIdentifiesTheGantuAndTakesItsGradientConfiguration) {
    struct Case {
        const char* what;
        const char* name;
        bool silent;
        std::wstring result;
        Codes codes;
        std::wstring components;
    };
    // Request 0x162 follows only when the name in the reply to 0x000 is accepted. Otherwise the
    // test stops after one request and the component count stays at the 4 set before the dialog
    // opens.
    const Case cases[] = {
        {"answering", "GANTU P-2", false, L"GANTU P-2-PX01, fw: 5.64, sn: SN77", {0x000, 0x162}, L"3"},
        {"another instrument", "HELIQ T-1", false, L"Device not found.", {0x000}, L"4"},
        {"silent", "GANTU P-2", true, L"Device not found.", {0x000}, L"4"},
    };
    for (const Case& c : cases) {
        Answering(c.name);
        // Both values differ from what the pump reports, so 3 components and "2" cycles can only
        // have come from its reply, while 4 and "Auto" show that nothing was taken over.
        RW().m_nLCCount = 4;
        RW().m_nGradCycles = 0;
        Peer().faults.clear();
        // The silent peer still records the request it leaves unanswered, which is why that case
        // expects 0x000 in the codes.
        if (c.silent) Peer().faults[0x000] = gantu_device_test::GantuScriptedPeer::Fault::Silent;
        Peer().seen.clear();
        // Filled inside the handler and compared after RunSetup, because the controls can be read
        // only while the dialog exists.
        std::wstring result, components, cycles;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            GantuSetupClick(dialog, IDC_GANTU_RW_TEST);
            result = GantuSetupItem(dialog, IDC_GANTU_RW_TEST_RESULT);
            components = GantuSetupItem(dialog, IDC_GANTU_RW_COMPONENTS);
            cycles = drive::selectionText(::GetDlgItem(dialog, IDC_GANTU_RW_CYCLES));
            GantuSetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Peer().Codes(), c.codes) << c.what;
        EXPECT_EQ(components, c.components) << c.what;
        // Two codes mean the gradient configuration was requested, so the list must have moved
        // from "Auto" to "2".
        EXPECT_EQ(cycles, c.codes.size() > 1 ? L"2" : L"Auto") << c.what;
        // The pipe is closed again.
        EXPECT_FALSE(m_Module.Device()->IsConnected()) << c.what;
    }
    // An instrument that is not found is told in the result field alone; none of the three cases
    // may raise a message box.
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(GantuSetupDialogTest, DemoTestShowsTheDemoSerialAndSendsNothing) {
    // The peer is ready to answer, so a test that really connected would show the pump's own name
    // and serial number instead of the demo one.
    Answering();
    m_Module.SetDemo(true);
    std::wstring tested;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        GantuSetupClick(dialog, IDC_GANTU_RW_TEST);
        tested = GantuSetupItem(dialog, IDC_GANTU_RW_TEST_RESULT);
        GantuSetupClick(dialog, IDCANCEL);
    });
    RunSetup();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(tested, L"DemoSN");
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(GantuSetupDialogTest, OwnersTextIsWrittenOnlyWhenSet) {
    Answering();
    struct Case {
        const char* what;
        UINT editorButton;
        bool writeRefused;
        // Whether the write request reached the pump, not whether it was accepted: the refused
        // case has both this and problemTold set.
        bool written;
        bool problemTold;
    };
    const Case cases[] = {
        {"set", IDOK, false, true, false},
        {"cancelled", IDCANCEL, false, false, false},
        {"write refused", IDOK, true, true, true},
    };
    for (const Case& c : cases) {
        Peer().seen.clear();
        Peer().faults.clear();
        if (c.writeRefused) Peer().faults[0x007] = gantu_device_test::GantuScriptedPeer::Fault::Refuse;
        kvo::user::clearMessageBoxLog();
        std::wstring editorCaption, shown;
        drive::Script script;
        // Two dialogs are nested here. The first handler waits inside its click while the second
        // one works on the editor that click opened; then it cancels the setup. A write seen by
        // the peer therefore comes from the editor's own OK, not from the setup's.
        script.dialog([&](HWND dialog) {
                  GantuSetupClick(dialog, IDC_GANTU_RW_USER_SPEC);
                  GantuSetupClick(dialog, IDCANCEL);
              })
            .dialog([&](HWND editor) {
                editorCaption = drive::text(editor);
                shown = GantuSetupItem(editor, IDC_GANTU_USER_SPEC_EDIT);
                ASSERT_TRUE(drive::type(::GetDlgItem(editor, IDC_GANTU_USER_SPEC_EDIT), L"Column oven, bench 12"));
                GantuSetupClick(editor, c.editorButton);
            });
        RunSetup();
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(editorCaption, L"Setup User's Specification") << c.what;
        // Also holds after the first case has written a new text, since the scripted reply does
        // not follow what is written.
        EXPECT_EQ(shown, L"bench 2") << c.what;
        const auto write = std::find_if(Peer().seen.begin(), Peer().seen.end(),
                                        [](const sync_frame_ref::SeenRequest& r) { return r.code == 0x007; });
        EXPECT_EQ(write != Peer().seen.end(), c.written) << c.what;
        if (write != Peer().seen.end()) {
            // 20 characters, the pump's field.
            std::vector<BYTE> expected(20, 0);
            // The typed text has 21 characters, so its final "2" is cut. The remaining 20 fill the
            // field completely and leave no terminating zero.
            const std::string text = "Column oven, bench 1";
            std::copy(text.begin(), text.end(), expected.begin());
            EXPECT_EQ(write->payload, expected) << c.what;
        }
        const auto boxes = kvo::user::messageBoxLog();
        // The log is cleared for each case, so the count belongs to this case alone; the assertion
        // also guards the access to boxes[0].
        ASSERT_EQ(boxes.size(), c.problemTold ? 1u : 0u) << c.what;
        if (c.problemTold) {
            EXPECT_EQ(boxes[0].text, L"Operation wasn't successful! Communication problem occured.");
            EXPECT_EQ(boxes[0].caption, L"Setup User's Specification");
        }
    }
}

TEST_F(GantuSetupDialogTest, OkNamesTheChannelsAfterThePumpAndCancelRestores) {
    for (UINT button : {IDOK, IDCANCEL}) {
        // Set anew on each pass, because the OK pass leaves 3 components and the name "Left pump"
        // behind.
        RW().m_nLCCount = 4;
        RW().m_strPumpName = L"Gantu";
        RW().NameChannels();
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_GANTU_RW_PUMP_NAME), L"Left pump"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_GANTU_RW_COMPONENTS), L"3"));
            GantuSetupClick(dialog, IDC_GANTU_RW_KEEP_RUNNING);
            GantuSetupClick(dialog, button);
        });
        EXPECT_EQ(RunSetup(), static_cast<INT_PTR>(button));
        EXPECT_TRUE(script.finished());
        if (button == IDOK) {
            EXPECT_EQ(RW().m_nLCCount, 3);
            EXPECT_EQ(RW().m_bKeepRunningOnClose, 1);
            ASSERT_EQ(RW().m_Gantu_LCConfig.size(), 3u);
            // A channel's name is the pump's name, " - " and a letter by position: index 0 gives
            // A, index 2 gives C.
            EXPECT_EQ(std::wstring(RW().m_Gantu_LCConfig[0].m_strName.GetString()), L"Left pump - A");
            EXPECT_EQ(std::wstring(RW().m_Gantu_LCConfig[2].m_strName.GetString()), L"Left pump - C");
        } else {
            EXPECT_EQ(RW().m_nLCCount, 4);
            EXPECT_EQ(RW().m_bKeepRunningOnClose, 0);
            EXPECT_EQ(std::wstring(RW().m_strPumpName.GetString()), L"Gantu");
            EXPECT_EQ(RW().m_Gantu_LCConfig.size(), 4u);
        }
        // The OK pass stored 1. Left so, the Cancel pass would restore 1 and fail its check for 0.
        RW().m_bKeepRunningOnClose = 0;
    }
}

}  // namespace
}  // namespace gantu_setup_test
