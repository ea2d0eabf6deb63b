// The family-B monitor over a pump channel: the runtime's notices refresh
// the panel once however many arrive together, the refresh is handled with
// no channel bound, and the hardware-status item opens the bound device's
// configuration only.
#include "lcpump_fixture.h"

namespace lcpumptest {
namespace {

namespace drive = kvo::user::drive;

// Drives a hosted monitor window the way a user and the runtime would, and reads the results from
// its controls and counters. PumpMonitor activates the control and wraps its window; each test
// first builds a module with a device, then connects the monitor to a channel or lets the
// connection fail. Notices from the pump are handled when drive::pump() runs, whereas messages
// sent with SendMessageW are handled before the call returns.
struct PumpMonitor {
    PumpMonitor() { EXPECT_EQ(host.activate(), S_OK); }
    CLCPumpTestMonitor* operator->() const { return host.control; }
    HWND window() const { return host.window(); }
    std::wstring flowText() const { return drive::text(drive::findById(window(), IDC_LCPUMP_FLOW)); }
    void click(int item) const {
        ::SendMessageW(window(), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                       reinterpret_cast<LPARAM>(drive::findById(window(), item)));
    }
    frametest::Hosted<CLCPumpTestMonitor> host;
};

TEST(LCPumpMonitor, NoticesArrivingTogetherRefreshThePanelOnce) {
    // Declared before the monitor so that it is destroyed after it.
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpMonitor monitor;
    ASSERT_EQ(monitor->ConnectDevice(1, 1), S_OK);
    drive::pump();
    CountingLC* pump = module.pump(1, 1);
    auto* state = dynamic_cast<CLCState*>(pump->GetState());
    ASSERT_NE(state, nullptr);

    // Taken after the queue was drained, so refreshes caused by connecting are not counted.
    const int before = monitor->refreshes;
    state->SetFlowAndPressure(0.75, true, 4.0, true);
    // Five notices before the queue runs must add one refresh, not five.
    for (int i = 0; i < 5; ++i) pump->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(monitor->refreshes, before + 1);
    EXPECT_EQ(monitor.flowText(), L"0.750 ml/min");

    // A later notice must refresh again, which shows that the merging does not block further
    // updates.
    state->SetFlowAndPressure(1.25, true, 6.0, true);
    pump->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(monitor->refreshes, before + 2);
    EXPECT_EQ(monitor.flowText(), L"1.250 ml/min");
}

TEST(LCPumpMonitor, AnUnboundMonitorRefreshesAndItsStatusItemDoesNothing) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpMonitor monitor;
    {
        kvo::base::AssertCapture capture;
        // The refused connection leaves the monitor unbound for the rest of the test, and it must
        // also report an assertion.
        EXPECT_EQ(monitor->ConnectDevice(9, 0), E_INVALIDARG);
        const auto reported = proptest::expressions(capture);
        EXPECT_NE(std::find(reported.begin(), reported.end(), L"false"), reported.end());
    }
    const int before = monitor->refreshes;
    // Sent directly, so the refresh is complete when the call returns.
    EXPECT_EQ(::SendMessageW(monitor.window(), WM_KVO_STATUS_NOTICE, 0, 0), 0);
    EXPECT_EQ(monitor->refreshes, before + 1);
    EXPECT_EQ(monitor.flowText(), L"-");
    monitor.click(IDC_LCPUMP_HWSTATUS);
    EXPECT_EQ(module.factory.dialog.shown, 0);

    LONG height = 0;
    kvo::base::AssertCapture quiet;
    // Both outputs are required: either one null is refused.
    EXPECT_EQ(monitor->GetWindowSize(&height, nullptr), E_INVALIDARG);
    EXPECT_EQ(monitor->GetWindowSize(nullptr, &height), E_INVALIDARG);
}

TEST(LCPumpMonitor, TheStatusItemShowsTheBoundDevicesConfiguration) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    PumpMonitor monitor;
    ASSERT_EQ(monitor->ConnectDevice(1, 0), S_OK);
    monitor.click(IDC_LCPUMP_HWSTATUS);
    EXPECT_EQ(module.factory.dialog.shown, 1);
    EXPECT_EQ(module.factory.dialog.title, L"No Communication");
}

}  // namespace
}  // namespace lcpumptest
