// A run starts and ends at one instant for every channel of an indivisible
// device: a frame that the receive thread is handing to the channels is
// either before the run mark in all of them or after it in all of them, so
// the run's first and last rows are whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "ControlCodes.h"
#include "kvo/mfc/module_state.h"
#include "support/link_support.h"
#include "support/model_fixture.h"
#include "support/scripted_link.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::test::CLSID_FakeDetector;

// The channel's points, NaN marks written as "mark".
std::vector<std::string> drain(CSubDevice* channel) {
    std::vector<std::string> points;
    double block[64];
    long count = 64;
    while (channel->GetData(block, count) && count > 0) {
        for (long i = 0; i < count; ++i) points.push_back(std::isnan(block[i]) ? "mark" : std::to_string(block[i]));
        count = 64;
    }
    return points;
}

TEST(RunBoundary, EveryChannelGetsItsMarkAtTheSameInstant) {
    const std::vector<long> codes = {CONTROL_RUN_START, CONTROL_RUN_END, CONTROL_RUN_STOP, CONTROL_RUN_ABORT,
                                     CONTROL_RUN_CANCEL};
    for (long code : codes) {
        SCOPED_TRACE(code);
        kvo::sdk::test::FakeModule module("BoundaryModule");
        AFX_MANAGE_STATE(&module.state);
        kvo::sdk::test::FakeDevice* device = module.addDevice(1);
        ASSERT_NE(device, nullptr);
        // Bound to the station: active channels.
        kvo::sdk::test::RecordingEvents events;
        device->m_bSecondForm = true;
        ASSERT_TRUE(device->AddSubDevice(CLSID_FakeDetector, &events));
        CSubDevice* first = device->GetSubDevice(0, CLSID_FakeDetector);
        CSubDevice* second = device->GetSubDevice(1, CLSID_FakeDetector);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        if (code != CONTROL_RUN_START) {
            ASSERT_TRUE(device->Start(first, CONTROL_RUN_START));
        }

        // A frame half delivered, as the receive thread hands it to the
        // channels one after the other.
        std::atomic<bool> halfway{false};
        std::thread frame([&] {
            std::lock_guard delivery(device->GetLink().deliveryLock());
            const double value = 7.0;
            first->WriteData(1, &value);
            halfway = true;
            std::this_thread::sleep_for(50ms);
            second->WriteData(1, &value);
        });
        while (!halfway) std::this_thread::yield();
        EXPECT_TRUE(device->Start(first, code));
        frame.join();

        const std::vector<std::string> before = {"7.000000", "mark"};
        const std::vector<std::string> inRun = {"mark", "7.000000", "mark"};
        const auto& expected = code == CONTROL_RUN_START ? before : inRun;
        EXPECT_EQ(drain(first), expected);
        EXPECT_EQ(drain(second), expected) << "the row is whole";
        device->Disconnect();
    }
}

// The receive thread holds the delivery lock while the module handles a
// frame: a run boundary on another thread waits for the whole frame.
TEST(RunBoundary, FramesAreHandedToTheModuleUnderTheDeliveryLock) {
    kvo::sdktest::ScriptedHost host;
    kvo::sdk::DeviceLink link(host.device(), host);
    std::atomic<int> heldElsewhere{0};
    std::atomic<int> checked{0};
    host.protocol.onFrame = [&] {
        auto other = std::async(std::launch::async, [&] {
            const bool free = link.deliveryLock().try_lock();
            if (free) link.deliveryLock().unlock();
            return free;
        });
        if (!other.get()) ++heldElsewhere;
        ++checked;
    };
    link.start(0);
    ASSERT_TRUE(kvo::sdktest::waitFor([&] { return link.isConnected(); }));
    for (int i = 0; i < 3; ++i) host.pipe.load()->push("st:" + std::to_string(i));
    ASSERT_TRUE(kvo::sdktest::waitFor([&] { return checked >= 3; }));
    EXPECT_EQ(heldElsewhere.load(), 3);
    link.stop();
}

}  // namespace
