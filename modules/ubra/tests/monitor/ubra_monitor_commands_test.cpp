// The Ubra monitor's buttons against the scripted line pump: the lines Stop,
// Purge and Resume send, the operator action each files (kind 5 during a
// run, else 3; the auxiliary pump's texts when the pump serves as one), the
// purge dialog's flow in the user's unit and its Cancel, a stop the pump
// refuses told to the user, a panel without its pump, and demo mode.
#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "ModuleText.h"
#include "UbraPurgeDlg.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "ubra_monitor_fixture.h"

namespace ubra_monitor_test {
namespace {

using UbraMonitorCommands = UbraMonitorTest;

// The order matters: the flow goes to zero first, then the state is read, then idle is written.
// The tests that expect this list script state 2 as the answer to the read.
const Lines kStopLines = {"#FSw000\n", "#STr\n", "#STw0\n"};

// Kind and text vary independently over the four cases: the run alone picks 5 or 3, and the role
// alone picks the string. A running auxiliary pump thus files 5 with the auxiliary text.
TEST_F(UbraMonitorCommands, StopSendsNoFlowAndIdleAndFilesTheActionByRunAndRole) {
    struct Case {
        bool running, aux;
        Action action;
    };
    const Case cases[] = {
        {true, false, {5, IDS_UBRA_MON_STOPPED}},
        {false, false, {3, IDS_UBRA_MON_STOPPED}},
        {false, true, {3, IDS_UBRA_MON_AUX_STOPPED}},
        {true, true, {5, IDS_UBRA_MON_AUX_STOPPED}},
    };
    Peer().AcknowledgeWrites();
    Peer().Reply("#STr\n", "STr2\n");
    for (const Case& c : cases) {
        // The peer keeps its lines from one case to the next, and the whole list is compared
        // below, so it has to be emptied here.
        Peer().ClearSeen();
        SetRunning(c.running);
        SetAuxiliaryPump(c.aux);
        // A nonzero flow before the click makes the zero checked afterwards the work of this stop,
        // not a leftover of the previous case.
        m_Module.Pump()->SetSetFlow(2.0);
        OpenPanel();
        // A fresh capture per case, opened just before the click, holds the actions of this click
        // alone.
        kvo::sdk::MessageCapture messages;
        Click(IDC_UBRA_MON_STOP);
        EXPECT_EQ(Peer().Seen(), kStopLines) << c.running << c.aux;
        EXPECT_DOUBLE_EQ(m_Module.Pump()->GetSetFlow(), 0.0);
        EXPECT_EQ(Actions(messages), std::vector<Action>{c.action}) << c.running << c.aux;
    }
    EXPECT_TRUE(Boxes().empty());
    // The filed actions are compared by string id, so the wording behind the ids is checked
    // separately.
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_STOPPED, L""), L"Pump was stopped manually.");
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_AUX_STOPPED, L""), L"Auxiliary pump was stopped manually.");
}

TEST_F(UbraMonitorCommands, AStopThePumpRefusesIsTold) {
    Peer().AcknowledgeWrites();
    Peer().Reply("#STr\n", "STr2\n");
    // Only the idle write is refused. The flow line and the state read are still answered, which
    // is why the full stop sequence is seen before the warning appears.
    Peer().Reply("#STw0\n", "STwERR\n");
    OpenPanel();
    Click(IDC_UBRA_MON_STOP);
    EXPECT_EQ(Peer().Seen(), kStopLines);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, L"Warning");
    EXPECT_EQ(Boxes()[0].second, L"The pump did not confirm the stop. Check the pump and its connection!");
}

TEST_F(UbraMonitorCommands, PurgeConfirmedRunsThePumpThroughPurgeAtTheModelsLargestFlow) {
    struct Case {
        const wchar_t* model;
        long flowUnit;
        bool aux;
        const wchar_t* shown;
        Lines lines;
        Action action;
    };
    // The dialog shows the user's unit while the line stays in ml/min: for UBRAS100, 100 ml/min is
    // shown as 100 * 1000 = 100000 µl/min, but the pump is sent "#FSw100". The flow line comes
    // first, then the states 0, 1 and 3 in that order.
    const Case cases[] = {
        {L"UBRAS050", CFlow::fu_mlmin, false, L"50 ml/min", {"#FSw050\n", "#STw0\n", "#STw1\n", "#STw3\n"},
         {3, IDS_UBRA_MON_PURGED}},
        {L"UBRAS100", CFlow::fu_ulmin, true, L"100000 \u00b5l/min", {"#FSw100\n", "#STw0\n", "#STw1\n", "#STw3\n"},
         {3, IDS_UBRA_MON_AUX_PURGED}},
    };
    Peer().AcknowledgeWrites();
    Peer().Reply("#STr\n", "STr0\n");
    for (const Case& c : cases) {
        Peer().ClearSeen();
        m_Module.RO()->SetModelText(c.model);
        Units().m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        SetAuxiliaryPump(c.aux);
        OpenPanel();
        kvo::sdk::MessageCapture messages;
        std::wstring caption, flow;
        bool warned = false;
        drive::Script script;
        // The script is set up before the click that opens the dialog. It copies the texts into
        // locals before pressing OK, so they can be compared once the dialog has closed.
        script.dialog([&](HWND dialog) {
            caption = drive::text(dialog);
            warned = drive::findByText(dialog, L"Warning: Open by-pass valve before purging!") != nullptr;
            flow = drive::text(::GetDlgItem(dialog, IDC_UBRA_PURGE_FLOW));
            drive::click(::GetDlgItem(dialog, IDOK));
        });
        Click(IDC_UBRA_MON_PURGE);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(caption, L"Purge");
        EXPECT_TRUE(warned);
        EXPECT_EQ(flow, c.shown);
        EXPECT_EQ(Peer().Seen(), c.lines) << c.model;
        EXPECT_FALSE(State()->GetPurgeRequest()) << "the apply took the request";
        EXPECT_EQ(Actions(messages), std::vector<Action>{c.action}) << c.model;
    }
    // Two blanks, as the station's message list has it.
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_PURGED, L""), L"Pump was purged  manually.");
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_AUX_PURGED, L""), L"Auxiliary pump was purged manually.");
}

TEST_F(UbraMonitorCommands, PurgeCancelledOrDuringARunSendsAndFilesNothing) {
    Peer().AcknowledgeWrites();
    // A flow that neither half of the test may change; it is checked again at the end.
    m_Module.Pump()->SetSetFlow(1.0);
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    drive::Script script;
    script.dialog([](HWND dialog) { drive::click(::GetDlgItem(dialog, IDCANCEL)); });
    Click(IDC_UBRA_MON_PURGE);
    EXPECT_TRUE(script.finished());
    // A click that reaches the panel during a run opens nothing.
    SetRunning(true);
    Refresh();
    // The refresh has disabled the button for the run, so the command is handed to the panel
    // directly to reach its own check. No dialog is scripted for this one.
    Command(IDC_UBRA_MON_PURGE);
    EXPECT_TRUE(Peer().Seen().empty());
    EXPECT_TRUE(Actions(messages).empty());
    EXPECT_FALSE(State()->GetPurgeRequest());
    EXPECT_DOUBLE_EQ(m_Module.Pump()->GetSetFlow(), 1.0);
}

TEST_F(UbraMonitorCommands, ResumeStartsTheMethodAgainAndAnAuxiliaryPumpAtItsInitialFlow) {
    Peer().AcknowledgeWrites();
    Peer().Reply("#STr\n", "STr0\n");
    UBRA_AUX_METHOD_FIELDS fields;
    fields.AuxInitFlow = 4.0;
    m_Module.Method()->SetUbraAuxFields(fields);
    SetAuxiliaryPump(true);
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    Click(IDC_UBRA_MON_RESUME);
    EXPECT_DOUBLE_EQ(m_Module.Pump()->GetAuxiliaryPumpFlow(), 4.0);
    // The filter by prefix leaves other lines of the resume out of the comparison: 4.0 ml/min must
    // go out once, as "#FSw004".
    EXPECT_EQ(Peer().Sent("#FSw"), Lines{"#FSw004\n"});
    EXPECT_EQ(Actions(messages), (std::vector<Action>{{3, IDS_UBRA_MON_AUX_RESUMED}}));

    // A solvent pump goes back to the gradient's first flow.
    Peer().ClearSeen();
    // The panel stays open, so this also shows that the role is looked up at the click and not
    // remembered from opening.
    SetAuxiliaryPump(false);
    CPumpGradientRow start;
    start.m_dTime = 0.0;
    start.m_dFlow = 2.0;
    ASSERT_TRUE(m_Module.Method()->Gradient()->SetRows({start}));
    // A second capture keeps the auxiliary pump's action out of the list compared for this click.
    kvo::sdk::MessageCapture again;
    Click(IDC_UBRA_MON_RESUME);
    EXPECT_EQ(Peer().Sent("#FSw"), Lines{"#FSw002\n"});
    EXPECT_EQ(Actions(again), (std::vector<Action>{{3, IDS_UBRA_MON_RESUMED}}));
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_RESUMED, L""), L"Pump was resumed manually.");
    EXPECT_EQ(LoadModuleText(IDS_UBRA_MON_AUX_RESUMED, L""), L"Auxiliary pump was resumed manually.");
}

TEST_F(UbraMonitorCommands, DemoStopAndPurgeMoveTheSimulatedPumpAndSendNothing) {
    m_Module.SetDemo(true);
    // The simulated pump starts in state 2 with flow, so both zeros after the stop are real
    // changes.
    m_Module.Device()->SetSimulatedState(2);
    m_Module.Device()->SetSimulatedFlow(3.0);
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    Click(IDC_UBRA_MON_STOP);
    EXPECT_EQ(m_Module.Device()->GetSimulatedState(), 0);
    EXPECT_DOUBLE_EQ(m_Module.Device()->GetSimulatedFlow(), 0.0);

    drive::Script script;
    script.dialog([](HWND dialog) { drive::click(::GetDlgItem(dialog, IDOK)); });
    Click(IDC_UBRA_MON_PURGE);
    EXPECT_TRUE(script.finished());
    // No model is set in this test; the flow is the one the UBRAS050 case above sends.
    EXPECT_DOUBLE_EQ(m_Module.Device()->GetSimulatedFlow(), 50.0);
    EXPECT_FALSE(State()->GetPurgeRequest()) << "no purge left for the real pump";
    EXPECT_TRUE(Peer().Seen().empty());
    // One capture spans both clicks, so the order of the two actions is checked too.
    EXPECT_EQ(Actions(messages), (std::vector<Action>{{3, IDS_UBRA_MON_STOPPED}, {3, IDS_UBRA_MON_PURGED}}));
}

TEST_F(UbraMonitorCommands, APanelWithoutItsPumpReportsAndSendsNothing) {
    OpenPanel();
    // Binding again with a null pump keeps the window and the device, leaving the pump as the one
    // thing the handlers lack.
    m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), nullptr);
    kvo::sdk::MessageCapture messages;
    kvo::base::AssertCapture capture;
    for (int id : {IDC_UBRA_MON_STOP, IDC_UBRA_MON_PURGE, IDC_UBRA_MON_RESUME}) Command(id);
    const auto reports = capture.reports();
    // One report per command: a handler that went on past its check could report again or send
    // lines.
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) {
        // The text is the asserted expression itself, so renaming that variable in the panel
        // breaks this test.
        EXPECT_EQ(r.expression, L"pLC!=0");
        EXPECT_EQ(r.source, CUbraMonitorPanel::kSource);
    }
    EXPECT_TRUE(Peer().Seen().empty());
    EXPECT_TRUE(Actions(messages).empty());
}

// The flow is passed in ml/min and converted before rounding to a whole number: 6.89 becomes 7,
// not 6, and 10.0 becomes 10000 in µl/min.
TEST(UbraPurgeFlowText, TheFlowInTheUsersUnitWithoutDecimals) {
    EXPECT_EQ(UbraPurgeFlowText(10.0, CFlow::fu_mlmin), L"10 ml/min");
    EXPECT_EQ(UbraPurgeFlowText(6.89, CFlow::fu_mlmin), L"7 ml/min");
    EXPECT_EQ(UbraPurgeFlowText(10.0, CFlow::fu_ulmin), L"10000 \u00b5l/min");
}

}  // namespace
}  // namespace ubra_monitor_test
