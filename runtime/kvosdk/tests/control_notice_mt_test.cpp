// Windows bound to a device's channels (property and monitor controls) are
// told to refresh after every polling round, one notice waiting at most,
// and no longer once they are detached.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CtrlApp.h"
#include "Device.h"
#include "SubDevice.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/user.h"
#include "support/link_support.h"
#include "support/model_fixture.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::test::CLSID_FakeDetector;
using kvo::sdktest::waitFor;

constexpr UINT kNotice = 0x0900;

// The fixture module's factory with the runtime's pipes, so that the demo
// pipes stand in for them.
class PipeFactory : public kvo::sdk::test::FakeFactory {
public:
    PipeFactory() : FakeFactory("NoticeModule") {}
    CPipe* CreatePipe(CPipeConfig* config, CRWConfig*) override { return RuntimeFactoryOperationB(config); }
};

// Takes the waiting notices off the window's queue; answers how many.
int Drain(HWND window) {
    MSG msg{};
    int taken = 0;
    while (::PeekMessageW(&msg, window, kNotice, kNotice, PM_REMOVE)) ++taken;
    return taken;
}

TEST(ControlNotices, BoundWindowsAreToldAfterEveryPoll) {
    kvo::sdktest::SocketsStarted sockets;
    PipeFactory factory;  // outlives the module's devices
    kvo::sdk::test::FakeModule module("NoticeModule");
    kvo::sdk::test::FakeDevice* device = nullptr;
    {
        AFX_MANAGE_STATE(&module.state);
        module.app->SetFactory(&factory);
        SetDemoMode(1);  // polls without an instrument
        device = module.addDevice(1);
        ASSERT_NE(device, nullptr);
        device->m_nCycle = 20;
    }
    CSubDevice* monitored = device->GetSubDevice(0, CLSID_FakeDetector);
    CSubDevice* other = device->GetSubDevice(1, CLSID_FakeDetector);
    ASSERT_NE(monitored, nullptr);
    ASSERT_NE(other, nullptr);
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"monitor", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                          nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    int control = 0;
    monitored->AttachProperty(window, &control, CSubDevice::CONTROL_MONITOR);
    {
        AFX_MANAGE_STATE(&module.state);
        device->StartCommunication(0);
    }

    ASSERT_TRUE(waitFor([&] { return kvo::user::isMessageQueued(window, kNotice); }));
    // Several rounds later still one notice waits: a window thread that
    // falls behind gets one refresh, not a backlog.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(Drain(window), 1);
    ASSERT_TRUE(waitFor([&] { return kvo::user::isMessageQueued(window, kNotice); })) << "the next round tells again";

    monitored->DetachProperty(&control, CSubDevice::CONTROL_MONITOR);
    Drain(window);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(Drain(window), 0) << "a detached window hears nothing";

    {
        AFX_MANAGE_STATE(&module.state);
        device->StopCommunication();
        SetDemoMode(0);
    }
    ::DestroyWindow(window);
}

}  // namespace
