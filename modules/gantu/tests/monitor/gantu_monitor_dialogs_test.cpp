// The Gantu monitor's purge and solvent-volume dialogs driven as a user
// against the scripted pump: the start values (the pump's purge settings
// held to the limits, the largest share preselected, the pump's volumes),
// the values typed in the station's units and what they send, the bounds a
// field refuses with its range, and a write the pump refuses.
#include <gtest/gtest.h>

#include "GantuROConfig.h"
#include "Units.h"
#include "gantu_monitor_fixture.h"

namespace gantu_monitor_test {
namespace {

using GantuMonitorDialogs = GantuMonitorTest;

std::wstring ItemText(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
// The result tells whether the input was delivered. Callers assert it, so a field that could not
// be typed into is not mistaken for a value the dialog turned down.
bool Type(HWND dialog, int id, const wchar_t* text) { return drive::type(::GetDlgItem(dialog, id), text); }
bool Press(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }

// The pump's purge settings (0x160): 12 ml/min, 1.5 MPa, 5 min.
const Bytes kPumpPurge = {0x00, 0x00, 0x2E, 0xE0, 0x00, 0x96, 0x05};

TEST_F(GantuMonitorDialogs, PurgeStartsWithinTheLimitsAndSendsTheChosenSolvent) {
    // Pressure is shown in bar while the pump works in MPa, so both directions of the conversion
    // are exercised: 1.5 MPa is shown as 15, and a typed 12 is sent as 1.2 MPa.
    m_Module.RW()->m_Gantu_LCConfig[0].m_Units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    // Flow takes four bytes in thousandths, pressure two in hundredths, time one, high byte first:
    // 0x2EE0 is 12000 or 12 ml/min, 0x0096 is 150 or 1.5 MPa, and 5 is the minutes.
    Peer().replies[0x160] = kPumpPurge;
    Acknowledge({0x189, 0x123, 0x161, 0x181});
    PumpStatus s;
    // A tie on purpose. A and B hold 50 each, and the dialog must preselect one solvent, which is
    // the first of the largest.
    s.Shares[0] = s.Shares[1] = 50.0;
    SetStatus(s);
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    std::wstring flow, pressure, flowLabel, pressureLabel, caption;
    std::vector<UINT> checked;
    drive::Script script;
    // The start values are read before anything is typed, as the typing below replaces them and
    // the dialog is gone after OK.
    script.dialog([&](HWND dialog) {
        caption = drive::text(dialog);
        flow = ItemText(dialog, IDC_GANTU_PURGE_FLOW);
        pressure = ItemText(dialog, IDC_GANTU_PURGE_PRESSURE);
        flowLabel = ItemText(dialog, IDC_GANTU_PURGE_FLOW_LABEL);
        pressureLabel = ItemText(dialog, IDC_GANTU_PURGE_PRESSURE_LABEL);
        for (int i = 0; i < GANTU_CHANNELS; ++i)
            checked.push_back(drive::checkState(::GetDlgItem(dialog, IDC_GANTU_PURGE_SOLVENT_A + i)));
        ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_FLOW, L"2.5"));
        ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_PRESSURE, L"12"));
        // The solvent ids are consecutive, so A + 1 is B. It differs from the preselected A, so
        // the composition sent must come from the choice and not from the start value.
        ASSERT_TRUE(Press(dialog, IDC_GANTU_PURGE_SOLVENT_A + 1));
        Press(dialog, IDOK);
    });
    Click(IDC_GANTU_MON_PURGE);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(caption, L"Purge");
    // The pump's 12 ml/min is past the largest flow of 10: held to it.
    EXPECT_EQ(flow, L"10");
    // 1.5 MPa times 10 is 15 bar, which lies within the pressure limit, so unlike the flow it is
    // shown unchanged.
    EXPECT_EQ(pressure, L"15");
    EXPECT_EQ(flowLabel, L"Max. Flow [ml/min]:");
    EXPECT_EQ(pressureLabel, L"Max. Pressure [bar]:");
    EXPECT_EQ(checked, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}))
        << "50/50: the first of equals";

    // 0x160 is the read when the dialog opens, the rest follows OK. The composition goes first,
    // then the stop, then the purge limits ahead of command 101, and last the flow ahead of
    // command 1.
    EXPECT_EQ(Codes(), (std::vector<unsigned short>{0x160, 0x189, 0x123, 0x161, 0x123, 0x181, 0x123}));
    // Two bytes per solvent in tenths of a percent: 0x03E8 is 1000, or 100.0 %, in the second
    // pair.
    EXPECT_EQ(Sent(0x189), (std::vector<Bytes>{{0, 0, 0x03, 0xE8, 0, 0, 0, 0}})) << "all of B";
    // 2.5 ml/min and 12 bar = 1.2 MPa, no time limit.
    EXPECT_EQ(Sent(0x161), (std::vector<Bytes>{{0x00, 0x00, 0x09, 0xC4, 0x00, 0x78, 0x00}}));
    EXPECT_EQ(Sent(0x123), (std::vector<Bytes>{{2}, {101}, {1}}));
    // The typed 2.5 ml/min is sent again as the flow, in thousandths: 0x09C4 is 2500. The purge
    // settings alone carry it only as the maximum.
    EXPECT_EQ(Sent(0x181), (std::vector<Bytes>{{0x00, 0x00, 0x09, 0xC4}}));
    EXPECT_FALSE(State()->GetPurgeRequest()) << "the apply took the request";
    // With no run in progress the purge is filed as an operator action, type 3, like the stop.
    EXPECT_EQ(Actions(messages), (std::vector<std::pair<long, long>>{{3, IDS_GANTU_MON_PURGED}}));
}

TEST_F(GantuMonitorDialogs, PurgeRefusesValuesPastItsLimitsAndARunningMethod) {
    Peer().replies[0x160] = kPumpPurge;
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    std::vector<std::wstring> texts;
    drive::Script script;
    script.dialog([&](HWND dialog) {
              // 10.5 is just above the largest flow of 10.
              ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_FLOW, L"10.5"));
              Press(dialog, IDOK);  // refused: the dialog stays
              // The flow is made valid first. Otherwise its own message would come up again and
              // the pressure would not be reached.
              ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_FLOW, L"4"));
              ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_PRESSURE, L"0.05"));
              Press(dialog, IDOK);  // refused again
              Press(dialog, IDCANCEL);
          })
        .answer(IDOK)
        .answer(IDOK);
    // Each refused OK raises its box while the purge dialog is still open. The two answers queued
    // after the dialog step close them.
    Click(IDC_GANTU_MON_PURGE);
    EXPECT_TRUE(script.finished());
    for (const auto& box : kvo::user::messageBoxLog()) {
        EXPECT_EQ(box.caption, L"Invalid Input value");
        texts.push_back(box.text);
    }
    // Flow is reported with three decimals and pressure with two. The pressure range is in MPa
    // here, since this test leaves the channel's unit as it was built.
    EXPECT_EQ(texts, (std::vector<std::wstring>{
                         L"Max. purge flow is 10.500, but it should be between 1.000 and 10.000.",
                         L"Max. purge pressure is 0.05, but it should be between 0.10 and 2.00."}));
    // Two refusals and a cancel leave only the read from opening the dialog. No purge request goes
    // out and no operator action is recorded.
    EXPECT_EQ(Codes(), (std::vector<unsigned short>{0x160})) << "nothing but the read";
    EXPECT_TRUE(Actions(messages).empty());

    // During a run the button is disabled, and a click that reaches the
    // panel anyway opens nothing.
    Peer().seen.clear();
    SetRunning(true);
    // The button follows the run state only when the panel refreshes, so setting the flag alone
    // would not disable it yet.
    Refresh();
    EXPECT_FALSE(Enabled(IDC_GANTU_MON_PURGE));
    Command(IDC_GANTU_MON_PURGE);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(GantuMonitorDialogs, DemoPurgeShowsOnTheSimulatedPumpAndLeavesNoRequest) {
    m_Module.SetDemo(true);
    OpenPanel();
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // Only the flow is typed. The pressure keeps its start value, which the dialog must accept
        // as it stands.
        ASSERT_TRUE(Type(dialog, IDC_GANTU_PURGE_FLOW, L"3"));
        Press(dialog, IDOK);
    });
    Click(IDC_GANTU_MON_PURGE);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(Peer().seen.empty()) << "demo: nothing reaches the pump";
    // The panel shows the simulated purge after its next refresh. The typed 3 then appears with
    // three decimals.
    Refresh();
    EXPECT_EQ(Text(IDC_GANTU_MON_STATE), L"Purging");
    EXPECT_EQ(Text(IDC_GANTU_MON_FLOW), L"3.000");
    // Taken by the demo pump: leaving demo mode does not purge the real one.
    EXPECT_FALSE(State()->GetPurgeRequest());
}

// 0x1A2: 1000.5, 500, 0 and 250 ml.
const Bytes kPumpVolumes = {0x00, 0x0F, 0x44, 0x34, 0x00, 0x07, 0xA1, 0x20,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD0, 0x90};

TEST_F(GantuMonitorDialogs, SolventVolumesStartFromThePumpAndAreKeptWhenWritten) {
    // Four bytes per solvent in thousandths of a millilitre, high byte first: 0x000F4434 is
    // 1000500, or 1000.5 ml.
    Peer().replies[0x1A2] = kPumpVolumes;
    Acknowledge({0x1A3});
    OpenPanel();
    std::vector<std::wstring> shown;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        for (int i = 0; i < GANTU_CHANNELS; ++i) shown.push_back(ItemText(dialog, IDC_GANTU_SOLVENT_VOLUME_A + i));
        // Only C is changed, from 0 to 750.25, so the other three must come back exactly as the
        // pump reported them.
        ASSERT_TRUE(Type(dialog, IDC_GANTU_SOLVENT_VOLUME_A + 2, L"750.25"));
        Press(dialog, IDOK);
    });
    Click(IDC_GANTU_MON_SOLVENT_VOLUMES);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"1000.5", L"500", L"0", L"250"}));
    // One request carries all four volumes. The third is the typed one: 0x000B72AA is 750250, or
    // 750.25 ml.
    EXPECT_EQ(Sent(0x1A3), (std::vector<Bytes>{{0x00, 0x0F, 0x44, 0x34, 0x00, 0x07, 0xA1, 0x20, 0x00, 0x0B, 0x72, 0xAA,
                                                0x00, 0x03, 0xD0, 0x90}}));
    const double expected[] = {1000.5, 500.0, 750.25, 250.0};
    // After the write is accepted the configuration holds the same four values, C included.
    for (int i = 0; i < GANTU_CHANNELS; ++i) EXPECT_DOUBLE_EQ(m_Module.RO()->GetSolventVolume(i), expected[i]) << i;
}

TEST_F(GantuMonitorDialogs, SolventVolumesRefusedOrOutOfRangeKeepTheConfiguration) {
    struct Case {
        const char* what;
        bool running;
        std::vector<int> answers;  // boxes before the dialog
        // Doubles as the switch for the dialog step: with null the script expects no dialog and no
        // box after it.
        const wchar_t* typed;      // into A, or null: the dialog does not open
        bool writeRefused;
        std::vector<std::wstring> boxes;
        std::vector<unsigned short> codes;
    };
    const Case cases[] = {
        {"refused by the pump", false, {}, L"20", true, {L"Solvent volumes were not setup successfully!"},
         {0x1A2, 0x1A3}},
        {"past 10000 ml", false, {}, L"10000.5",
         false, {L"Solvent volume A is 10000.500, but it should be between 0.000 and 10000.000."}, {0x1A2}},
        {"run: not now", true, {IDNO}, nullptr, false,
         {L"Analysis is running! Are you sure to setup solvent volumes now?"}, {}},
    };
    for (const Case& c : cases) {
        Peer().seen.clear();
        // A refusal left over from the first case would also apply to the following ones, so it is
        // removed before each pass.
        Peer().faults.clear();
        kvo::user::clearMessageBoxLog();
        Peer().replies[0x1A2] = kPumpVolumes;
        Acknowledge({0x1A3});
        if (c.writeRefused) Peer().faults[0x1A3] = gantu_device_test::GantuScriptedPeer::Fault::Refuse;
        // 7 ml is neither what the pump reports nor what is typed, so the final check can tell an
        // untouched configuration from one filled by the read or by the refused write.
        for (int i = 0; i < GANTU_CHANNELS; ++i) m_Module.RO()->SetSolventVolume(i, 7.0);
        SetRunning(c.running);
        OpenPanel();
        drive::Script script;
        for (int answer : c.answers) script.answer(answer);
        if (c.typed)
            script.dialog([&](HWND dialog) {
                ASSERT_TRUE(Type(dialog, IDC_GANTU_SOLVENT_VOLUME_A, c.typed));
                Press(dialog, IDOK);
                // An out-of-range value leaves the dialog open, so it has to be cancelled for the
                // command to return. If OK has already closed it, there is no window left to press
                // in.
                if (::IsWindow(dialog)) Press(dialog, IDCANCEL);
            });
        // Both cases that open the dialog also raise one box, either the range message or the
        // pump's refusal, and this closes it.
        if (c.typed) script.answer(IDOK);
        Command(IDC_GANTU_MON_SOLVENT_VOLUMES);
        EXPECT_TRUE(script.finished()) << c.what;
        std::vector<std::wstring> boxes;
        for (const auto& box : kvo::user::messageBoxLog()) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(Codes(), c.codes) << c.what;
        // The configuration holds what the pump said it has, never what it
        // refused; without the pump's answer it is left alone.
        const double a = c.codes.empty() ? 7.0 : 1000.5;
        // For the refused write A is 1000.5, not the typed 20, and it is the same after the range
        // refusal. With the run question declined no request was sent, so the 7 remains.
        EXPECT_DOUBLE_EQ(m_Module.RO()->GetSolventVolume(0), a) << c.what;
    }
    // The log still holds the last case only, the declined run question, so this caption belongs
    // to that box.
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Solvent volumes");
}

}  // namespace
}  // namespace gantu_monitor_test
