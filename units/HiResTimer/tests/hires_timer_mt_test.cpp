// First readings on several threads at once, before anyone initialised the
// timer: each gets a sane time and the thread sanitizer sees no race.
#include "HiResTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(HiResTimerThreads, ConcurrentFirstReadings) {
    ASSERT_FALSE(kvo::hirestimer::g_bInitialised.load());
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            double last = 0;
            for (int i = 0; i < 1000; ++i) {
                const double now = GetHiResTimeMs();
                if (!(now > 0) || now < last) ++bad;
                last = now;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(InitHiResTimer(), 1);
}

}  // namespace
