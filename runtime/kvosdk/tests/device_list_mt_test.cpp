// The device list under concurrency: station threads looking devices up
// while another deletes them. A pinned device (CDeviceRef) is never
// destroyed under its holder; DeleteDevice waits for other threads' pins
// and defers to the caller's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

TEST(DeviceListThreads, ConcurrentLookupsAndDeletesNeverSeeADestroyedDevice) {
    FakeModule module("mt");
    constexpr int kDevices = 40;
    for (int i = 1; i <= kDevices; ++i) ASSERT_NE(module.addDevice(i), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<long> uses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            AFX_MANAGE_STATE(&module.state);
            while (!stop.load()) {
                for (int n = 1; n <= kDevices; ++n) {
                    CDeviceRef ref(n);
                    if (!ref) continue;
                    // Touch the device and a channel while pinned.
                    EXPECT_EQ(ref->GetDevNo(), n);
                    if (CSubDevice* s = ref->GetSubDevice(0, CLSID_FakeDetector)) {
                        EXPECT_EQ(s->GetDevice(), ref.Get());
                    }
                    ++uses;
                    if ((n + t) % 7 == 0) std::this_thread::yield();
                }
            }
        });
    }
    std::thread deleter([&] {
        AFX_MANAGE_STATE(&module.state);
        // The deletes begin once the readers are at work; on a loaded machine
        // they could otherwise be over before any reader ran.
        while (uses.load() == 0) std::this_thread::yield();
        for (int n = 1; n <= kDevices; ++n) {
            if (n % 2) {
                DeleteDevice(static_cast<long>(n));
            } else if (CDevice* d = FindDevice(n)) {
                DeleteDevice(d);
            }
            EXPECT_EQ(FindDevice(n), nullptr);
        }
    });
    deleter.join();
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_GT(uses.load(), 0);
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), kDevices);
    AFX_MANAGE_STATE(&module.state);
    EXPECT_EQ(module.app->GetDeviceCount(), 0);
}

TEST(DeviceListThreads, DeleteWaitsForAnotherThreadsPin) {
    FakeModule module("pin");
    ASSERT_NE(module.addDevice(5), nullptr);
    std::atomic<bool> pinned{false}, release{false};
    std::thread holder([&] {
        AFX_MANAGE_STATE(&module.state);
        CDeviceRef ref(5);
        ASSERT_TRUE(ref);
        pinned = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Still whole while pinned, though unregistered by now.
        EXPECT_EQ(ref->GetDevNo(), 5);
        EXPECT_EQ(FindDevice(5), nullptr);
    });
    while (!pinned.load()) std::this_thread::yield();
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        AFX_MANAGE_STATE(&module.state);
        DeleteDevice(5L);
        deleted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deleted.load());
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 0);
    release = true;
    holder.join();
    deleter.join();
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 1);
}

// A COM entry that looked the device up and then deletes it (DelDev through
// the framework's lookup) must neither deadlock nor use a freed device.
TEST(DeviceListThreads, DeletingTheDeviceTheCallerHasPinnedDefersTheDestruction) {
    FakeModule module("self");
    ASSERT_NE(module.addDevice(3), nullptr);
    AFX_MANAGE_STATE(&module.state);
    {
        CDeviceRef ref(3);
        ASSERT_TRUE(ref);
        DeleteDevice(ref.Get());
        EXPECT_EQ(FindDevice(3), nullptr);
        EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 0);
        EXPECT_EQ(ref->GetDevNo(), 3);
    }
    EXPECT_EQ(module.factory.m_nDevicesDestroyed.load(), 1);
    CDeviceRef none(3);
    EXPECT_FALSE(none);
}

}  // namespace
