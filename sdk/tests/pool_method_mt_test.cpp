// Pools of different subdevices attaching and detaching at one index from
// several threads: every attachment holds exactly one reference, the part
// is made once and goes with the last pool.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "pool_fixture.h"

namespace {

using namespace sdkframe_test;

TEST(PoolMethodThreads, ConcurrentAttachmentsKeepOneCountedPart) {
    BareDevice device;
    constexpr int kThreads = 6;
    constexpr int kRounds = 400;
    std::vector<std::unique_ptr<BareSubDevice>> subs;
    for (int i = 0; i < kThreads; ++i) subs.push_back(std::make_unique<BareSubDevice>(&device));
    // One pool stays attached, so every other pool must find its part.
    PDAPool anchor;
    ASSERT_TRUE(anchor.AttachToDevice(7, subs[0].get()));
    CCommonMethod* part = device.GetSharedCommonMethod(7);

    std::atomic<int> foreign{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            PDAPool pool;
            for (int r = 0; r < kRounds; ++r) {
                if (!pool.AttachToDevice(7, subs[static_cast<std::size_t>(t)].get())) foreign++;
                if (pool.GetCommon() != part) foreign++;
                pool.AttachToDevice(r % 2 ? 8 : -1, subs[static_cast<std::size_t>(t)].get());
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(device.GetSharedCommonMethod(7), part);
    EXPECT_EQ(part->GetRefCount(), 1);
    EXPECT_EQ(device.GetSharedCommonMethod(8), nullptr) << "the last pool at 8 deleted its part";
    ASSERT_TRUE(anchor.AttachToDevice(-1, nullptr));
    EXPECT_EQ(device.GetSharedCommonMethod(7), nullptr);
}

}  // namespace
