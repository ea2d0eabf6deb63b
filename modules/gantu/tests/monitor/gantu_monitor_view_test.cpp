// The Gantu monitor's refresh over the module's device: the lines a few
// status records give (a run with learning, a purge, errors past the three
// listed) in the station's units, the channels' shares and letters, which
// buttons a run, a warning and the run flag enable, and the lamps.
#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Units.h"
#include "gantu_monitor_fixture.h"

namespace gantu_monitor_test {
namespace {

using GantuMonitorRefresh = GantuMonitorTest;

// Builds pump status records by hand, gives them to the fixture's device and reads the monitor's
// controls back as texts, enabled states and lamp states. StatusOf fills the flags, flow, pressure
// and shares, and a test then adds codes or input and output bits before SetStatus hands the
// record over. Flow and pressure go in as ml/min and MPa, the units in which the table's first row
// gets them back unconverted. Once the panel is open, a test that changes the status, units,
// method or firmware text calls Refresh before it reads the controls again.
PumpStatus StatusOf(DWORD flags, double flow, double pressure, std::initializer_list<double> shares) {
    PumpStatus s;
    s.Flags = flags;
    s.TotalFlow = flow;
    s.Pressure = pressure;
    int i = 0;
    // A caller passes at most as many shares as the record has room for. Entries past a shorter
    // list keep what PumpStatus starts with, so an empty list sets none.
    for (double share : shares) s.Shares[i++] = share;
    return s;
}

TEST_F(GantuMonitorRefresh, StatusRecordsGiveTheirLinesInTheStationsUnits) {
    struct Case {
        const char* what;
        PumpStatus status;
        long flowUnit, pressureUnit;
        std::wstring state, flow, flowLabel, pressure, pressureLabel, compensation, learning, errors, warnings;
    };
    // The flag values in the table differ in two bits: 0xC0 is expected to read Running, 0xA0
    // Purging and 0x80 Ready.
    PumpStatus run = StatusOf(0xC0, 1.5, 12.34, {60.0, 40.0});
    run.CompensationMode = 1;
    // With this warning the compensation text gets a trailing star and the button offers to stop
    // learning; the purge record has a compensation mode without it and shows neither.
    run.Warnings.Set(13);  // learning
    // 5.0 ml/min becomes 5000 µl/min, and 0.84 MPa is 8.4 bar, which shows as 8 because bar has no
    // decimals here.
    PumpStatus purge = StatusOf(0xA0, 5.0, 0.84, {0.0, 100.0});
    purge.CompensationMode = 2;
    PumpStatus errors = StatusOf(0x80, 0.0, 0.0, {});
    // Four codes against a list of three: the highest come first, so 45, 40 and 17 are named and 3
    // is left to the dots.
    for (int code : {3, 17, 40, 45}) errors.Errors.Set(code);
    errors.Warnings.Set(2);
    const Case cases[] = {
        {"run in ml/min and MPa", run, CFlow::fu_mlmin, CPressure::pu_MPa, L"Running", L"1.500",
         L"Total Flow [ml/min]", L"12.3", L"Pressure [MPa]", L"Learned 0 (tmp)*", L"Stop learning", L"---", L"13"},
        {"purge in ul/min and bar", purge, CFlow::fu_ulmin, CPressure::pu_bar, L"Purging", L"5000",
         L"Total Flow [\u00b5l/min]", L"8", L"Pressure [bar]", L"Learned 1 (mem)", L"Start learning", L"---", L"---"},
        {"errors past three, l/min and psi", errors, CFlow::fu_lmin, CPressure::pu_psi, L"Ready", L"0.000000",
         L"Total Flow [l/min]", L"0.0", L"Pressure [psi]", L"Off", L"Start learning", L"45,40,17,...", L"2"},
    };
    for (const Case& c : cases) {
        auto& units = m_Module.RW()->m_Gantu_LCConfig[0].m_Units;
        units.m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        units.m_nUnits[CUserUnits::PRESSURE] = c.pressureUnit;
        SetStatus(c.status);
        // The first row opens the panel with its status already set. Later rows reuse it, so
        // Refresh has to renew the unit labels as well as the values.
        if (!m_pHost) OpenPanel();
        Refresh();
        EXPECT_EQ(Text(IDC_GANTU_MON_STATE), c.state) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_FLOW), c.flow) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_FLOW_LABEL), c.flowLabel) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_PRESSURE), c.pressure) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_PRESSURE_LABEL), c.pressureLabel) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_COMPENSATION), c.compensation) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_LEARNING), c.learning) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_ERRORS), c.errors) << c.what;
        EXPECT_EQ(Text(IDC_GANTU_MON_WARNINGS), c.warnings) << c.what;
    }
}

TEST_F(GantuMonitorRefresh, LettersFollowTheValveMapFromItsFirmwareOn) {
    auto* method = dynamic_cast<CGantu_LCMethod*>(m_Module.Channel(0)->GetMethod());
    ASSERT_NE(method, nullptr);
    // The reversed map gives every channel a letter other than its own, so a mix-up of channel and
    // valve cannot pass unnoticed.
    const long valves[GANTU_CHANNELS] = {3, 2, 1, 0};
    std::copy(valves, valves + GANTU_CHANNELS, method->GetGantuSpecific()->m_nValveIndex);
    SetStatus(StatusOf(0xC0, 2.0, 1.0, {10.0, 20.0, 30.0, 40.0}));
    OpenPanel();
    const std::wstring shares[] = {L"10.0 %", L"20.0 %", L"30.0 %", L"40.0 %"};
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        EXPECT_EQ(Text(IDC_GANTU_MON_SHARE_A + i), shares[i]) << i;
        EXPECT_TRUE(Enabled(IDC_GANTU_MON_SHARE_A + i)) << i;
    }
    // Before firmware 5.64 the channels keep their own letters; from it on
    // each shows the valve it draws from.
    State()->SetFirmwareText(L"5.63");
    Refresh();
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        EXPECT_EQ(Text(IDC_GANTU_MON_LETTER_A + i), std::wstring(1, L"ABCD"[i])) << i;
    // Only the firmware text changes between the two passes, so the new letters come from it
    // alone: channel A now shows D, the letter of valve 3.
    State()->SetFirmwareText(L"5.64");
    Refresh();
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        EXPECT_EQ(Text(IDC_GANTU_MON_LETTER_A + i), std::wstring(1, L"DCBA"[i])) << i;
}

class GantuMonitorTwoChannels : public GantuMonitorTest {
protected:
    // The test framework makes a fixture without arguments, so the channel count has to be fixed
    // in a default constructor.
    GantuMonitorTwoChannels() : GantuMonitorTest(2) {}
};

TEST_F(GantuMonitorTwoChannels, ChannelsBeyondThePumpsShowNoShare) {
    SetStatus(StatusOf(0xC0, 2.0, 1.0, {50.0, 50.0}));
    // Channel B's monitor shows the pump's record, which the master keeps.
    OpenPanel(1);
    EXPECT_EQ(Text(IDC_GANTU_MON_FLOW), L"2.000");
    EXPECT_EQ(Text(IDC_GANTU_MON_SHARE_A + 1), L"50.0 %");
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_SHARE_A + 1));
    // C and D are tested for both signs of an absent channel, the dashes and the disabled control.
    for (int i : {2, 3}) {
        EXPECT_EQ(Text(IDC_GANTU_MON_SHARE_A + i), L"---") << i;
        EXPECT_FALSE(Enabled(IDC_GANTU_MON_SHARE_A + i)) << i;
    }
}

TEST_F(GantuMonitorRefresh, RunWarningAndRunFlagEnableTheButtons) {
    OpenPanel();
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_PURGE));
    // Decoding errors is possible without an error code, unlike decoding warnings, which needs a
    // warning.
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_DECODE_ERRORS));
    EXPECT_FALSE(Enabled(IDC_GANTU_MON_DECODE_WARNINGS)) << "no warning code";
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_LOG));

    PumpStatus warned = StatusOf(0x80, 0.0, 0.0, {});
    warned.Warnings.Set(5);
    SetStatus(warned);
    // The status stays at 0x80, which reads as Ready in the table above, so the run comes from
    // this flag and not from the pump's record.
    SetRunning(true);
    Refresh();
    EXPECT_FALSE(Enabled(IDC_GANTU_MON_PURGE));
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_DECODE_ERRORS));
    EXPECT_TRUE(Enabled(IDC_GANTU_MON_DECODE_WARNINGS));
    EXPECT_FALSE(Enabled(IDC_GANTU_MON_LOG));
}

TEST_F(GantuMonitorRefresh, LampsFollowTheActiveLowInputsAndTheOutput) {
    PumpStatus s = StatusOf(0x80, 0.0, 0.0, {});
    // An input is active while its bit is clear: 0x05 is 101 in binary, so bit 1 is clear and the
    // second lamp is lit. The output is not inverted, and 0x01 lights its lamp.
    s.DigitalInputs = 0x05;  // input 2 active
    s.DigitalOutput = 0x01;
    SetStatus(s);
    auto& host = OpenPanel();
    // Already on opening, before any refresh would have run.
    EXPECT_FALSE(host.m_Panel.m_Inputs[0].GetState());
    EXPECT_TRUE(host.m_Panel.m_Inputs[1].GetState());
    EXPECT_FALSE(host.m_Panel.m_Inputs[2].GetState());
    EXPECT_TRUE(host.m_Panel.m_Output.GetState());
    EXPECT_TRUE(host.m_Panel.m_Output.GetAltIcons()) << "the default method leaves the output to the user";
    EXPECT_FALSE(host.Visible(IDC_GANTU_MON_NOTE));

    s.DigitalInputs = 0x06;  // input 1 active
    s.DigitalOutput = 0x00;
    SetStatus(s);
    auto* method = dynamic_cast<CGantu_LCMethod*>(m_Module.Channel(0)->GetMethod());
    ASSERT_NE(method, nullptr);
    // The alternative icons go away once the method drives the output, so this setting is changed
    // together with the second record and both are read after one refresh.
    method->GetGantuSpecific()->m_nDOutCfg = 3;  // follows the pump
    Refresh();
    EXPECT_TRUE(host.m_Panel.m_Inputs[0].GetState());
    EXPECT_FALSE(host.m_Panel.m_Inputs[1].GetState());
    EXPECT_FALSE(host.m_Panel.m_Output.GetState());
    EXPECT_FALSE(host.m_Panel.m_Output.GetAltIcons());
}

}  // namespace
}  // namespace gantu_monitor_test
