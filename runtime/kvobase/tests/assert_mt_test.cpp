#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kvo/base/assert.h"
#include "kvobase.h"

using kvo::base::AssertReport;

TEST(AssertReportThreads, ReportsFromManyThreadsAllArriveWhileSinksAreSwapped) {
    constexpr int kThreads = 8, kEach = 500;
    std::atomic<int> delivered{0};
    auto counting = [&](const AssertReport& r) {
        EXPECT_EQ(r.expression, L"x");
        delivered.fetch_add(1);
    };
    auto previous = kvo::base::setAssertSink(counting);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Replacing the sink with an equal one while reports fly must lose none.
        while (!stop.load()) kvo::base::setAssertSink(counting);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) KvoAssertFailed(L"mt", t, L"x");
        });
    for (auto& th : threads) th.join();
    stop = true;
    swapper.join();
    kvo::base::setAssertSink(std::move(previous));
    EXPECT_EQ(delivered.load(), kThreads * kEach);
}

TEST(AssertReportThreads, ReplacingTheSinkWaitsForReportsInFlight) {
    std::atomic<bool> entered{false};
    std::atomic<bool> replacedWhileRunning{false};
    std::atomic<bool> replaced{false};
    auto previous = kvo::base::setAssertSink([&](const AssertReport&) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (replaced.load()) replacedWhileRunning = true;
    });
    std::thread reporter([] { KvoAssertFailed(L"slow", 1, L"x"); });
    while (!entered.load()) std::this_thread::yield();
    kvo::base::setAssertSink(std::move(previous));
    replaced = true;
    reporter.join();
    EXPECT_FALSE(replacedWhileRunning.load());
}

TEST(AssertReportThreads, CaptureGoingAwayDuringAReportLosesNothing) {
    // Captures come and go while another thread reports: every report lands
    // in exactly one of them, and none reaches a capture already destroyed
    // (the address sanitizer sees that if it happens).
    kvo::base::AssertCapture outer;
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread reporter([&] {
        while (!stop.load()) {
            KvoAssertFailed(L"r", 1, L"x");
            made.fetch_add(1);
        }
    });
    std::size_t inInner = 0;
    for (int i = 0; i < 200; ++i) {
        kvo::base::AssertCapture inner;
        std::this_thread::yield();
        inner.stop();
        inInner += inner.count();  // final: nothing arrives after stop
    }
    stop = true;
    reporter.join();
    EXPECT_EQ(inInner + outer.count(), static_cast<std::size_t>(made.load()));
}
