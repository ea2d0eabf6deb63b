// What the Heliq monitor shows after a refresh: the state text with its
// readiness, the temperature and its difference to the method's set
// temperature in the user's unit, the on/off button's text and the
// enabling by run and warning, the error and warning lines, and the lamps of
// the control, the inputs and the output.
#include <gtest/gtest.h>

#include "Units.h"
#include "kvo/base/assert.h"
#include "heliq_monitor_fixture.h"

namespace heliq_monitor_test {
namespace {

using HeliqMonitorView = HeliqMonitorTest;

// Each test drives the panel through one path: a ThermostatStatus goes in through SetStatus,
// Refresh brings it to the controls, and Text, Enabled or a lamp's GetState reads the result back.
// OpenPanel comes before the first of these reads, and a changed status, unit or run state is
// checked only after another Refresh. The cases within a test share one open panel, so each also
// shows that the values of the case before it are replaced.
TEST_F(HeliqMonitorView, ShowsStateAndTemperaturesInTheUsersUnit) {
    struct Case {
        const char* what;
        DWORD status;
        long unit;
        const wchar_t *state, *temperature, *difference, *button;
    };
    // Column at 37.5, the method's set temperature 40.
    const Case cases[] = {
        {"ready, Celsius", 0xC0, CTemperature::tu_C, L"Ready", L"37.50 \u00b0C", L"-2.50 \u00b0C", L"Turn Off"},
        {"heating, Fahrenheit", 0xC1, CTemperature::tu_F, L"Heating...", L"99.50 \u00b0F", L"-4.50 \u00b0F",
         L"Turn Off"},
        {"cooling, kelvin", 0xC2, CTemperature::tu_K, L"Cooling...", L"310.65 K", L"-2.50 K", L"Turn Off"},
        {"idle: not ready", 0x80, CTemperature::tu_C, L"Idle", L"37.50 \u00b0C", L"-2.50 \u00b0C", L"Turn On"},
        {"starting up", 0x00, CTemperature::tu_K, L"Init...", L"310.65 K", L"-2.50 K", L"Turn On"},
    };
    // The difference is the temperature less this value: 37.5 - 40 = -2.5. In Fahrenheit it is
    // only scaled, -2.5 * 1.8 = -4.5, while the temperature also takes the offset, 37.5 * 1.8 + 32
    // = 99.5. In kelvin the difference stays -2.5.
    m_Module.Method()->m_Fields.Temperature = 40.0;
    OpenPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThermostatStatus s;
        s.Status = c.status;
        s.Temperature = 37.5;
        SetStatus(s);
        SetUserUnit(c.unit);
        Refresh();
        EXPECT_EQ(Text(IDC_HELIQ_MON_STATE), c.state);
        EXPECT_EQ(Text(IDC_HELIQ_MON_TEMPERATURE), c.temperature);
        EXPECT_EQ(Text(IDC_HELIQ_MON_DIFFERENCE), c.difference);
        EXPECT_EQ(Text(IDC_HELIQ_MON_HEATING), c.button);
        // Both top bits must be set for the lamp: 0xC1 & 0xC0 gives 0xC0 and lights it, while the
        // idle 0x80 leaves it dark.
        EXPECT_EQ(m_pHost->m_Panel.m_ControlOn.GetState(), (c.status & 0xC0) == 0xC0);
    }
}

TEST_F(HeliqMonitorView, ARunDisablesTheControlButtonInfoAndLog) {
    OpenPanel();
    const int during[] = {IDC_HELIQ_MON_HEATING, IDC_HELIQ_MON_INFO, IDC_HELIQ_MON_LOG};
    // The second false shows that the end of a run enables the controls again.
    for (bool running : {false, true, false}) {
        SetRunning(running);
        Refresh();
        for (int id : during) EXPECT_EQ(Enabled(id), !running) << id << " running " << running;
        EXPECT_TRUE(Enabled(IDC_HELIQ_MON_DECODE_ERRORS)) << "always";
    }
}

TEST_F(HeliqMonitorView, ListsErrorsAndWarningsAndEnablesTheWarningDecodeOnlyWithOne) {
    OpenPanel();
    EXPECT_EQ(Text(IDC_HELIQ_MON_ERRORS), L"---");
    EXPECT_EQ(Text(IDC_HELIQ_MON_WARNINGS), L"---");
    EXPECT_FALSE(Enabled(IDC_HELIQ_MON_DECODE_WARNINGS));
    ThermostatStatus s;
    // Four codes are one more than the line shows, so 6 gives way to the dots. Codes 36, 40 and 45
    // also need a mask wider than 32 bits.
    for (int code : {6, 36, 40, 45}) s.ErrorMask.Set(code);
    s.WarningMask.Set(3);
    SetStatus(s);
    Refresh();
    EXPECT_EQ(Text(IDC_HELIQ_MON_ERRORS), L"45,40,36,...") << "three codes, highest first";
    EXPECT_EQ(Text(IDC_HELIQ_MON_WARNINGS), L"3");
    EXPECT_TRUE(Enabled(IDC_HELIQ_MON_DECODE_WARNINGS));
}

TEST_F(HeliqMonitorView, LampsFollowTheInputAndOutputBits) {
    struct Case {
        BYTE inputs, output;
        bool input1, input2, out;
    };
    // A clear input bit is an active input.
    const Case cases[] = {{0x01, 0, false, true, false},
                          {0x02, 1, true, false, true},
                          {0x03, 0xFE, false, false, false},
                          {0x00, 0x01, true, true, true}};
    OpenPanel();
    for (const Case& c : cases) {
        ThermostatStatus s;
        // Input 1 is bit 0 and input 2 is bit 1. With 0x01, bit 0 is set and lamp 1 is dark, while
        // the clear bit 1 lights lamp 2.
        s.DigitalInputs = c.inputs;
        // The output is not inverted and only its bit 0 counts, so 0xFE leaves the lamp dark.
        s.DigitalOutput = c.output;
        SetStatus(s);
        Refresh();
        const CHeliqMonitorPanel& panel = m_pHost->m_Panel;
        EXPECT_EQ(panel.m_Inputs[0].GetState(), c.input1) << int(c.inputs);
        EXPECT_EQ(panel.m_Inputs[1].GetState(), c.input2) << int(c.inputs);
        EXPECT_EQ(panel.m_Output.GetState(), c.out) << int(c.output);
    }
    EXPECT_TRUE(m_pHost->m_Panel.m_Output.IsClickable());
    EXPECT_FALSE(m_pHost->m_Panel.m_Inputs[0].IsClickable());
}

TEST_F(HeliqMonitorView, WithoutAMethodTheRefreshIsReportedAndChangesNothing) {
    OpenPanel();
    EXPECT_EQ(Text(IDC_HELIQ_MON_STATE), L"Idle");
    ThermostatStatus s;
    s.Status = 0xC0;
    SetStatus(s);
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    CBasePoolMethod* method = thermostat->m_pMethod;
    // The pointer is taken out only for the one Refresh below; the saved copy in method puts it
    // back.
    thermostat->m_pMethod = nullptr;
    {
        kvo::base::AssertCapture capture;
        Refresh();
        // Restored before the checks, because a failing ASSERT_EQ leaves the test at once and the
        // fixture would then be torn down with the method still gone.
        thermostat->m_pMethod = method;
        const auto reports = capture.reports();
        // The runtime reports the missing method first, then the monitor.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].expression, L"pMethod");
        EXPECT_EQ(reports[1].source, CHeliqMonitorPanel::kSource);
    }
    EXPECT_EQ(Text(IDC_HELIQ_MON_STATE), L"Idle");
    // With the method back, the same recorded status 0xC0 now reaches the panel, so the earlier
    // refresh stopped before it wrote the state text.
    Refresh();
    EXPECT_EQ(Text(IDC_HELIQ_MON_STATE), L"Ready");
}

}  // namespace
}  // namespace heliq_monitor_test
