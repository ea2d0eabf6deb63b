// The monitor's Stop while the gradient runner applies flow on its own
// thread: the runner ends before the stop goes out, so no later step sets
// the flow again, and the pump's last flow line is the stop's.
#include <gtest/gtest.h>

#include <chrono>

#include "ubra_monitor_fixture.h"
#include "wait_for.h"

namespace ubra_monitor_test {
namespace {

using UbraMonitorStop = UbraMonitorTest;

TEST_F(UbraMonitorStop, StopEndsARunningGradientBeforeStoppingThePump) {
    Peer().AcknowledgeWrites();
    Peer().Reply("#STr\n", "STr2\n");
    CPumpGradientRow row;
    row.m_dFlow = 4.0;
    ASSERT_TRUE(m_Module.Method()->Gradient()->SetRows({row}));
    CUbra_LC* pump = m_Module.Pump();
    pump->SetRunnerPeriod(2);
    ASSERT_TRUE(pump->SetSetPointsAt(0.0));
    ASSERT_TRUE(pump->StartGradient());
    ASSERT_TRUE(kvo::test::waitFor([&] { return !Peer().Sent("#FSw004\n").empty(); }, std::chrono::seconds(10)));
    OpenPanel();
    Click(IDC_UBRA_MON_STOP);
    EXPECT_FALSE(pump->IsGradientRunning());
    const Lines flows = Peer().Sent("#FSw");
    ASSERT_FALSE(flows.empty());
    EXPECT_EQ(flows.back(), "#FSw000\n");
    EXPECT_DOUBLE_EQ(pump->GetSetFlow(), 0.0);
}

}  // namespace
}  // namespace ubra_monitor_test
