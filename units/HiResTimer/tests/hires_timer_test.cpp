/*
 * Checks that the timer initialises itself on a first reading, that its millisecond, second and
 * integer readings agree, and that a real sleep is measured plausibly.
 */
#include "HiResTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

TEST(HiResTimer, InitialisesOnceAndAgreesWithItself) {
    // Readings before the explicit start initialise the timer themselves.
    const double early = GetHiResTimeMs();
    EXPECT_GT(early, 0.0);
    EXPECT_EQ(InitHiResTimer(), 1);
    const double frequency = kvo::hirestimer::g_dFrequency.load();
    EXPECT_EQ(InitHiResTimer(), 1);  // a second start changes nothing
    EXPECT_EQ(kvo::hirestimer::g_dFrequency.load(), frequency);
    EXPECT_EQ(kvo::hirestimer::g_dCountsPerMs.load(), frequency / 1000.0);

    const LONGLONG counter = GetHiResCounter();
    const double ms = GetHiResTimeMs();
    const double sec = GetHiResTimeSec();
    const LONGLONG msInt = GetHiResTimeMsInt();
    // The counter was read before ms and is divided by the same counts per millisecond, so ms
    // cannot be smaller.
    EXPECT_GE(ms, counter / (frequency / 1000.0));
    EXPECT_NEAR(sec * 1000.0, ms, 50.0);
    EXPECT_LE(static_cast<double>(msInt), GetHiResTimeMs());
    // Truncation drops less than 1 ms and msInt was read after ms, so it lies at most 1 ms below.
    EXPECT_GE(static_cast<double>(msInt), ms - 1.0);
}

TEST(HiResTimer, MeasuresAnInterval) {
    const double start = GetHiResTimeMs();
    const double startSec = GetHiResTimeSec();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double elapsed = GetHiResTimeMs() - start;
    // One millisecond below the sleep leaves room for rounding between the sleep's clock and the
    // counter.
    EXPECT_GE(elapsed, 99.0);
    EXPECT_LT(elapsed, 400.0);  // generous for loaded CI machines
    EXPECT_NEAR((GetHiResTimeSec() - startSec) * 1000.0, elapsed, 50.0);
}

}  // namespace
