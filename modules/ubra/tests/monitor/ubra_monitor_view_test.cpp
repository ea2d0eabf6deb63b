// The Ubra monitor's read-outs from the pump's state: the state texts by
// code, flow and pressure in the units of the pump's user record, the input
// indicator following input 1, Purge disabled while a run keeps the pump
// busy, and a refresh without the pump's user record reported and ignored.
#include <gtest/gtest.h>

#include "Units.h"
#include "kvo/base/assert.h"
#include "ubra_monitor_fixture.h"

namespace ubra_monitor_test {
namespace {

using UbraMonitorView = UbraMonitorTest;

TEST_F(UbraMonitorView, StateTextsByCode) {
    const std::pair<long, const wchar_t*> cases[] = {
        {0, L"Idle"}, {1, L"Purge ready"}, {2, L"Run"},     {3, L"Purge run"}, {4, L"Error"},   {5, L"Unknown"},
        {6, L"User cal."}, {7, L"Init"}, {8, L"Factory"}, {9, L"Unknown"},   {-1, L"Unknown"},
    };
    OpenPanel();
    for (const auto& [code, text] : cases) {
        State()->SetPumpState(code);
        Refresh();
        EXPECT_EQ(Text(IDC_UBRA_MON_STATE), text) << code;
    }
}

TEST_F(UbraMonitorView, FlowAndPressureInTheRecordsUnits) {
    struct Case {
        long flowUnit, pressureUnit;
        const wchar_t* flow;
        const wchar_t* pressure;
    };
    const Case cases[] = {
        {CFlow::fu_mlmin, CPressure::pu_MPa, L"1.5 ml/min", L"15.3 MPa"},
        {CFlow::fu_ulmin, CPressure::pu_bar, L"1500.0 \u00b5l/min", L"153.0 bar"},
        {CFlow::fu_lmin, CPressure::pu_psi, L"0.0 l/min", L"2219.1 psi"},
    };
    SetSnapshot(2, 1.5, 15.3);
    for (const Case& c : cases) {
        Units().m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        Units().m_nUnits[CUserUnits::PRESSURE] = c.pressureUnit;
        OpenPanel();
        EXPECT_EQ(Text(IDC_UBRA_MON_FLOW), c.flow);
        EXPECT_EQ(Text(IDC_UBRA_MON_PRESSURE), c.pressure);
    }
    // A new reading shows at the next refresh.
    Units().m_nUnits[CUserUnits::FLOW] = CFlow::fu_mlmin;
    Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_MPa;
    SetSnapshot(0, 2.0, 0.4);
    Refresh();
    EXPECT_EQ(Text(IDC_UBRA_MON_STATE), L"Idle");
    EXPECT_EQ(Text(IDC_UBRA_MON_FLOW), L"2.0 ml/min");
    EXPECT_EQ(Text(IDC_UBRA_MON_PRESSURE), L"0.4 MPa");
}

TEST_F(UbraMonitorView, PurgeIsDisabledWhileARunKeepsThePumpBusy) {
    OpenPanel();
    EXPECT_TRUE(Enabled(IDC_UBRA_MON_PURGE));
    SetRunning(true);
    Refresh();
    EXPECT_FALSE(Enabled(IDC_UBRA_MON_PURGE));
    EXPECT_TRUE(Enabled(IDC_UBRA_MON_STOP));
    EXPECT_TRUE(Enabled(IDC_UBRA_MON_RESUME));
    SetRunning(false);
    Refresh();
    EXPECT_TRUE(Enabled(IDC_UBRA_MON_PURGE));
}

TEST_F(UbraMonitorView, TheIndicatorFollowsInputOne) {
    // Opening shows what the state last stored, before the first refresh.
    SetSnapshot(0, 0.0, 0.0, 0);
    CUbraMonitorPanel& panel = OpenPanel().m_Panel;
    EXPECT_FALSE(panel.m_Input.GetState());
    EXPECT_FALSE(panel.m_Input.IsClickable());
    for (BYTE level : {1, 1, 0, 1}) {
        State()->SetInput1(level);
        Refresh();
        EXPECT_EQ(panel.m_Input.GetState(), level != 0) << int(level);
    }
}

TEST_F(UbraMonitorView, WithoutThePumpsRecordTheRefreshIsReportedAndChangesNothing) {
    SetSnapshot(0, 0.0, 0.0);
    OpenPanel();
    EXPECT_EQ(Text(IDC_UBRA_MON_STATE), L"Idle");
    SetSnapshot(2, 3.0, 1.0);
    auto records = m_Module.RW()->m_Ubra_LCConfig;
    m_Module.RW()->m_Ubra_LCConfig.clear();
    {
        kvo::base::AssertCapture capture;
        Refresh();
        const auto reports = capture.reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().expression, L"p");
        EXPECT_EQ(reports.back().source, CUbraMonitorPanel::kSource);
    }
    EXPECT_EQ(Text(IDC_UBRA_MON_STATE), L"Idle");
    EXPECT_EQ(Text(IDC_UBRA_MON_FLOW), L"0.0 ml/min");
    m_Module.RW()->m_Ubra_LCConfig = records;
    Refresh();
    EXPECT_EQ(Text(IDC_UBRA_MON_STATE), L"Run");
    EXPECT_EQ(Text(IDC_UBRA_MON_FLOW), L"3.0 ml/min");
}

}  // namespace
}  // namespace ubra_monitor_test
