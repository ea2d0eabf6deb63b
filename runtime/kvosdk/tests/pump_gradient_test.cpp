// The pump gradient (evaluation, shares, key-tree round trip, solvent
// order) and the pump channel's work without the runner thread: method
// activation, lengths, abort, close and the auxiliary pump.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/kinds_fixture.h"

using namespace kvo::sdk::test;

namespace {

CPumpGradient gradientOf(std::vector<CPumpGradientRow> rows) {
    CPumpGradient g;
    // EXPECT is used because a failing ASSERT returns without a value, which does not compile
    // here. After a refused table the test goes on with the gradient in its constructed state.
    EXPECT_TRUE(g.SetRows(rows));
    return g;
}

struct EvalCase {
    const char* name;
    std::vector<CPumpGradientRow> rows;
    double at;
    double flow;
    double percent[4];
};

TEST(PumpGradient, EvaluatesByLinearInterpolationHoldingTheEnds) {
    // The flow rises by 0.1 and the first share falls by 10 for each unit of time, so at 2.5 the
    // flow is 1.25 and the shares are 75 and 25.
    const std::vector<CPumpGradientRow> ramp = {row(0, 1.0, 100, 0), row(10, 2.0, 0, 100)};
    // Outside the table the nearest row holds. Where two rows share a time, the later one wins, so
    // the step at 5.0 already gives a flow of 2.0. Shares of 20 and 20 add up to 40 and are scaled
    // by 2.5 to 50 and 50.
    const EvalCase cases[] = {
        {"before the first row", {row(2, 1.0, 80, 20), row(4, 3.0, 20, 80)}, 0.5, 1.0, {80, 20, 0, 0}},
        {"at the first row", ramp, 0.0, 1.0, {100, 0, 0, 0}},
        {"between rows", ramp, 2.5, 1.25, {75, 25, 0, 0}},
        {"halfway", ramp, 5.0, 1.5, {50, 50, 0, 0}},
        {"after the last row", ramp, 99.0, 2.0, {0, 100, 0, 0}},
        {"one row", {row(0, 0.7, 30, 30, 40)}, 3.0, 0.7, {30, 30, 40, 0}},
        {"a step at equal times", {row(0, 1, 100), row(5, 1, 100), row(5, 2, 0, 100), row(9, 2, 0, 100)}, 5.0,
         2.0, {0, 100, 0, 0}},
        // Thirds round to 33.3 each; the largest share takes the missing
        // tenth so that the sum is exactly 100.
        {"shares summing to 100", {row(0, 1.0, 100.0 / 3, 100.0 / 3, 100.0 / 3)}, 0.0, 1.0, {33.4, 33.3, 33.3, 0}},
        {"shares scaled to 100", {row(0, 1.0, 20, 20)}, 0.0, 1.0, {50, 50, 0, 0}},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CPumpGradient g = gradientOf(c.rows);
        double flow = -1, percent[4] = {};
        ASSERT_TRUE(g.Evaluate(c.at, flow, percent));
        EXPECT_NEAR(flow, c.flow, 1e-12);
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(percent[i], c.percent[i], 1e-9) << "solvent " << i;
            sum += percent[i];
        }
        EXPECT_NEAR(sum, 100.0, 1e-9);
    }
    CPumpGradient empty;
    // A new gradient may come with a row of its own, so the rows are removed first. With none left
    // there is nothing to hold or interpolate, and Evaluate fails.
    empty.RemoveAllRows();
    double flow = 0, percent[4] = {};
    EXPECT_FALSE(empty.Evaluate(1.0, flow, percent));
}

TEST(PumpGradient, RefusesTablesNoPumpCanRun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<CPumpGradientRow>> bad = {
        {row(5, 1, 100), row(4, 1, 100)},  // out of time order
        {row(-1, 1, 100)},                 // negative time
        {row(0, -0.1, 100)},               // negative flow
        {row(0, nan, 100)},                // not a number
        {row(0, 1, 120)},                  // share above 100
        {row(0, 1, 100, -1)},              // negative share
    };
    // A valid table goes in first. SetRows takes a table whole or not at all, so this row must
    // still be there after the refusals.
    CPumpGradient g = gradientOf({row(0, 1.5, 100)});
    for (const auto& rows : bad) EXPECT_FALSE(g.SetRows(rows));
    EXPECT_EQ(g.GetRows(), std::vector<CPumpGradientRow>{row(0, 1.5, 100)});
    // AddRow applies the same checks to a single row: time -2 is refused, while 3 follows the row
    // at 0 and makes the count 2.
    EXPECT_FALSE(g.AddRow(row(-2, 1, 100)));
    EXPECT_TRUE(g.AddRow(row(3, 1, 100)));
    EXPECT_EQ(g.GetRowCount(), 2);
}

TEST(PumpGradient, RoundTripsThroughTheKeyTreeAndRefusesDamagedTables) {
    CPumpGradient g = gradientOf({row(0, 1.0, 90, 10), row(7.5, 2.5, 10, 80, 10)});
    g.SetSolventName(1, L"Acetonitrile");
    CKeyNode node;
    g.Save(&node);
    CPumpGradient back;
    ASSERT_TRUE(back.Load(&node));
    // Equality covers the rows; the solvent name is checked on its own as well.
    EXPECT_TRUE(back == g);
    EXPECT_EQ(back.GetSolventName(1), CString(L"Acetonitrile"));
    EXPECT_DOUBLE_EQ(back.GetLength(), 7.5);

    // A table the station's file damaged leaves the gradient in force.
    CKeyNode* table = node.FindChild(CPumpGradient::kKeyName);
    ASSERT_NE(table, nullptr);
    table->FindChild(L"Row1")->SetValue(L"Time", -3.0);
    EXPECT_FALSE(back.Load(&node));
    // The time is put back so that the row count is the only thing wrong in the next attempt.
    table->FindChild(L"Row1")->SetValue(L"Time", 7.5);
    table->SetValue(L"RowCount", static_cast<long>(CPumpGradient::kMaxRows + 1));
    EXPECT_FALSE(back.Load(&node));
    table->SetValue(L"RowCount", 3L);  // more rows than stored
    EXPECT_FALSE(back.Load(&node));
    CKeyNode empty;
    EXPECT_FALSE(back.Load(&empty));
    EXPECT_FALSE(back.Load(nullptr));
    // Five loads have failed by now and the gradient still equals the saved one, so Load must
    // check the whole table before it replaces anything.
    EXPECT_TRUE(back == g);
}

TEST(PumpGradient, SolventOrderPlacesTheStationsColumnOnThePumpsChannel) {
    CPumpGradient station = gradientOf({row(0, 1.0, 70, 30), row(5, 2.0, 40, 60)});
    station.SetSolventName(0, L"Water");
    station.SetSolventName(1, L"Methanol");
    CKeyNode node;
    station.Save(&node);

    CPumpGradient pump;  // one row: another shape, taken whole first
    // Places the station's solvent 1 on the pump's channel 2. The pump takes over times and flows
    // as well, so its shares on that channel become 30 and 60, and the solvent's name moves with
    // them.
    ASSERT_TRUE(pump.ApplySolventOrder(&node, 2, 1, nullptr));
    const auto rows = pump.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].m_dPercent[2], 30);
    EXPECT_DOUBLE_EQ(rows[1].m_dPercent[2], 60);
    EXPECT_DOUBLE_EQ(rows[1].m_dFlow, 2.0);
    EXPECT_EQ(pump.GetSolventName(2), CString(L"Methanol"));

    // Channels run from 0 to 3, so 4 and -1 are refused, as is a node without a stored gradient.
    // The rows stay as they were in each case.
    EXPECT_FALSE(pump.ApplySolventOrder(&node, 4, 0, nullptr));
    EXPECT_FALSE(pump.ApplySolventOrder(&node, 0, -1, nullptr));
    CKeyNode none;
    EXPECT_FALSE(pump.ApplySolventOrder(&none, 0, 0, nullptr));
    EXPECT_EQ(pump.GetRows(), rows);

    const auto steps = pump.GetChannelSteps(2);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_DOUBLE_EQ(steps[1].m_dTime, 5.0);
    // A channel's step carries its part of the total flow: 60 percent of 2.0 is 1.2.
    EXPECT_DOUBLE_EQ(steps[1].m_dFlow, 1.2);
    EXPECT_TRUE(pump.GetChannelSteps(4).empty());
}

TEST(LCSpecificMethod, KeepsPressureLimitsAndRefusesCrossedOnes) {
    CLCSpecificMethod m;
    EXPECT_EQ(m.m_nPressureUnits, CPressure::pu_MPa);
    EXPECT_DOUBLE_EQ(m.GetMaxPressure(), 40.0);
    m.SetPressureLimits(1.0, 7.0, CPressure::pu_MPa);
    CKeyNode node;
    m.Save(&node);
    CLCSpecificMethod back;
    ASSERT_TRUE(back.Load(&node));
    EXPECT_TRUE(back == m);
    // A minimum of 9 lies above the stored maximum of 7. The load fails and the method keeps its
    // earlier minimum of 1.
    node.SetValue(L"MinPressure", 9.0);
    EXPECT_FALSE(back.Load(&node));
    EXPECT_DOUBLE_EQ(back.GetMinPressure(), 1.0);
}

// ---- the pump channel ----------------------------------------------------------------------------

class PumpChannel : public ::testing::Test {
protected:
    PumpChannel() : scope(&module.state) {
        master = module.pump(0);
        second = module.pump(1);
        // The check for null avoids a crash in the constructor if the module gives no pump; the
        // tests can then report it.
        gradient = master ? master->GetGradient() : nullptr;
    }

    // Must stay declared before scope. Members are built in this order and destroyed in reverse,
    // and scope takes the address of module.state and restores the earlier MFC module state when
    // it goes.
    KindsModule module;
    AFX_MAINTAIN_STATE2 scope;
    TestLC* master = nullptr;
    TestLC* second = nullptr;
    CPumpGradient* gradient = nullptr;
};

TEST_F(PumpChannel, ChannelsShareOneGradientAndTheMasterDrives) {
    ASSERT_NE(master, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(gradient, nullptr);
    // Both channels and the device's shared slot hold the same pointer, so a change made through
    // one channel is seen by the other.
    EXPECT_EQ(second->GetGradient(), gradient);
    EXPECT_EQ(module.device->GetSharedCommonMethod(CLCSubDevice::kGradientSlot), gradient);
    EXPECT_TRUE(master->IsGradientMaster());
    EXPECT_FALSE(second->IsGradientMaster());
    EXPECT_EQ(master->GetChannelSubDevices(), (std::vector<CLCSubDevice*>{master, second}));
    EXPECT_EQ(master->GetKind(), CSubDevice::KIND_LC);
    EXPECT_EQ(second->GetSolventIndex(), 1);
}

TEST_F(PumpChannel, MethodLengthIsTheLastRowsTime) {
    ASSERT_TRUE(gradient->SetRows({row(0, 1, 100), row(12.5, 1, 100)}));
    EXPECT_DOUBLE_EQ(master->GetMethodLength(), 12.5);
    // The second channel gives the same length because it reads the shared gradient. Without rows
    // the length becomes METHOD_FINISHED.
    EXPECT_DOUBLE_EQ(second->GetActiveLength(), 12.5);
    gradient->RemoveAllRows();
    EXPECT_EQ(master->GetMethodLength(), CSubDevice::METHOD_FINISHED);
}

TEST_F(PumpChannel, RunPreparationSetsTheInitialSetPointsAndAppliesThemOnce) {
    ASSERT_TRUE(gradient->SetRows({row(0, 2.0, 75, 25), row(10, 1.0, 0, 100)}));
    EXPECT_TRUE(module.device->Start(master, CONTROL_INIT_RUN));
    // The set points come from the row at time 0: 75 percent of a flow of 2.0 is 1.5 for the
    // master and 25 percent is 0.5 for the second channel.
    EXPECT_DOUBLE_EQ(master->GetSetFlow(), 1.5);
    EXPECT_DOUBLE_EQ(second->m_dSetFlow, 0.5);
    EXPECT_EQ(master->recorder()->accepts(), 1);
    EXPECT_EQ(second->recorder()->accepts(), 0);  // only the master talks to the pump
    const auto applies = master->recorder()->applies();
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_TRUE(applies[0].master);
    // One apply on the master carries the flows of both channels, in channel order.
    EXPECT_EQ(applies[0].flows, (std::vector<double>{1.5, 0.5}));
    EXPECT_TRUE(second->recorder()->applies().empty());

    // Sending applies the set points again even though none of them has changed.
    EXPECT_TRUE(master->SendMethod(nullptr, false));  // sending activates again
    EXPECT_EQ(master->recorder()->applies().size(), 2u);
}

TEST_F(PumpChannel, AbortStopsTheFlowAndRunEndKeepsIt) {
    // Both channels start with a flow, so the zeros after the abort show that it was really taken
    // away.
    master->m_dSetFlow = 1.0;
    second->m_dSetFlow = 1.0;
    EXPECT_TRUE(module.device->Start(master, CONTROL_RUN_END));
    EXPECT_TRUE(master->recorder()->stops().empty());
    EXPECT_TRUE(module.device->Start(master, CONTROL_RUN_ABORT));
    EXPECT_EQ(master->recorder()->stops(), std::vector<long>{2});
    const auto applies = master->recorder()->applies();
    ASSERT_FALSE(applies.empty());
    // The abort also clears the set points of both channels; the last flows applied are zero, not
    // the earlier 1.0.
    EXPECT_EQ(applies.back().flows, (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(second->recorder()->stops().empty());
}

TEST_F(PumpChannel, ClosingTheInstrumentStopsTheFlowThroughTheModule) {
    EXPECT_TRUE(module.device->Start(master, CONTROL_INSTRUMENT_CLOSING));
    EXPECT_EQ(master->recorder()->stops(), std::vector<long>{2});
}

TEST_F(PumpChannel, FlowFallsBackToTheSetPointAndTheAuxiliaryPumpNeedsAReachablePump) {
    master->m_dSetFlow = 0.8;
    // Starts true so that the false expected below must come from the call. Without a measured
    // value GetFlow returns the set point, but pressure has none to fall back on and reads 0.
    bool measured = true;
    EXPECT_DOUBLE_EQ(master->GetFlow(measured), 0.8);
    EXPECT_FALSE(measured);
    measured = true;
    EXPECT_DOUBLE_EQ(master->GetPressure(measured), 0.0);
    EXPECT_FALSE(measured);

    EXPECT_TRUE(master->SetAuxiliaryPumpFlow(0.3));
    // Negative and infinite flows are refused, and the 0.3 accepted before stays in force.
    EXPECT_FALSE(master->SetAuxiliaryPumpFlow(-1.0));
    EXPECT_FALSE(master->SetAuxiliaryPumpFlow(std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(master->GetAuxiliaryPumpFlow(), 0.3);
    // Communication is not running and demo mode is off: nothing is sent.
    EXPECT_FALSE(master->SetAuxiliaryPump(true));
    // The pump counts as switched on although the call returned false: the wanted state is kept
    // even when it could not be sent.
    EXPECT_TRUE(master->IsAuxiliaryPumpOn());
    EXPECT_TRUE(master->recorder()->applies().empty());
    SetDemoMode(1);
    EXPECT_TRUE(master->SetAuxiliaryPump(true));
    EXPECT_EQ(master->recorder()->applies().size(), 1u);
    EXPECT_TRUE(master->SetAuxiliaryPump(false));
    EXPECT_EQ(master->recorder()->stops(), std::vector<long>{2});
    // Demo mode is set by a free function and not through the fixture, so it is switched off again
    // for the tests that follow.
    SetDemoMode(0);
}

}  // namespace
