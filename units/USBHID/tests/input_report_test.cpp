// The input-report layer: decoding with its length and kind checks, the
// input-3 hysteresis, the counter delta, the debounce filter, and the signal
// state fed with tables of reports (counter, inputs, millivolts) against a
// clock the test holds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HIDInputSignals.h"
#include "InputReport.h"
#include "SimpleFilter.h"
#include "report_support.h"

namespace {

using namespace usbhid_test;

// Every case runs the decoder on an output filled beforehand, so both halves of its contract show:
// an accepted report overwrites all four fields, a rejected one leaves the output as it was.
TEST(HIDInputReportDecode, AcceptsOnlyWholeReportsOfTheInputKind) {
    struct Case {
        const char* name;
        Bytes frame;
        bool accepted;
        // Order: counter, input 1, input 2, millivolts. In the first case the bytes 0x0B 0xB8 give
        // 11 * 256 + 184 = 3000 mV. The "8 bytes" case still holds every field up to the
        // millivolts (offsets 0 to 7) and is refused all the same, so the length rule is 9 whole
        // bytes, not just the bytes that are read.
        HIDInputReport expected;
    } cases[] = {
        {"counter and millivolts big-endian", Report(0x1234, 0, 1, 0x0BB8), true, {0x1234, false, true, 3000}},
        {"any non-zero byte is on", Report(7, 0x80, 0xFF, 0), true, {7, true, true, 0}},
        {"longer report, tail not read", Report(0xFFFF, 1, 0, 0xFFFF, 3, 65), true, {0xFFFF, true, false, 0xFFFF}},
        {"8 bytes", Report(1, 1, 1, 1, 3, 8), false, {}},
        {"kind 2", Report(1, 1, 1, 1, 2), false, {}},
        {"kind 0", Report(1, 1, 1, 1, 0), false, {}},
    };
    for (const auto& c : cases) {
        // Values that none of the rejected frames carries in its counter or millivolts; a decoder
        // that wrote before it had finished checking would be caught by the comparison with the
        // untouched copy.
        HIDInputReport got{0xAAAA, true, true, 0xAAAA};
        const HIDInputReport untouched = got;
        EXPECT_EQ(DecodeHIDInputReport(c.frame.data(), static_cast<int>(c.frame.size()), &got), c.accepted)
            << c.name;
        const HIDInputReport& want = c.accepted ? c.expected : untouched;
        EXPECT_EQ(got.counter, want.counter) << c.name;
        EXPECT_EQ(got.input1, want.input1) << c.name;
        EXPECT_EQ(got.input2, want.input2) << c.name;
        EXPECT_EQ(got.millivolts, want.millivolts) << c.name;
    }
    // A well-formed report of the right kind and length, spoilt only in its first byte, so the id
    // check alone can refuse it.
    Bytes idNotZero = Report(1, 1, 1, 1);
    idNotZero[0] = 1;
    HIDInputReport got;
    EXPECT_FALSE(DecodeHIDInputReport(idNotZero.data(), 9, &got)) << "a frame must start with report id 0";
    EXPECT_FALSE(DecodeHIDInputReport(nullptr, 9, &got));
    EXPECT_FALSE(DecodeHIDInputReport(idNotZero.data(), -1, &got));
}

// With thresholds 800 and 600, an input that is off turns on at 800 or more, and one that is on
// turns off only below 600. Both edges are exact: 800 is already on, 600 is still on, 799.9 and
// 599 are not. In between, the previous level decides, so 700 mV gives either answer.
TEST(HIDInputReportDecode, Input3HysteresisKeepsItsLevelInsideTheBand) {
    struct Case {
        double millivolts;
        bool previous;
        bool level;
    } cases[] = {
        {700, false, false}, {700, true, true},   {800, false, true},  {800, true, true},
        {799.9, false, false}, {600, true, true}, {600, false, false}, {599, true, false},
        {0, true, false},    {65535, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HIDInput3Level(c.millivolts, c.previous, 800, 600), c.level)
            << c.millivolts << " mV after " << c.previous;
    // The raw word takes input 3 from the previous raw word, not the filtered one.
    HIDInputReport r{0, true, false, 700};
    EXPECT_EQ(HIDRawInputs(r, HID_INPUT_3, 800, 600), HID_INPUT_1 | HID_INPUT_3);
    // The same 700 mV now stays off because bit 3 is missing from the previous word. Input 2 was
    // set there and is still cleared: inputs 1 and 2 come from the report alone.
    EXPECT_EQ(HIDRawInputs(r, HID_INPUT_1 | HID_INPUT_2, 800, 600), HID_INPUT_1);
}

// The delta is taken modulo 65536, so it is never negative: 65530 to 4 is 4 - 65530 + 65536 = 10.
// A repeated counter gives 0, and nearly a full turn (0 to 65535) counts as 65535 forward, not as
// one step back.
TEST(HIDInputReportDecode, CounterDeltaWrapsAt16Bits) {
    struct Case {
        long from, to;
        double delta;
    } cases[] = {
        {65530, 4, 10}, {1000, 1101, 101}, {1000, 1100, 100}, {1000, 1000, 0}, {0, 65535, 65535}, {65535, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(HIDCounterDelta(c.from, c.to), c.delta) << c.from << " -> " << c.to;
}

// The wait starts at the last change of the input and ends inclusively. In the second case the
// change at 1010 passes at 1050, since 1050 - 1010 = 40, but not at 1049.9. In the bouncing case
// the input settles at 20, so it passes at 60 and not at 50.
TEST(SimpleFilter, PassesAChangeOnceItHasLastedTheFilterTime) {
    struct Step {
        double time;
        long input;
        // What the filter must answer for this step; it keeps the old output as long as the new
        // input is still waiting.
        long output;
    };
    struct Case {
        const char* name;
        double filterTime;
        std::vector<Step> steps;
    } cases[] = {
        {"first input taken at once", 40, {{0, 4, 4}, {5, 4, 4}}},
        {"change passes at 40 ms, not before",
         40,
         {{1000, 0, 0}, {1010, 1, 0}, {1020, 1, 0}, {1040, 1, 0}, {1049.9, 1, 0}, {1050, 1, 1}}},
        {"bouncing restarts the wait",
         40,
         {{0, 0, 0}, {10, 1, 0}, {15, 0, 0}, {20, 1, 0}, {45, 1, 0}, {59, 1, 0}, {60, 1, 1}}},
        {"a glitch shorter than the filter never shows", 40, {{0, 2, 2}, {10, 0, 2}, {30, 2, 2}, {100, 2, 2}}},
        {"filter time 0 passes every input", 0, {{0, 0, 0}, {0, 1, 1}, {0, 0, 0}}},
        {"negative time is taken as its size", -20, {{0, 0, 0}, {10, 1, 0}, {30, 1, 1}}},
    };
    for (const auto& c : cases) {
        // One filter per case: the steps build on each other through the output and the change
        // time it remembers.
        CSimpleFilter filter(c.filterTime);
        for (const auto& s : c.steps) EXPECT_EQ(filter.Filter(s.time, s.input), s.output) << c.name << " at " << s.time;
    }
    CSimpleFilter filter;
    EXPECT_EQ(filter.GetFilterTime(), 40.0) << "default";
    filter.Filter(0, 0);
    filter.Filter(10, 1);
    // The change at 10 would have passed at 50 with the default time. Shortened to 5 ms, it passes
    // at 15, because the time is compared with the change time already stored rather than counted
    // afresh.
    filter.SetFilterTime(5);
    EXPECT_EQ(filter.Filter(15, 1), 1) << "a new filter time keeps the change time";
    // Starts a change to 0 that would have to wait until 25. The reset drops both the wait and the
    // old output, so the read at 21 answers 0 at once.
    filter.Filter(20, 0);
    filter.Reset();
    EXPECT_EQ(filter.Filter(21, 0), 0);
    filter.Reset();
    EXPECT_EQ(filter.Filter(22, 1), 1) << "after a reset the input is taken at once";
}

// Feeds reports (counter, DI1, DI2, mV) and notes which report told each edge.
struct Edge {
    // Zero-based index of the report in the script, not its counter value.
    std::size_t report;
    int input;
    bool level;
    // Needed to compare whole edge lists, which checks order and number of edges along with their
    // values.
    bool operator==(const Edge&) const = default;
};
using Edges = std::vector<Edge>;

// GoogleTest finds this by argument-dependent lookup and prints a failing edge list in readable
// form, so it has to stay in the namespace of Edge.
std::ostream& operator<<(std::ostream& os, const Edge& e) {
    return os << "{report " << e.report << ", input " << e.input << ", " << (e.level ? "on" : "off") << "}";
}

struct Feed : IHIDInputEdges {
    // Declared before the signals, which are built from it: members are initialised in declaration
    // order.
    FakeClock clock;
    CHIDInputSignals signals{clock};
    Edges edges;
    std::vector<HIDReportOutcome> outcomes;
    // Puts the time base and last counter at 0 and the input words at 7, so each script starts
    // from the same known state.
    Feed() { signals.Initialise(); }
    // The outcome of the running report is appended only after ProcessReport has returned, so the
    // present size of the list is exactly the index of the report that causes the edge.
    void OnInputEdge(int index, bool level) override { edges.push_back({outcomes.size(), index, level}); }
    void Send(unsigned counter, int di1, int di2, unsigned mv) {
        const Bytes r = Report(counter, di1, di2, mv);
        outcomes.push_back(signals.ProcessReport(r.data(), static_cast<int>(r.size()), this));
    }
};

// The counter serves as the millisecond clock of these scripts. Bouncing input 2 changes for the
// last time at counter 25 and is told at 65, the report with index 8. In the analog case 599 mV at
// 10 switches off, told at 50 (index 3); 800 mV at 70 switches on, told at 110 (index 7) although
// the voltage is back at 700 by then, which lies inside the band. Across the wrap, 65530 to 34 is
// 6 + 34 = 40 ms.
TEST(HIDInputSignals, ScriptsGiveTheEdgesTheDebounceAndHysteresisAllow) {
    struct Row {
        unsigned counter;
        int di1, di2;
        unsigned mv;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        Edges edges;
    } cases[] = {
        {"clean edge of input 1, seen 40 ms after the change",
         {{1000, 0, 0, 0}, {1010, 1, 0, 0}, {1020, 1, 0, 0}, {1030, 1, 0, 0}, {1040, 1, 0, 0}, {1050, 1, 0, 0}},
         {{5, 0, true}}},
        {"first report only records levels",
         {{1000, 0, 0, 0}, {1010, 0, 0, 0}, {1100, 0, 0, 0}},
         {}},
        {"bouncing input 2 gives one edge",
         {{0, 0, 0, 0}, {5, 0, 1, 0}, {10, 0, 0, 0}, {15, 0, 1, 0}, {20, 0, 0, 0}, {25, 0, 1, 0},
          {30, 0, 1, 0}, {50, 0, 1, 0}, {65, 0, 1, 0}, {70, 0, 1, 0}, {80, 0, 1, 0}},
         {{8, 1, true}}},
        {"noise inside the band gives no edge",
         {{0, 0, 0, 900}, {10, 0, 0, 790}, {20, 0, 0, 610}, {30, 0, 0, 700}, {40, 0, 0, 600}, {60, 0, 0, 799},
          {90, 0, 0, 650}},
         {}},
        {"analog input crossing down then up",
         {{0, 0, 0, 900}, {10, 0, 0, 599}, {30, 0, 0, 700}, {50, 0, 0, 650}, {60, 0, 0, 790}, {70, 0, 0, 800},
          {100, 0, 0, 800}, {110, 0, 0, 700}},
         {{3, 2, false}, {7, 2, true}}},
        {"edges in input order within one report",
         {{0, 1, 0, 0}, {10, 0, 1, 900}, {50, 0, 1, 900}},
         {{2, 0, false}, {2, 1, true}, {2, 2, true}}},
        {"debounce runs on across the counter wrap",
         {{65500, 0, 0, 0}, {65530, 1, 0, 0}, {4, 1, 0, 0}, {30, 1, 0, 0}, {34, 1, 0, 0}},
         {{4, 0, true}}},
        {"a gap over 100 ms takes the new level at once",
         {{1000, 0, 0, 0}, {1010, 0, 0, 0}, {1111, 1, 0, 0}},
         {{2, 0, true}}},
        {"a gap of exactly 100 ms is no gap",
         {{1000, 0, 0, 0}, {1010, 0, 0, 0}, {1110, 1, 0, 0}, {1149, 1, 0, 0}, {1150, 1, 0, 0}},
         {{4, 0, true}}},
    };
    for (const auto& c : cases) {
        // A new feed per case, because filters, counter and levels would otherwise run on into the
        // next script.
        Feed feed;
        for (const auto& r : c.rows) feed.Send(r.counter, r.di1, r.di2, r.mv);
        EXPECT_EQ(feed.edges, c.edges) << c.name;
        for (const auto& o : feed.outcomes) EXPECT_TRUE(o.accepted) << c.name;
    }
}

// The outcome of a report tells raw and filtered inputs apart: input 1 is in the raw word from
// report 1 on, but reaches the filtered word and the changed mask only with report 5, at 1050 -
// 1010 = 40 ms. Report 0 also shows no change, although its levels differ from the initial 7,
// since it only records them.
TEST(HIDInputSignals, EdgeComesWithTheReportThatPassesTheFilter) {
    Feed feed;
    for (unsigned counter : {1000u, 1010u, 1020u, 1030u, 1040u, 1050u}) feed.Send(counter, counter >= 1010, 0, 0);
    ASSERT_EQ(feed.outcomes.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(feed.outcomes[i].changed, 0) << "report " << i;
    EXPECT_EQ(feed.outcomes[5].changed, HID_INPUT_1);
    EXPECT_EQ(feed.outcomes[5].filtered, HID_INPUT_1);
    EXPECT_EQ(feed.outcomes[1].raw, HID_INPUT_1) << "raw follows the report at once";
}

// Up to a delta of 100 the time base moves by the counter; from 101 on it is set to the clock. The
// clock is put at 5000 before the second report, far from 1100, so the result shows which of the
// two sources was used.
TEST(HIDInputSignals, TimeBaseFollowsTheCounterAndReanchorsAfterAGap) {
    struct Case {
        const char* name;
        unsigned second;
        double timeBase;  // after the second report; the clock reads 5000 then
    } cases[] = {
        {"delta 100 advances", 1100, 1000.0 + 100},
        {"delta 101 re-anchors", 1101, 5000.0},
        {"wrap 65530 -> 4 advances", 4, 1000.0 + 10},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        clock.now = 1000.0;
        CHIDInputSignals signals(clock);
        signals.Initialise();
        // The wrap case needs a first counter just below 65536: 65530 to 4 is a delta of 10, so
        // the base moves from 1000 to 1010.
        const unsigned first = c.second == 4 ? 65530 : 1000;
        // Counter 0 -> first is a gap: the clock anchors the time base.
        Bytes r = Report(first, 0, 0, 0);
        // The handler may be null; the state is updated without telling edges.
        signals.ProcessReport(r.data(), 9, nullptr);
        EXPECT_EQ(signals.GetState().timeBase, 1000.0) << c.name;
        clock.now = 5000.0;
        r = Report(c.second, 0, 0, 0);
        signals.ProcessReport(r.data(), 9, nullptr);
        EXPECT_EQ(signals.GetState().timeBase, c.timeBase) << c.name;
        // The last counter follows the report whether the base advanced or was anchored anew, so
        // the next delta is measured from here.
        EXPECT_EQ(signals.GetState().lastCounter, static_cast<long>(c.second)) << c.name;
    }
}

// The rejected frames carry another counter, other input levels and another voltage than the
// accepted report before them, so a field taken over from any of them would show in the
// comparison.
TEST(HIDInputSignals, RejectedReportsChangeNothing) {
    Feed feed;
    feed.Send(1000, 1, 0, 900);
    const HIDInputState before = feed.signals.GetState();
    Bytes shortReport = Report(1050, 0, 1, 100, 3, 8);
    Bytes otherKind = Report(1050, 0, 1, 100, 2);
    Bytes notAtZero = Report(1050, 0, 1, 100);
    notAtZero[0] = 0x41;
    for (const Bytes* r : {&shortReport, &otherKind, &notAtZero}) {
        const HIDReportOutcome o = feed.signals.ProcessReport(r->data(), static_cast<int>(r->size()), &feed);
        EXPECT_FALSE(o.accepted);
    }
    const HIDInputState after = feed.signals.GetState();
    EXPECT_EQ(after.lastCounter, before.lastCounter);
    EXPECT_EQ(after.timeBase, before.timeBase);
    EXPECT_EQ(after.rawSignals, before.rawSignals);
    EXPECT_EQ(after.filteredSignals, before.filteredSignals);
    EXPECT_EQ(after.input3Voltage, before.input3Voltage);
    // The accepted report told no edge either, being the first one, so the list must still be
    // empty.
    EXPECT_TRUE(feed.edges.empty());
}

// Thresholds and filter times are set before Initialise on purpose: they must survive it, while
// counter, time base, levels and voltage go back to their starting values.
TEST(HIDInputSignals, InitialiseAndReidentificationStartOverWithoutEdges) {
    FakeClock clock;
    clock.now = 777.0;
    CHIDInputSignals signals(clock);
    EXPECT_EQ(signals.GetState().timeBase, 777.0) << "construction anchors to the clock";
    signals.SetThresholds(1000, 200);
    signals.SetFilterTime(1, 15);
    // Valid indexes are 0 to 2; a call with another one is ignored.
    signals.SetFilterTime(3, 99);  // no such input
    signals.Initialise();
    HIDInputState s = signals.GetState();
    EXPECT_EQ(s.lastCounter, 0);
    EXPECT_EQ(s.timeBase, 0.0);
    EXPECT_EQ(s.rawSignals, 7);
    EXPECT_EQ(s.filteredSignals, 7);
    EXPECT_EQ(s.input3Voltage, 2500.0);
    EXPECT_FALSE(s.reportSeen);
    EXPECT_EQ(s.input3UpThreshold, 1000.0) << "thresholds are configuration, not state";
    EXPECT_EQ(signals.GetFilterTime(1), 15.0);
    EXPECT_EQ(signals.GetFilterTime(0), 40.0);

    EdgeRecorder edges;
    Bytes r = Report(10, 0, 0, 0);
    signals.ProcessReport(r.data(), 9, &edges);
    EXPECT_TRUE(edges.edges.empty()) << "all three inputs fell from the initial 7, but only levels are recorded";
    EXPECT_EQ(signals.GetState().filteredSignals, 0);
    // Makes the next report count as a first one again: it records levels and tells no edges, even
    // though all three inputs change.
    signals.ClearReportSeen();
    r = Report(30, 1, 1, 1200);  // a gap after a reconnection: taken at once
    // Overwrites the high byte of the counter: 30 becomes 0x101E = 4126. Measured from the last
    // counter 10 that is a delta of 4116, well over 100, so the levels skip the filters and the
    // filtered word is 7 straight away.
    r[2] = 0x10;
    signals.ProcessReport(r.data(), 9, &edges);
    EXPECT_TRUE(edges.edges.empty()) << "the first report after re-identification records only";
    EXPECT_EQ(signals.GetState().filteredSignals, 7);
}

// The edge handler may read the state it was told about.
struct ReadingRecorder : IHIDInputEdges {
    // Not owned; it has to be set before a report can produce an edge.
    CHIDInputSignals* signals = nullptr;
    std::vector<long> seen;
    // Reads the state from inside ProcessReport, so the new filtered word must be stored before
    // handlers are called, and GetState must be usable during the call.
    void OnInputEdge(int, bool) override { seen.push_back(signals->GetState().filteredSignals); }
};

TEST(HIDInputSignals, HandlerSeesTheNewStateAndDemoTogglesCount) {
    FakeClock clock;
    CHIDInputSignals signals(clock);
    signals.Initialise();
    ReadingRecorder reader;
    reader.signals = &signals;
    Bytes r = Report(1000, 0, 0, 0);
    signals.ProcessReport(r.data(), 9, &reader);
    // The monitor's demo toggle sets input 2; the next report's level (off)
    // differs from it and is told as an edge.
    signals.SetFilteredSignals(HID_INPUT_2 | 0x100);
    EXPECT_EQ(signals.GetState().filteredSignals, HID_INPUT_2) << "only the three input bits";
    r = Report(1010, 1, 0, 0);
    // Input 2 itself has been off all along, so its filter has nothing to wait for: the edge comes
    // with this report, only 10 ms after the last. It arises because the filtered word set by hand
    // differs from the filter's output.
    signals.ProcessReport(r.data(), 9, &reader);
    ASSERT_EQ(reader.seen.size(), 1u);
    EXPECT_EQ(reader.seen[0], 0) << "input 2 fell; input 1 still waits for its filter";
    // A toggle flips only the input bits it names and answers the word.
    const long before = signals.GetState().filteredSignals;
    // The word is 0 here, so the first toggle answers input 1 alone and the second adds input 3.
    // Bit 0x100 names no input and is masked off.
    EXPECT_EQ(signals.ToggleFilteredSignals(HID_INPUT_1 | 0x100), before ^ HID_INPUT_1);
    EXPECT_EQ(signals.ToggleFilteredSignals(HID_INPUT_3), before ^ HID_INPUT_1 ^ HID_INPUT_3);
    EXPECT_EQ(signals.GetState().filteredSignals, before ^ HID_INPUT_1 ^ HID_INPUT_3);
    signals.SetInput3Voltage(612.5);
    EXPECT_EQ(signals.GetState().input3Voltage, 612.5);
}

}  // namespace
