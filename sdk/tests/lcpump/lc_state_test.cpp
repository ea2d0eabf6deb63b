// The pump state: flow and pressure with their measured flags, the extra
// busy flag, copying between states, and the runtime's pump channel
// answering the station from it.
#include "lcpump_fixture.h"

namespace lcpumptest {
namespace {

TEST(LCPumpState, AFreshStateHasNoFlowPressureOrExtraFlag) {
    CLCState state;
    EXPECT_EQ(state.GetFlow(), 0.0);
    EXPECT_EQ(state.GetPressure(), 0.0);
    EXPECT_FALSE(state.IsFlowReal());
    EXPECT_FALSE(state.IsPressureReal());
    EXPECT_FALSE(state.IsBusyCondition2());
}

TEST(LCPumpState, TheExtraFlagMakesThePumpBusy) {
    CLCState state;
    // State 1 is not busy by itself, so the extra flag alone decides the answers that follow.
    state.SetState(1);
    EXPECT_FALSE(state.IsBusy());
    state.SetExtraFlag(true);
    EXPECT_TRUE(state.IsBusy());
    state.SetExtraFlag(false);
    EXPECT_FALSE(state.IsBusy());
}

TEST(LCPumpState, CopyTakesThePumpValuesOnlyFromAPumpState) {
    CLCState pump;
    // One value is measured and the other is not, so a copy that swapped or shared the two flags
    // would fail.
    pump.SetFlowAndPressure(1.5, true, 12.25, false);
    pump.SetExtraFlag(true);
    pump.SetState(1);

    CLCState copy;
    copy.CopyFrom(pump);
    EXPECT_EQ(copy.GetFlow(), 1.5);
    EXPECT_TRUE(copy.IsFlowReal());
    EXPECT_EQ(copy.GetPressure(), 12.25);
    EXPECT_FALSE(copy.IsPressureReal());
    EXPECT_TRUE(copy.IsBusyCondition2());
    EXPECT_EQ(copy.GetState(), 1);

    // A plain CState has no pump values to give. The copy's state moves from 1 to 4, while its
    // flow of 1.5 and its extra flag stay as they were.
    CState plain;
    plain.SetState(4);
    copy.CopyFrom(plain);
    EXPECT_EQ(copy.GetState(), 4) << "the framework part is copied";
    EXPECT_EQ(copy.GetFlow(), 1.5) << "the pump part stays";
    EXPECT_TRUE(copy.IsBusyCondition2());

    // Copying a state onto itself must return and leave its values intact.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetPressure(), 12.25);
}

TEST(LCPumpState, ThePumpChannelAnswersFlowAndPressureFromItsState) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    CountingLC* pump = module.pump(1, 0);
    ASSERT_NE(pump, nullptr);
    auto* state = dynamic_cast<CLCState*>(pump->GetState());
    ASSERT_NE(state, nullptr);
    state->SetFlowAndPressure(0.75, true, 8.5, true);
    // An out-parameter that each call overwrites. It begins false and must turn true, then goes
    // back to false once the unmeasured 0.5 is stored, so a stale answer cannot pass.
    bool measured = false;
    EXPECT_EQ(pump->GetFlow(measured), 0.75);
    EXPECT_TRUE(measured);
    EXPECT_EQ(pump->GetPressure(measured), 8.5);
    EXPECT_TRUE(measured);
    state->SetFlowAndPressure(0.5, false, 0.0, false);
    EXPECT_EQ(pump->GetFlow(measured), 0.5);
    EXPECT_FALSE(measured);
}

}  // namespace
}  // namespace lcpumptest
