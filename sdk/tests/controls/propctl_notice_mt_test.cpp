// The runtime's threads tell a bound property control that the channel's
// state changed; the control reads the state on its own window thread when
// the notice arrives. However many notices a thread sends while the window
// is busy, the status ends up showing the state as it last was.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "propctl_fixture.h"

namespace {

using namespace proptest;
namespace drive = kvo::user::drive;

TEST(PropertyNotices, AChannelThreadsNoticesLeaveTheLatestStateShown) {
    PropModule module;
    kvo::sdk::test::FakeDevice* device = module.addDevice(1);
    ASSERT_TRUE(device);
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    CSubDevice* channel = device->GetSubDevice(0, CLSID_FakeDetector);
    auto* state = dynamic_cast<PropState*>(channel->GetState());
    ASSERT_TRUE(channel && state);
    state->SetState(1);
    state->SetReady(true);

    std::atomic<bool> done{false};
    std::thread runtime([&] {
        for (int i = 0; i < 400; ++i) {
            state->busy = (i % 2) == 0;
            channel->NotifyStateChanged();
        }
        state->busy = true;  // the last word: busy
        channel->NotifyStateChanged();
        done = true;
    });
    HWND status = ::GetDlgItem(host.window(), 210);
    HWND send = ::GetDlgItem(host.window(), 212);
    while (!done) drive::pump();
    runtime.join();
    drive::pump();
    EXPECT_EQ(drive::text(status), L"Fixture Status: Busy");
    EXPECT_FALSE(drive::isEnabled(send));
}

}  // namespace
