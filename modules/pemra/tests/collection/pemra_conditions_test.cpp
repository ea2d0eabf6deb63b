// The signal filters and the fraction conditions on small signals worked
// out by hand: the filter's alpha, level and slope; the level, slope and
// combined rules with their states and end flags; no signal, no decision.
#include <gtest/gtest.h>

#include <vector>

#include "Pemra_FRCCondition.h"
#include "Pemra_FRCSignalFilters.h"

namespace {

struct LevelSlope {
    double level, slope;
};

std::vector<LevelSlope> FeedOneByOne(CPemra_FRCSignalFilters& filters, long number, std::vector<double> samples) {
    std::vector<LevelSlope> out;
    for (double x : samples) {
        LevelSlope r{};
        EXPECT_TRUE(filters.PutSamples(number, &x, 1, r.level, r.slope));
        out.push_back(r);
    }
    return out;
}

TEST(PemraSignalFilter, AlphaFromTheLength) {
    struct Case {
        int length, N;
        double alpha;
    } cases[] = {{1, 1, 1.0}, {3, 3, 0.5}, {9, 9, 0.2}, {0, 1, 1.0}, {-4, 1, 1.0}, {256, 256, 2.0 / 257},
                 {300, 256, 2.0 / 257}};
    for (const auto& c : cases) {
        CFRCValue value;
        value.SetLength(c.length);
        EXPECT_EQ(value.N, c.N) << c.length;
        EXPECT_DOUBLE_EQ(value.alpha, c.alpha) << c.length;
        EXPECT_EQ(value.count, 0) << c.length;
    }
    const CFRCValue fresh;
    EXPECT_EQ(fresh.N, 1);
    EXPECT_EQ(fresh.alpha, 1.0);
}

TEST(PemraSignalFilter, LevelAndSlopeBySample) {
    CPemra_FRCSignalFilters filters;
    // Length 1 follows the signal: the slope is the last difference.
    const auto raw = FeedOneByOne(filters, 2, {3.0, 5.0, 4.0});
    EXPECT_EQ(raw[0].level, 3.0);
    EXPECT_EQ(raw[0].slope, 0.0);
    EXPECT_EQ(raw[1].level, 5.0);
    EXPECT_EQ(raw[1].slope, 2.0);
    EXPECT_EQ(raw[2].level, 4.0);
    EXPECT_EQ(raw[2].slope, -1.0);

    // Length 3 (alpha 0.5): the first sample after the new length is the
    // level itself.
    filters.SetSignalFilter(2, 3);
    EXPECT_FALSE(filters.GetSignalLevel(2, nullptr, nullptr));
    const auto smooth = FeedOneByOne(filters, 2, {4.0, 8.0, 8.0, 0.0});
    const LevelSlope expected[] = {{4.0, 0.0}, {6.0, 2.0}, {7.0, 1.0}, {3.5, -3.5}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(smooth[i].level, expected[i].level) << i;
        EXPECT_EQ(smooth[i].slope, expected[i].slope) << i;
    }
    double level = 0.0, slope = 0.0;
    ASSERT_TRUE(filters.GetSignalLevel(2, &level, &slope));
    EXPECT_EQ(level, 3.5);
    EXPECT_EQ(slope, -3.5);
    EXPECT_TRUE(filters.GetSignalLevel(2, nullptr, &slope));

    // A block of samples gives the same as one by one.
    CPemra_FRCSignalFilters block;
    block.SetSignalFilter(0, 3);
    const double samples[] = {4.0, 8.0, 8.0, 0.0};
    ASSERT_TRUE(block.PutSamples(0, samples, 4, level, slope));
    EXPECT_EQ(level, 3.5);
    EXPECT_EQ(slope, -3.5);
    EXPECT_FALSE(block.PutSamples(0, samples, 0, level, slope));
    EXPECT_FALSE(block.PutSamples(0, nullptr, 4, level, slope));

    // Filters of other numbers are untouched, and new ones start empty.
    EXPECT_FALSE(filters.GetSignalLevel(7, &level, &slope));
}

TEST(PemraSignalFilter, ResetForgetsSamplesAndFollowsTheSignal) {
    CPemra_FRCSignalFilters filters;
    filters.SetSignalFilter(1, 3);
    FeedOneByOne(filters, 1, {4.0, 8.0});
    filters.ResetSignalFilter(1);
    EXPECT_FALSE(filters.GetSignalLevel(1, nullptr, nullptr));
    // Alpha is 1 again until a length is set; the length itself stays.
    const auto after = FeedOneByOne(filters, 1, {10.0, 20.0});
    EXPECT_EQ(after[0].level, 10.0);
    EXPECT_EQ(after[0].slope, 0.0);
    EXPECT_EQ(after[1].level, 20.0);
    EXPECT_EQ(after[1].slope, 10.0);
}

FCTableRow ConditionRow(int condition, double startLevel, double stopLevel, double startSlope, double stopSlope) {
    FCTableRow row;
    row.Condition = condition;
    row.StartLevel = startLevel;
    row.StopLevel = stopLevel;
    row.StartSlope = startSlope;
    row.StopSlope = stopSlope;
    return row;
}

struct Step {
    double level, slope;
    bool collect;
    int state;
    int flags;
};

void RunSteps(const char* name, const FCTableRow& row, const std::vector<Step>& steps) {
    CPemra_FRCCondition condition;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(condition.Evaluate(row, true, s.level, s.slope), s.collect) << name << " step " << i;
        EXPECT_EQ(condition.GetLevelState(), s.state) << name << " step " << i;
        EXPECT_EQ(condition.GetEndFlags(), s.flags) << name << " step " << i;
    }
}

TEST(PemraConditions, LevelRule) {
    // Start 10 below stop 20: after the stop it waits for the level to fall
    // below 10 before it can start again.
    RunSteps("band", ConditionRow(2, 10.0, 20.0, 0.0, 0.0),
             {{5, 0, false, 0, 0},
              {12, 0, true, 1, 0},
              {25, 0, true, 1, 0},
              {21, 0, true, 1, 0},
              {15, 0, false, 2, 0},
              {12, 0, false, 2, 0},
              {9, 0, false, 0, 0},
              {12, 0, true, 1, 0}});
    // Start 20 above stop 10: it re-arms at once.
    RunSteps("re-arm", ConditionRow(2, 20.0, 10.0, 0.0, 0.0),
             {{25, 0, true, 1, 0}, {15, 0, true, 1, 0}, {9, 0, false, 0, 0}, {12, 0, false, 0, 0},
              {21, 0, true, 1, 0}});
    // Exactly at the stop level it still collects; exactly at the start it
    // does not start.
    RunSteps("edges", ConditionRow(2, 10.0, 20.0, 0.0, 0.0),
             {{10, 0, false, 0, 0}, {30, 0, true, 1, 0}, {20, 0, true, 1, 0}, {19.5, 0, false, 2, 0}});
}

TEST(PemraConditions, SlopeRule) {
    RunSteps("slope", ConditionRow(3, 0.0, 0.0, 1.0, 2.0),
             {{0, 0.5, false, 0, 0},
              {0, 1.5, true, 1, 0},
              {0, 0.0, true, 1, 0},
              {0, -2.5, true, 2, 0},
              {0, -3.0, true, 2, 0},
              {0, -1.0, false, 0, 0},
              {0, 1.5, true, 1, 0}});
}

// One peak for the combined rules: start level 10, stop level 8, start
// slope 1, stop slope 2. The first step rises above the start level while
// the slope is still at 0.5.
const std::vector<LevelSlope> kPeak = {{12, 0.5}, {15, 3}, {20, 0.5}, {14, -3}, {9, -1}, {7, -0.5}};

void RunPeak(int conditionNumber, const std::vector<bool>& collect, const std::vector<int>& states,
             const std::vector<int>& flags) {
    const FCTableRow row = ConditionRow(conditionNumber, 10.0, 8.0, 1.0, 2.0);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < kPeak.size(); ++i)
        steps.push_back({kPeak[i].level, kPeak[i].slope, collect[i], states[i], flags[i]});
    RunSteps(("condition " + std::to_string(conditionNumber)).c_str(), row, steps);
}

TEST(PemraConditions, CombinedRulesStartAndEnd) {
    // AND start waits for the slope; AND end needs all three flags.
    RunPeak(4, {false, true, true, true, true, false}, {0, 1, 1, 1, 1, 0}, {0, 0, 0, 2, 6, 0});
    // OR end stops as soon as the fall has flattened.
    RunPeak(5, {false, true, true, true, false, false}, {0, 1, 1, 1, 0, 0}, {0, 0, 0, 2, 0, 0});
    // OR start starts on the level alone.
    RunPeak(6, {true, true, true, true, true, false}, {1, 1, 1, 1, 1, 0}, {0, 0, 0, 2, 6, 0});
    RunPeak(7, {true, true, true, true, false, false}, {1, 1, 1, 1, 0, 0}, {0, 0, 0, 2, 0, 0});
}

TEST(PemraConditions, LevelFlagClearsWhenTheLevelRisesAgain) {
    // Through the stop level (flag 1), back above it (cleared), a steep fall
    // and its flattening (flags 2 and 4) without the level flag: AND end
    // keeps collecting.
    RunSteps("re-rise", ConditionRow(4, 10.0, 8.0, 1.0, 2.0),
             {{15, 3, true, 1, 0}, {7, 0, true, 1, 1}, {9, 0, true, 1, 0}, {8.5, -3, true, 1, 2},
              {8.5, -1, true, 1, 6}, {7.5, 0, false, 0, 0}});
}

TEST(PemraConditions, FixedDecisionsAndNoSignal) {
    CPemra_FRCCondition condition;
    EXPECT_FALSE(condition.Evaluate(ConditionRow(0, 0, 0, 0, 0), true, 100, 100));
    EXPECT_TRUE(condition.Evaluate(ConditionRow(1, 0, 0, 0, 0), false, 0, 0));
    EXPECT_FALSE(condition.Evaluate(ConditionRow(8, -1, 0, -1, 0), true, 100, 100));
    EXPECT_FALSE(condition.Evaluate(ConditionRow(-1, -1, 0, -1, 0), true, 100, 100));

    // Collecting under the level rule; a cycle without a sample changes
    // nothing, not even the previous level.
    const FCTableRow level = ConditionRow(2, 10.0, 20.0, 0.0, 0.0);
    EXPECT_TRUE(condition.Evaluate(level, true, 25, 0));
    for (int c = 2; c <= 7; ++c) EXPECT_FALSE(condition.Evaluate(ConditionRow(c, 10, 20, 0, 0), false, 5, -9)) << c;
    EXPECT_EQ(condition.GetLevelState(), 1);
    EXPECT_EQ(condition.GetPreviousLevel(), 25.0);

    // A new row re-arms; the previous level is the signal's and stays.
    condition.ResetRow();
    EXPECT_EQ(condition.GetLevelState(), 0);
    EXPECT_EQ(condition.GetEndFlags(), 0);
    EXPECT_EQ(condition.GetPreviousLevel(), 25.0);
}

}  // namespace
