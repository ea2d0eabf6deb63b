// Numbered blocks against their places: each case plays a sequence of polled
// blocks (arrival time, first number, point count) at 10 Hz with blocks of
// at most 200 points, and reads back the places written - points and gaps -
// and what was told.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BlockPlaces.h"
#include "GapBudget.h"

// Named apart from the stream clock's test: the two may share a unit.
namespace block_places_test {

constexpr unsigned kBlock = 200;

struct Block {
    double ms;
    unsigned first;
    unsigned count;
    bool methods = true;  // measured as the method says
};

struct Played {
    unsigned long points = 0, gaps = 0;
    unsigned long restarts = 0, filledJumps = 0, unwritten = 0, dropped = 0;
    std::vector<double> places;
    // The place of each point numbered `value` in the places written.
    long PlaceOf(double value) const {
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i] == value) return static_cast<long>(i);
        return -1;
    }
};

// The points carry their running count as their value (1, 2, ...), so a
// place can be told from a gap and its order checked.
Played Play(const std::vector<Block>& blocks, double rate = 10.0) {
    CBlockPlaces clock(kBlock);
    Played out;
    std::vector<double> values, places;
    double next = 1.0;
    for (const Block& b : blocks) {
        values.clear();
        for (unsigned i = 0; i < b.count; ++i) values.push_back(next++);
        clock.SetRate(rate, b.ms);
        const BlockPlacesStep step = clock.Take(b.ms, b.first, values.data(), b.count, places, b.methods);
        out.restarts += step.Restart;
        out.filledJumps += step.Filled > 0;
        out.unwritten += step.OutageUnwritten;
        out.dropped += step.Dropped;
        EXPECT_EQ(step.Gaps() + step.Released + (step.Holding || step.Released || !b.methods ? 0u : b.count - step.Dropped),
                  places.size())
            << "at " << b.ms;
        out.places.insert(out.places.end(), places.begin(), places.end());
    }
    for (double v : out.places) std::isnan(v) ? ++out.gaps : ++out.points;
    return out;
}

// Two points every 200 ms, numbered on from `number`, from `startMs` for `count` blocks.
std::vector<Block> Steady(double startMs, unsigned number, int count, unsigned points = 2) {
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back({startMs + 200.0 * i, (number + points * static_cast<unsigned>(i)) % 0x10000, points});
    return blocks;
}

// The same blocks, measured with other settings than the method's.
std::vector<Block> Foreign(std::vector<Block> blocks) {
    for (Block& b : blocks) b.methods = false;
    return blocks;
}

// `count` blocks of two points, each numbered from 0, 260 and 140 ms apart by turns.
std::vector<Block> Jittered(int count) {
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back({400.0 * (i / 2) + (i % 2 ? 260.0 : 0.0), 0, 2});
    return blocks;
}

std::vector<Block> Join(std::initializer_list<std::vector<Block>> parts) {
    std::vector<Block> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(BlockPlacesTest, PlacesAreCountedInPoints) {
    const struct Case {
        const char* name;
        std::vector<Block> blocks;
        unsigned long points, gaps, restarts;
    } cases[] = {
        {"steady", Steady(0, 100, 50), 100, 0, 0},
        {"numbers wrap", Steady(0, 0xFFF0, 20), 40, 0, 0},
        // A reply lost while the backlog was read: its 200 numbers are gaps.
        {"lost block of a backlog", {{0, 0, 200}, {200, 400, 200}, {400, 600, 30}}, 430, 200, 0},
        // Steady blocks, then 12.3 s without an answer; the instrument came
        // back numbering anew with the 20 points it measured since: the
        // outage is 123 places, 103 of them lost. Counted in blocks it was 61.
        {"restart after an outage", Join({Steady(0, 500, 11), {{14300, 0, 20}}, Steady(14500, 20, 5)}), 52, 103, 1},
        // The instrument came back with more than a block: the first full
        // block leaves points behind, which are no loss. 350 points since the
        // restart of 400 places.
        {"restart with a backlog", Join({Steady(0, 500, 11), {{41800, 0, 200}, {42000, 200, 150}}}), 372, 50, 1},
        // The instrument came back at its power-on rate, one point a poll,
        // and took the method only 4 s later: the time it measured otherwise
        // is gaps at the method's rate, its points are not the run's.
        {"points not the method's", Join({Steady(0, 500, 5), Foreign(Steady(1000, 0, 20, 1)), Steady(5000, 20, 5)}),
         20, 40, 1},
        // An instrument that counts anew on every block, its polls late and
        // early by turns (260 and 140 ms, two points each): the time it
        // measured is the points it sent, not a gap for every late poll.
        {"counted anew on every block", Jittered(40), 80, 1, 39},
        // The numbers went back with no time lost: nothing to fill.
        {"numbers back", Join({Steady(0, 500, 5), Steady(1000, 0, 5)}), 20, 0, 1},
        // A reply lost while the backlog of a 50 s outage was read: the time
        // holds its 200 points, the numbers place them.
        {"lost block after an outage", Join({Steady(0, 500, 11), {{52000, 522, 200}, {52100, 922, 100}}}), 322, 200,
         0},
        // Reset 1 s after the last block with its numbers just below the
        // wrap (114 to go): counted anew, the 2 places of the time lost, not
        // 114 (up to 220 with the margin's block).
        {"restart just below the wrap", Join({Steady(0, 65400, 11), {{3000, 0, 8}}, Steady(3200, 8, 5)}), 40, 2, 1},
        {"restart a block's places below the wrap", Join({Steady(0, 65314, 11), {{2400, 0, 2}}}), 24, 2, 1},
        // Back 30 s later with 250 points counted from 0, 214 numbers below
        // the wrap: the backlog is read, then the time tells 51 places lost.
        {"restart below the wrap with a backlog",
         Join({Steady(0, 65300, 11), {{32000, 0, 200}, {32100, 200, 50}}}), 272, 51, 1},
    };
    for (const Case& c : cases) {
        const Played played = Play(c.blocks);
        EXPECT_EQ(played.points, c.points) << c.name;
        EXPECT_EQ(played.gaps, c.gaps) << c.name;
        EXPECT_EQ(played.restarts, c.restarts) << c.name;
    }
}

// The gaps of an outage come before the points the instrument measured since
// it came back, so that those keep their true place: at 10 Hz the first
// point measured 12.4 s after the last one before the outage lies 124 places
// after it, however many blocks the backlog took.
TEST(BlockPlacesTest, TheFirstPointAfterARestartKeepsItsTime) {
    for (unsigned backlog : {20u, 260u}) {
        SCOPED_TRACE(backlog);
        std::vector<Block> blocks = Steady(0, 500, 11);  // points 1..22, the last at 2.0 s
        const double back = 2000 + 12300 + backlog * 100.0;
        if (backlog > kBlock) blocks.push_back({back - 200, 0, kBlock});
        blocks.push_back({back, backlog > kBlock ? kBlock : 0, backlog > kBlock ? backlog - kBlock : backlog});
        const Played played = Play(blocks);
        EXPECT_EQ(played.PlaceOf(23.0) - played.PlaceOf(22.0), 124) << "the instrument's first point";
        EXPECT_EQ(played.places.size(), 22u + 123u + backlog);
    }
}

// An instrument that claims a jump on every block just under what a
// per-block bound allowed ((0.2 s x 1.25 + 1 s) x 10 Hz + 400 = 412) fills
// nothing beyond the one budget of the stream (the 20 s at 10 Hz, plus 2 s
// and one block): 20 s of blocks are 20 s of points and at most that budget
// of gaps, each jump beyond it told as a restart.
TEST(BlockPlacesTest, ClaimedJumpsSpendOneBudgetPerStream) {
    std::vector<Block> blocks;
    unsigned number = 0;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back({200.0 * i, number, 2});
        number = (number + 2 + 412) % 0x10000;
    }
    Played played = Play(blocks);
    EXPECT_EQ(played.points, 200u);
    EXPECT_LE(played.gaps, 420u);
    EXPECT_GE(played.restarts, 98u);

    // Jumps of 30 every second block from an instrument whose buffer is read
    // empty each time: the time holds none of their points (it had room for
    // them, and the margin's block of places too), so each is a restart and
    // fills nothing.
    blocks.clear();
    number = 0;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back({200.0 * i, number, 2});
        number = (number + 2 + (i % 2 ? 0 : 30)) % 0x10000;
    }
    played = Play(blocks);
    EXPECT_EQ(played.points, 200u);
    EXPECT_EQ(played.gaps, 0u);
    EXPECT_EQ(played.restarts, 50u);
}

// `seconds` of blocks of `points` every 100 ms at 100 Hz, numbered on from `number`.
std::vector<Block> At100Hz(double startMs, unsigned number, double seconds, unsigned points = 10) {
    std::vector<Block> blocks;
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i, number = (number + points) % 0x10000)
        blocks.push_back({startMs + 100.0 * i, number, points});
    return blocks;
}

// A jump is bounded by the time since the last block as well as by the
// stream's budget, and every place written spends the budget: an instrument
// that restarts while its numbers stand in the upper half of their cycle
// (a forward jump of 65536 - n) is a restart measured by the time, and one
// that sends its points faster than the method's rate holds no more places
// than the time.
TEST(BlockPlacesTest, NoStreamHoldsMorePlacesThanItsTime) {
    const struct {
        const char* name;
        unsigned from;
        double seconds;
    } restarts[] = {
        {"numbers at 36000 after 6 min", 0, 360},
        {"numbers from 60000, at 63000 after 30 s", 60000, 30},
    };
    for (const auto& c : restarts) {
        // At 100 Hz, off for 10 s, back numbering from 0.
        const std::vector<Block> before = At100Hz(0, c.from, c.seconds);
        const Played played = Play(Join({before, At100Hz(c.seconds * 1000 + 10000, 0, 20)}), 100.0);
        const double last = c.seconds * 100;  // the value of the last point before
        EXPECT_EQ(played.restarts, 1u) << c.name;
        EXPECT_EQ(played.points, static_cast<unsigned long>(last) + 2000u) << c.name;
        EXPECT_NEAR(static_cast<double>(played.gaps), 1000.0, 2.0) << c.name;
        EXPECT_NEAR(static_cast<double>(played.PlaceOf(last + 1) - played.PlaceOf(last)), 1000.0, 2.0) << c.name;
    }

    // 20 s at a method's 10 Hz from an instrument that sends 100 points a
    // second: the 20 s and the margin (2 s and a block), the rest dropped.
    std::vector<Block> fast;
    for (int i = 0; i < 100; ++i) fast.push_back({200.0 * (i + 1), 20u * static_cast<unsigned>(i), 20});
    const Played played = Play(fast);
    EXPECT_EQ(played.gaps, 0u);
    EXPECT_LE(played.points, 20u + 200u + 220u) << "the first block is the backlog the stream began with";
    EXPECT_GE(played.points, 400u);
    EXPECT_EQ(played.dropped, 2000u - played.points);
}

// Points held after a restart with a jump filled among them, more points
// than the time holds when they are released: the newest points go, the
// filled gaps stay written.
TEST(BlockPlacesTest, PointsDroppedAtAReleaseLeaveTheFilledGaps) {
    const Played played =
        Play({{0, 0, 2}, {1000, 0, kBlock}, {1100, kBlock, kBlock}, {1200, 2 * kBlock, kBlock}, {1300, 3 * kBlock + 5, 10}});
    EXPECT_EQ(played.restarts, 1u);
    EXPECT_EQ(played.filledJumps, 1u);
    EXPECT_EQ(played.gaps, 5u);
    EXPECT_GT(played.dropped, 0u);
    EXPECT_EQ(played.points + played.dropped, 2u + 3 * kBlock + 10);
}

// Data charged before the method's rate is known are the stream's whole:
// the time measures nothing yet.
TEST(GapBudgetTest, DataWithoutARateAreNotMeasured) {
    CGapBudget budget(2.0, 10.0);
    budget.Start(0.0);
    EXPECT_EQ(budget.Charge(100.0, 500), 500u);
    budget.SetRate(10.0, 100.0);
    EXPECT_EQ(budget.Charge(1100.0, 500), 40u) << "a second at 10 Hz and the margin of 2 s and 10";
}

TEST(GapBudgetTest, TheTimeAtEachRateAndOneMargin) {
    CGapBudget budget(2.0, 100.0);
    EXPECT_EQ(budget.Remaining(0.0), 0.0) << "no stream yet";
    budget.SetRate(10.0, 0.0);
    budget.Start(1000.0);
    EXPECT_DOUBLE_EQ(budget.Remaining(1000.0), 120.0);
    EXPECT_DOUBLE_EQ(budget.Remaining(4000.0), 150.0);
    // 3 s at 10 Hz, then 1 s at 100 Hz; the margin follows the rate in force.
    budget.SetRate(100.0, 4000.0);
    EXPECT_DOUBLE_EQ(budget.Remaining(5000.0), 30.0 + 100.0 + 200.0 + 100.0);
    EXPECT_FALSE(budget.Spend(5000.0, 431));
    EXPECT_TRUE(budget.Spend(5000.0, 400));
    EXPECT_EQ(budget.SpendUpTo(5000.0, 100), 30u);
    EXPECT_EQ(budget.Remaining(5000.0), 0.0);
    // A new stream starts with its margin only.
    budget.Start(9000.0);
    EXPECT_DOUBLE_EQ(budget.Remaining(9000.0), 300.0);
}

// A module keeps its stream for days: an instrument whose clock runs a
// tenth of a thousandth faster than the host's has measured every point it
// sends, also after the hours in which that drift outgrows the margin.
TEST(GapBudgetTest, AClockALittleFastKeepsEveryPointForHours) {
    CGapBudget budget(2.0, 10.0);
    budget.SetRate(100.0, 0.0);
    budget.Start(0.0);
    unsigned long measured = 0, kept = 0;
    for (int second = 1; second <= 12 * 3600; ++second) {
        const auto now = static_cast<unsigned long>(std::floor(second * 100 * 1.0001));
        kept += budget.Charge(second * 1000.0, now - measured);
        measured = now;
    }
    EXPECT_EQ(kept, measured);
    // A thousandth of twelve hours (43 s) is all the clock may gain: a
    // second that brings a thousand seconds' points keeps only that.
    EXPECT_LT(budget.Charge(12 * 3600 * 1000.0 + 1000.0, 100000), 4500u);
}

}  // namespace block_places_test
