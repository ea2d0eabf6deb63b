// The stream clock against arrival patterns: each case feeds numbered lines
// at their arrival times and reads back the places written, "_" for a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "StreamClock.h"

namespace {

struct Arrival {
    double ms;
    int line;
    bool numbered = false;
};

struct Played {
    std::string places;
    unsigned unwritten = 0, filled = 0;
};

Played Play(double periodMs, const std::vector<Arrival>& arrivals, bool flush = true, unsigned cap = 4096) {
    CStreamPlaces<int> places;
    places.Clock().SetPeriodMs(periodMs);
    places.Clock().SetMaxGapPlaces(cap);
    Played out;
    auto gaps = [&](unsigned n) { out.places.append(n, '_'); };
    auto write = [&](const int& line) { out.places += std::to_string(line % 10); };
    auto note = [&](const StreamClockStep& step) {
        out.unwritten += step.Unwritten;
        out.filled += step.Filled;
    };
    for (const Arrival& a : arrivals) note(places.Take(a.ms, a.line, gaps, write, a.numbered));
    if (flush) note(places.Flush(gaps, write));
    return out;
}

// Lines 1.. every `period` ms from `start`.
std::vector<Arrival> Steady(double start, double period, int first, int count) {
    std::vector<Arrival> lines;
    for (int i = 0; i < count; ++i) lines.push_back({start + i * period, first + i});
    return lines;
}

std::vector<Arrival> Join(std::initializer_list<std::vector<Arrival>> parts) {
    std::vector<Arrival> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    const char* name;
    double period;
    std::vector<Arrival> arrivals;
    std::string places;
    unsigned filled = 0;
};

TEST(StreamClockTest, PlacesFollowTheArrivalPattern) {
    const Case cases[] = {
        {"steady", 200, Steady(0, 200, 1, 5), "12345"},
        // Lines 3..5 never came (a 0.8 s freeze): gaps at their places, the
        // line after keeps its own.
        {"freeze", 200, Join({Steady(0, 200, 1, 2), Steady(1000, 200, 6, 3)}), "12___678"},
        // A 3 s stall whose 15 lines arrive together after it: they take the
        // counted places, no gap is written.
        {"stall and burst", 200, Join({Steady(0, 200, 1, 2), Steady(3200, 1, 3, 15), Steady(3400, 200, 8, 2)}),
         "1234567890123456789", 15},
        // Only 5 of the stall's lines were kept: they fill the first places,
        // the 10 not filled are gaps before the line at the normal pace.
        {"partial burst", 200, Join({Steady(0, 200, 1, 2), Steady(3200, 1, 3, 5), Steady(3400, 200, 8, 2)}),
         "1234567__________89", 5},
        // 25 lines held 2.5 s by a frozen instrument, sent together half a
        // place late: they fill their places and the lines after keep theirs,
        // no place left empty after the burst.
        {"burst sent late after a freeze", 100,
         Join({Steady(0, 100, 1, 3), Steady(2750, 0.5, 4, 25), Steady(2820, 100, 29, 3)}),
         "1234567890123456789012345678901", 25},
        // 41 lines held 2.06 s by a frozen instrument come together and fill
        // every place the silence counted; the lines after them come 30 ms
        // later in their period than before. The first of them is no new
        // silence: no gap, no place beyond the lines.
        {"burst that filled the silence, the lines after it a little late", 50,
         Join({Steady(0, 50, 1, 21), Steady(3060, 0.1, 22, 41), Steady(3130, 50, 63, 3)}),
         "12345678901234567890123456789012345678901234567890123456789012345", 41},
        // 44 lines due in a 2.25 s freeze come together, the freeze ending
        // just short of the next line's time; that line comes at its pace
        // behind them: the burst filled every place that was due.
        {"burst that filled the silence just short of the next line", 50,
         Join({Steady(0, 50, 1, 3), Steady(2348.6, 0.1, 4, 44), Steady(2404.4, 50, 48, 3)}),
         "12345678901234567890123456789012345678901234567890", 44},
        // The instrument stood still and went on 20 ms into a period; its
        // first line was read 40 ms late, the next at its time: the
        // silence holds the places the time to the next line leaves.
        {"a stand-still whose first line was read late", 100, {{0, 1}, {100, 2}, {200, 3}, {1560, 4}, {1620, 5}, {1720, 6}},
         "123____________456"},
        // Late and early lines around their places: no gap.
        {"jitter", 200, {{0, 1}, {200, 2}, {430, 3}, {560, 4}, {820, 5}, {1000, 6}, {1190, 7}}, "1234567"},
        // A receive thread that fell behind: one late line, then the rest at once.
        {"late line then catch-up", 200, {{0, 1}, {200, 2}, {900, 3}, {905, 4}, {910, 5}, {1000, 6}}, "123456", 4},
        // The line that ended a silence is the last thing the stream sent:
        // the flush writes the lost places and the line at its own place.
        {"run end flush", 200, Join({Steady(0, 200, 1, 2), {{1000, 3}}}), "12___3"},
        // A numbered line's gaps were counted by its numbers: no silence.
        {"numbered", 200, {{0, 1}, {200, 2}, {1000, 3, true}, {1200, 4}}, "1234"},
        // Lines slower than the nominal rate (a long line on a slow link) set
        // the pace; a silence is measured on that pace.
        {"slow pace", 100, Join({Steady(0, 160, 1, 6), Steady(960 + 4 * 160, 160, 7, 2)}), "123456____78"},
    };
    for (const Case& c : cases) {
        const Played played = Play(c.period, c.arrivals);
        EXPECT_EQ(played.places, c.places) << c.name;
        EXPECT_EQ(played.filled, c.filled) << c.name;
    }
}

TEST(StreamClockTest, ARateChangeMeasuresTheNextSilenceAtTheNewPeriod) {
    CStreamPlaces<int> places;
    std::string written;
    auto gaps = [&](unsigned n) { written.append(n, '_'); };
    auto write = [&](const int& line) { written += std::to_string(line); };
    places.Clock().SetPeriodMs(200);
    for (int i = 0; i < 3; ++i) places.Take(i * 200.0, 1, gaps, write);
    // 1 Hz from here: a 4 s silence is three lost places, not nineteen.
    places.Clock().SetPeriodMs(1000);
    places.Take(1400, 2, gaps, write);
    places.Take(2400, 2, gaps, write);
    places.Take(6400, 3, gaps, write);
    places.Take(7400, 4, gaps, write);
    EXPECT_EQ(written, "11122___34");
}

// An instrument on its power-on 5 Hz that takes the method's 10 Hz only
// after a few lines and is lost at once: the silence is counted at 10 Hz,
// neither the old rate's lines nor the silence itself make a pace.
TEST(StreamClockTest, ASilenceRightAfterARateChangeIsCountedAtTheNewRate) {
    for (const int oldPaceLines : {0, 1, 2, 3}) {
        CStreamClock clock;
        clock.SetPeriodMs(200);
        for (int i = 0; i <= 5; ++i) clock.Take(i * 200.0);
        clock.SetPeriodMs(100);
        double ms = 1000;
        for (int i = 0; i < oldPaceLines; ++i) clock.Take(ms += 200);
        // 4.4 s without a line, then the method's lines.
        ms += 4400;
        unsigned gaps = clock.Take(ms).Gaps();
        for (int i = 0; i < 5; ++i) gaps += clock.Take(ms += 100).Gaps();
        gaps += clock.Flush().Gaps();
        // Each line at the old pace took one place of two periods: the
        // silence is counted from where the last of them lay, so the lines
        // after it keep their time.
        EXPECT_NEAR(gaps, 43 + oldPaceLines, 1) << oldPaceLines << " lines at the old rate";
    }
}

// Polled blocks at 10 Hz, 5 points a poll every 500 ms: a block that numbers
// anew after 4 s holds only what the instrument measured since its restart,
// the rest of the time is gaps before it; a block that just came late is
// no loss.
TEST(StreamClockTest, ABlockNumberedAnewIsMeasuredAgainstTheTime) {
    const struct {
        const char* name;
        double afterMs;
        unsigned points;
        unsigned gaps;
    } cases[] = {
        {"steady", 500, 5, 0},
        {"late poll", 900, 9, 0},
        {"jitter", 700, 5, 0},
        {"restart", 4000, 10, 30},
    };
    CStreamClock clock;
    clock.SetPeriodMs(100);
    double now = 1000;
    clock.TakeNumbered(now);
    for (const auto& c : cases) {
        now += c.afterMs;
        EXPECT_EQ(clock.TakeBlock(now, c.points).Gaps(), c.gaps) << c.name;
    }
}

TEST(StreamClockTest, AnEndlessSilenceIsCappedAndTheRestCounted) {
    const Played played = Play(100, {{0, 1}, {100, 2}, {100100, 3}, {100200, 4}}, true, 50);
    EXPECT_EQ(played.places, "12" + std::string(50, '_') + "34");
    EXPECT_EQ(played.unwritten, 999u - 50u);
}

// A period far below any stream's (a method's rate of 1e33 Hz) makes a
// silence of more places than a count holds: it is counted as the most a
// silence can be, written up to the cap, for a line and for a block alike.
TEST(StreamClockTest, ASilenceBeyondAnyCountIsCountedAsTheMost) {
    const Played played = Play(1e-30, {{0, 1}, {1000, 2}, {1100, 3}}, true, 50);
    EXPECT_EQ(played.places, "1" + std::string(50, '_') + "23");
    EXPECT_EQ(played.unwritten, unsigned(STREAM_CLOCK_MAX_SILENCE_PLACES - 1 - 50));

    CStreamClock clock;
    clock.SetPeriodMs(1e-30);
    clock.SetMaxGapPlaces(50);
    clock.TakeNumbered(0);
    const StreamClockStep step = clock.TakeBlock(1000, 5);
    EXPECT_EQ(step.Gaps(), 50u);
    EXPECT_EQ(step.Unwritten, unsigned(STREAM_CLOCK_MAX_SILENCE_PLACES - 50));
}

// A stream of `periodMs` places through 15 minutes of outages: every 20 s
// the instrument is off for 1.2 s and comes back on a phase of its own. A
// line comes every `paceMs` and arrives
// `steadyLateMs` after it was measured, the first after an outage only
// `firstLateMs` (nothing queued before it); the stream's first
// `startBacklog` lines arrive together with the last of them. Answers how far the lines after
// the last outage lie from where the lines lay before the first, at most
// (ms): each outage is counted from where the line before it lay, not from
// the place it was rounded to or from that line's own delay.
double DriftThroughOutages(double paceMs, bool slowLines, double steadyLateMs, double firstLateMs,
                           double periodMs, int startBacklog = 0) {
    constexpr double kEveryMs = 20000.0;
    CStreamPlaces<double> places;
    places.Clock().SetPeriodMs(periodMs);
    places.Clock().SetPlaceSlowLines(slowLines);
    unsigned long place = 0;
    double before = 0.0, worst = 0.0;
    bool outage = false;
    auto gaps = [&](unsigned n) { place += n; };
    auto write = [&](const double& measuredMs) {
        const double off = static_cast<double>(place) * periodMs - measuredMs;
        ++place;
        if (outage) worst = std::max(worst, std::fabs(off - before));
        else before = off;
    };
    double ms = 0.0, next = kEveryMs, phase = 0.0;
    bool first = false;
    for (int line = 0; ms < 15 * 60 * 1000.0; ++line) {
        // The stream's first lines waited for the last of them.
        const double backlog = line < startBacklog ? (startBacklog - 1 - line) * paceMs : 0.0;
        places.Take(ms + backlog + (first ? firstLateMs : steadyLateMs), ms, gaps, write);
        first = false;
        ms += paceMs;
        if (ms >= next) {
            // A phase of its own each time: 0, 70, 140, 10, 80 ... ms.
            phase = std::fmod(phase + 70.0, periodMs);
            ms += 1200.0 + phase;
            next += kEveryMs;
            outage = first = true;
        }
    }
    places.Flush(gaps, write);
    return worst;
}

TEST(StreamClockTest, LinesKeepTheirTimeThroughManyOutages) {
    const struct {
        const char* name;
        double period, pace;
        bool slowLines;
        double steadyLate, firstLate;
        int startBacklog = 0;
    } cases[] = {
        // Lines slower than their places (wide spectra at 5 Hz): the fraction
        // a slow line leaves goes on across the outage.
        {"slow lines every 310 ms", 200, 310, true, 0, 0},
        {"slow lines every 350 ms", 200, 350, true, 0, 0},
        {"slow lines every 390 ms", 200, 390, true, 0, 0},
        {"slow lines every 450 ms", 200, 450, true, 0, 0},
        // Lines at their rate that queue 60 ms on the link, but not the first
        // after an outage.
        {"a backlog the outage empties", 200, 200, false, 60, 0},
        {"a backlog the outage empties, places for slow lines", 200, 200, true, 60, 0},
        // At 20 Hz the backlog behind long lines is more than a place: the
        // outages added it up to 1.35 s.
        {"20 Hz lines that queue 80 ms", 50, 50, false, 80, 0},
        {"20 Hz lines that queue 120 ms, the first 30 ms", 50, 50, false, 120, 30},
        // The stream's first lines read at once on a busy host, 0.3 s after
        // the first was sent: the lines since came sooner after their time,
        // and the places after an outage are counted from them (they lay
        // 6 and 2 places early after every outage).
        {"20 Hz, the first 7 lines at once", 50, 50, false, 0, 0, 7},
        {"5 Hz, the first 3 lines at once", 200, 200, false, 0, 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_LE(DriftThroughOutages(c.pace, c.slowLines, c.steadyLate, c.firstLate, c.period, c.startBacklog),
                  200.0)
            << c.name;
}

// Lines dropped one at a time among lines at the rate, then lines slower
// than their places: the drops are no lateness the slow lines make up for
// with places of their own long after.
TEST(StreamClockTest, LinesLostAtThePaceAreNoLatenessForLaterSlowLines) {
    CStreamPlaces<int> places;
    places.Clock().SetPeriodMs(200.0);
    places.Clock().SetPlaceSlowLines(true);
    unsigned long written = 0;
    auto gaps = [&](unsigned n) { written += n; };
    auto write = [&](const int&) { ++written; };
    double ms = 0.0;
    // Forty lines at 5 Hz, every fourth followed by a lost one.
    for (int i = 0; i < 40; ++i) {
        places.Take(ms, i, gaps, write);
        if (i < 39) ms += i % 4 == 3 ? 400.0 : 200.0;
    }
    const unsigned long before = written;
    const double from = ms;
    for (int i = 0; i < 20; ++i) {
        ms += 350.0;
        places.Take(ms, 40 + i, gaps, write);
    }
    EXPECT_NEAR(static_cast<double>(written - before), (ms - from) / 200.0, 2.0);
}

// Where each line of a 5 Hz stream with slow lines placed lies (its place
// in ms), by arrival; `gaps` gets the gap places written.
std::vector<double> SlowLinePlacesMs(const std::vector<double>& arrivals, unsigned& gaps) {
    constexpr double kPeriodMs = 200.0;
    CStreamPlaces<std::size_t> places;
    places.Clock().SetPeriodMs(kPeriodMs);
    places.Clock().SetPlaceSlowLines(true);
    std::vector<double> at(arrivals.size(), -1.0);
    unsigned long place = 0;
    gaps = 0;
    auto writeGaps = [&](unsigned n) {
        place += n;
        gaps += n;
    };
    auto write = [&](const std::size_t& line) { at[line] = static_cast<double>(place++) * kPeriodMs; };
    for (std::size_t i = 0; i < arrivals.size(); ++i) places.Take(arrivals[i], i, writeGaps, write);
    places.Flush(writeGaps, write);
    return at;
}

// Lines slower than the method's 5 a second from the stream's first line on:
// every line lies within half a place of its time, the first ones too (they
// once sat a period apart until three intervals had measured the pace: the
// fourth line of a stream every 350 ms 0.3 s early). Lines at the rate whose
// first ones come late, early or at once are no gap.
TEST(StreamClockTest, SlowLinesKeepTheirTimeFromTheFirstLine) {
    for (const double pace : {230.0, 250.0, 310.0, 350.0, 390.0, 450.0, 550.0}) {
        std::vector<double> arrivals;
        for (int i = 0; i < 20; ++i) arrivals.push_back(1000.0 + i * pace);
        unsigned gaps = 0;
        const std::vector<double> at = SlowLinePlacesMs(arrivals, gaps);
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], arrivals[i] - arrivals[0], 100.0 + 1e-6) << "lines every " << pace << " ms, line " << i;
        EXPECT_GT(gaps, 0u) << pace;
    }
    const struct {
        const char* name;
        std::vector<double> arrivals;
    } atTheRate[] = {
        {"the second line late, the third on time", {0, 320, 400, 600, 800, 1000}},
        {"the second line late, the third at once", {0, 350, 360, 600, 800, 1000}},
        {"the second and third lines late", {0, 330, 420, 600, 800, 1000}},
        {"the third line late", {0, 200, 520, 600, 800, 1000}},
        {"the first two at once", {0, 5, 400, 600, 800, 1000}},
        {"steady", {0, 200, 400, 600, 800, 1000}},
        // One line read 0.4 s late, its neighbours at once behind it, among
        // lines that come up to 30 ms late: jitter, not a slower pace.
        {"a late line and its neighbours at once", {1, 224, 422, 1014, 1016, 1023, 1221, 1410, 1615, 1805}},
        {"a late line among lines late by turns", {0, 230, 400, 630, 800, 1030, 1620, 1622, 1624, 1830, 2000, 2230, 2400}},
    };
    for (const auto& c : atTheRate) {
        unsigned gaps = 0;
        const std::vector<double> at = SlowLinePlacesMs(c.arrivals, gaps);
        EXPECT_EQ(gaps, 0u) << c.name;
        EXPECT_EQ(at.back(), 200.0 * static_cast<double>(c.arrivals.size() - 1)) << c.name;
    }
}

TEST(StreamClockTest, AHeldLineWaitsForTheNextOrTheFlushAndARestartForgetsIt) {
    CStreamPlaces<int> places;
    std::string written;
    auto gaps = [&](unsigned n) { written.append(n, '_'); };
    auto write = [&](const int& line) { written += std::to_string(line); };
    places.Clock().SetPeriodMs(200);
    places.Take(0, 1, gaps, write);
    const StreamClockStep held = places.Take(1000, 2, gaps, write);
    EXPECT_TRUE(held.HoldLine);
    EXPECT_TRUE(places.Clock().IsHolding());
    EXPECT_EQ(written, "1");
    // A new stream: the silence before the held line is no loss of the next one.
    places.Restart();
    places.Take(50000, 3, gaps, write);
    places.Take(50200, 4, gaps, write);
    places.Flush(gaps, write);
    EXPECT_EQ(written, "134");
    EXPECT_EQ(places.Clock().GetGapPlaces(), 0u);
}

}  // namespace
