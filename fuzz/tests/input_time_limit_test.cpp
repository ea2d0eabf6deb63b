// The fuzz targets' time budget: an input is charged now and then for the
// sanitizer's own rounds, so one run over the budget is run again, and only
// a second run over it fails the input.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "input_time_limit.h"

namespace {

using namespace std::chrono_literals;
using kvo::fuzz::WithinTimeBudget;

constexpr kvo::fuzz::Duration kBudget = 20ms;

// Spends `d` of the thread's processor time, as a slow parse would.
void spend(kvo::fuzz::Duration d) {
    const kvo::fuzz::Duration until = kvo::fuzz::ThreadTime() + d;
    while (kvo::fuzz::ThreadTime() < until) {
    }
}

TEST(FuzzTimeBudget, ARunOverTheBudgetOnceIsRunAgainAndAnswersTheSecondRun) {
    int calls = 0;
    const int answered = WithinTimeBudget(kBudget, [&] {
        if (++calls == 1) spend(3 * kBudget);
        return calls;
    });
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(calls, 2);

    // A refused input (the parser throws) over the budget once is also run
    // again, and what the second run throws goes on.
    calls = 0;
    EXPECT_THROW(WithinTimeBudget(kBudget,
                                  [&] {
                                      if (++calls == 1) spend(3 * kBudget);
                                      throw std::runtime_error("refused");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST(FuzzTimeBudget, ARunWithinTheBudgetRunsOnce) {
    int calls = 0;
    WithinTimeBudget(kBudget, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    calls = 0;
    EXPECT_THROW(WithinTimeBudget(kBudget, [&] { ++calls, throw std::runtime_error("refused"); }), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

TEST(FuzzTimeBudgetDeathTest, AnInputOverTheBudgetTwiceFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WithinTimeBudget(kBudget, [] { spend(2 * kBudget); }), "budget 20 ms");
    EXPECT_DEATH(WithinTimeBudget(kBudget,
                                  [] {
                                      spend(2 * kBudget);
                                      return 1;
                                  }),
                 "budget 20 ms");
    EXPECT_DEATH(WithinTimeBudget(kBudget,
                                  [] {
                                      spend(2 * kBudget);
                                      throw std::runtime_error("refused");
                                  }),
                 "budget 20 ms");
}

}  // namespace
