// Tick counts across the 32-bit wrap and the performance counter.
#include <gtest/gtest.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <chrono>
#include <cstdint>

#include "kvo/win/kernel.h"

namespace {

struct TickOffset {
    explicit TickOffset(ULONGLONG start) { kvo::win::setTickOffsetForTests(start); }
    ~TickOffset() { kvo::win::setTickOffsetForTests(std::nullopt); }
};

TEST(TickCount, WrapSafeDifferenceMeasuresAWindowAcrossTheWrap) {
    // Start 150 ms before the 32-bit tick count wraps and measure 320 ms.
    TickOffset offset(0xFFFFFFFFull - 150);
    const DWORD a = GetTickCount();
    const ULONGLONG a64 = GetTickCount64();
    Sleep(320);
    const DWORD b = GetTickCount();
    const ULONGLONG b64 = GetTickCount64();

    EXPECT_GT(a, 0xFFFFFFFFu - 1000);
    EXPECT_LT(b, a) << "the 32-bit count should have wrapped";
    const DWORD elapsed = static_cast<DWORD>(b - a);
    EXPECT_GE(elapsed, 320u);
    EXPECT_LT(elapsed, 320u + 500u);
    // The 64-bit count runs on past 2^32; its low half is the 32-bit count.
    EXPECT_GT(b64, 0xFFFFFFFFull);
    // Each pair was read a moment apart, so allow a millisecond or two.
    EXPECT_NEAR(double(b64 - a64), double(elapsed), 2.0);
    EXPECT_NEAR(double(std::int32_t(static_cast<DWORD>(b64) - b)), 0.0, 2.0);
    EXPECT_LT(DWORD(timeGetTime() - b), 1000u);  // the same clock as GetTickCount
}

// The setting is read once, at a process's first tick-count call, so it is
// checked in a fresh child process that runs only this test.
TEST(TickCount, StartsAtTheOffsetSetting) {
    constexpr ULONGLONG kStart = 4294967000ull;
    if (std::getenv("KVO_TICK_OFFSET_CHILD")) {
        // A distinct exit code proves the child really ran this test.
        const ULONGLONG ticks = GetTickCount64();
        std::_Exit(ticks >= kStart && ticks < kStart + 5000 ? 42 : 1);
    }
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = "--gtest_filter=TickCount.StartsAtTheOffsetSetting";
    char* argv[] = {self, filter.data(), nullptr};
    std::vector<std::string> env = {"KVO_TICK_OFFSET=" + std::to_string(kStart), "KVO_TICK_OFFSET_CHILD=1"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KVO_TICK_OFFSET", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "1: the child saw a tick count outside the configured start";
}

TEST(TickCount, FollowsTheMonotonicClockWithoutAnOffset) {
    kvo::win::setTickOffsetForTests(std::nullopt);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const ULONGLONG monotonicMs = ULONGLONG(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    const ULONGLONG ticks = GetTickCount64();
    EXPECT_GE(ticks, monotonicMs);
    EXPECT_LT(ticks - monotonicMs, 1000u);
}

TEST(PerformanceCounter, RunsAtItsStatedFrequency) {
    LARGE_INTEGER frequency{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    auto start = std::chrono::steady_clock::now();
    Sleep(60);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double counted = double(b.QuadPart - a.QuadPart) / double(frequency.QuadPart);
    EXPECT_GE(counted, 0.060);
    EXPECT_NEAR(counted, wall, 0.01);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Sleep, SleepsAtLeastTheGivenTime) {
    struct Case {
        DWORD ms;
        bool alertable;
    } cases[] = {{0, false}, {1, false}, {30, false}, {30, true}};
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        if (c.alertable)
            EXPECT_EQ(SleepEx(c.ms, TRUE), 0u);
        else
            Sleep(c.ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.ms));
    }
}

}  // namespace
