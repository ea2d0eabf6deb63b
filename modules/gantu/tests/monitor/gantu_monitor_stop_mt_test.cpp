// The monitor's Stop during a gradient program: the program's runner ends
// before the stop goes out, so no later step sets the flow again.
#include <gtest/gtest.h>

#include "LCSubDevice.h"
#include "gantu_monitor_fixture.h"

namespace gantu_monitor_test {
namespace {

using GantuMonitorStop = GantuMonitorTest;

TEST_F(GantuMonitorStop, StopEndsARunningGradientBeforeStoppingThePump) {
    Acknowledge({0x181, 0x123});
    CLCSubDevice* master = m_Module.Channel(0);
    ASSERT_TRUE(master->StartGradient());
    ASSERT_TRUE(master->IsGradientRunning());
    OpenPanel();
    Click(IDC_GANTU_MON_STOP);
    EXPECT_FALSE(master->IsGradientRunning());
    EXPECT_EQ(Sent(0x123).back(), Bytes{2});
}

}  // namespace
}  // namespace gantu_monitor_test
