// The box's reports through the device protocol: which reports the device
// takes, the input edges the station hears (debounce on the box's counter,
// the hysteresis of input 3, the counter's wrap, the reset after a gap, the
// first report recording levels only), and what the monitor then shows.
#include <gtest/gtest.h>

#include <vector>

#include "RiloHIDMonitorPanel.h"
#include "rilohid_fixture.h"

namespace rilohid_test {
namespace {

struct Step {
    std::uint16_t counter;
    bool in1, in2;
    std::uint16_t millivolts;
    std::vector<Edge> edges;  // what the station hears from this report
};

struct EdgeCase {
    const char* name;
    std::vector<Step> steps;
};

// Each report's edges, heard in input order. Filter times 40 ms, 800/600 mV.
// Every case starts more than 100 ms after counter 0, so its first report
// resets the filters the previous case left.
const EdgeCase kEdgeCases[] = {
    {"the first report only records levels", {{1000, false, false, 0, {}}, {1010, false, false, 0, {}}}},
    {"an edge passes once 40 ms of the box's counter lie behind the change",
     {{1000, false, true, 0, {}},
      {1010, true, true, 0, {}},
      {1020, true, true, 0, {}},
      {1040, true, true, 0, {}},
      {1049, true, true, 0, {}},
      {1050, true, true, 0, {{0, 1}}},
      {1060, true, true, 0, {}}}},
    {"edges of several inputs in one report go in input order",
     {{2100, true, true, 900, {}}, {2110, false, false, 100, {}}, {2150, false, false, 100, {{0, 0}, {1, 0}, {2, 0}}}}},
    {"700 mV keeps input 3 as it was: on stays on",
     {{2000, true, true, 900, {}}, {2010, true, true, 700, {}}, {2060, true, true, 700, {}}}},
    {"700 mV keeps input 3 as it was: off stays off, 800 mV turns it on",
     {{2000, true, true, 100, {}},
      {2010, true, true, 700, {}},
      {2060, true, true, 700, {}},
      {2070, true, true, 800, {}},
      {2110, true, true, 800, {{2, 1}}}}},
    {"599 mV turns input 3 off, 600 mV does not",
     {{2000, true, true, 900, {}},
      {2010, true, true, 600, {}},
      {2060, true, true, 600, {}},
      {2070, true, true, 599, {}},
      {2110, true, true, 599, {{2, 0}}}}},
    // A reset at 4 would take the new level at once.
    {"a counter from 65530 to 4 steps 10 ms, no reset",
     {{65500, false, true, 0, {}}, {65530, true, true, 0, {}}, {4, true, true, 0, {}}, {34, true, true, 0, {{0, 1}}}}},
    {"a gap of more than 100 ms forgets the history: the new level is taken at "
     "once",
     {{1000, false, true, 0, {}}, {1200, true, true, 0, {{0, 1}}}}},
    {"a gap of exactly 100 ms is no reset",
     {{1000, false, true, 0, {}}, {1100, true, true, 0, {}}, {1140, true, true, 0, {{0, 1}}}}},
};

TEST_F(RiloHIDTest, ReportsGiveTheStationItsInputEdges) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        m_pDevice->Init(1);
        m_Sink.Clear();
        for (const Step& s : c.steps) {
            ASSERT_TRUE(Feed(Report(s.counter, s.in1, s.in2, s.millivolts)));
            EXPECT_EQ(m_Sink.Edges(), s.edges) << "report at " << s.counter;
            m_Sink.Clear();
        }
    }
}

// The contact bounces every 3 ms for 30 ms before it settles: one edge.
// An analog level that wanders inside the hysteresis band: none.
TEST_F(RiloHIDTest, BouncesAndNoiseInsideTheBandGiveNoExtraEdges) {
    std::uint16_t t = 500;
    ASSERT_TRUE(Feed(Report(t, false, true, 100)));
    for (int i = 0; i < 10; ++i) {
        t += 3;
        ASSERT_TRUE(Feed(Report(t, i % 2 == 0, true, 100)));
    }
    for (int i = 0; i < 20; ++i) {
        t += 5;
        ASSERT_TRUE(Feed(Report(t, true, true, 100)));
    }
    EXPECT_EQ(m_Sink.Edges(), (std::vector<Edge>{{0, 1}}));

    m_Sink.Clear();
    const std::uint16_t wander[] = {650, 790, 610, 799, 600, 780, 640, 700};
    for (int round = 0; round < 5; ++round)
        for (std::uint16_t mv : wander) {
            t += 10;
            ASSERT_TRUE(Feed(Report(t, true, true, mv)));
        }
    EXPECT_TRUE(m_Sink.Edges().empty());
    EXPECT_EQ(m_pDevice->GetInputState().filteredSignals & HID_INPUT_3, 0);
}

TEST_F(RiloHIDTest, OnlyWholeInputReportsChangeTheState) {
    ASSERT_TRUE(Feed(Report(1000, true, true, 900)));
    const HIDInputState before = m_pDevice->GetInputState();
    const struct {
        const char* name;
        std::vector<BYTE> frame;
    } refused[] = {
        {"8 bytes", Report(1010, false, false, 0, 3, 8)},
        {"kind 2", Report(1010, false, false, 0, 2)},
        {"report id 1",
         [] {
             auto r = Report(1010, false, false, 0);
             r[0] = 1;
             return r;
         }()},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(Feed(r.frame)) << r.name;
        const HIDInputState after = m_pDevice->GetInputState();
        EXPECT_EQ(after.lastCounter, before.lastCounter) << r.name;
        EXPECT_EQ(after.rawSignals, before.rawSignals) << r.name;
        EXPECT_DOUBLE_EQ(after.input3Voltage, before.input3Voltage) << r.name;
    }
    // A longer report is one: bytes past the eighth are not read.
    auto longer = Report(1020, false, true, 1234, 3, 16);
    longer[12] = 0xFF;
    EXPECT_TRUE(Feed(longer));
    EXPECT_DOUBLE_EQ(m_pDevice->GetInputState().input3Voltage, 1234.0);
    EXPECT_TRUE(m_Sink.Edges().empty());
}

TEST_F(RiloHIDTest, ThresholdsAndFilterTimesComeFromTheUserConfigurationWhenBuilt) {
    auto device = m_Module.MakeDevice(
        [](CRiloHIDRWConfig& rw) {
            rw.m_dInput3UpThreshold = 1500.0;
            rw.m_dInput3DownThreshold = 1000.0;
            rw.m_dInputFilter[0] = 0.0;
            rw.m_dInputFilter[2] = 100.0;
        },
        &m_Sink, 2);
    const HIDInputState state = device->GetInputState();
    EXPECT_DOUBLE_EQ(state.input3UpThreshold, 1500.0);
    EXPECT_DOUBLE_EQ(state.input3DownThreshold, 1000.0);
    EXPECT_DOUBLE_EQ(device->GetFilterTime(0), 0.0);
    EXPECT_DOUBLE_EQ(device->GetFilterTime(1), 40.0);
    EXPECT_DOUBLE_EQ(device->GetFilterTime(2), 100.0);
    // With no filter on input 1 an edge passes with the report after the
    // first; 1200 mV stays below the new up threshold.
    auto feed = [&](std::uint16_t counter, bool in1, std::uint16_t mv) {
        const auto r = Report(counter, in1, true, mv);
        return device->GetRiloProtocol()->ParseReport(r.data(), static_cast<int>(r.size()));
    };
    ASSERT_TRUE(feed(0, false, 0));
    ASSERT_TRUE(feed(10, true, 1200));
    ASSERT_TRUE(feed(100, true, 1200));
    EXPECT_EQ(m_Sink.Edges(), (std::vector<Edge>{{0, 1}}));
    for (int i = 0; i < device->GetSubDeviceCount(); ++i) device->GetSubDeviceAt(i)->SetEvents(nullptr);
}

TEST_F(RiloHIDTest, TheMonitorShowsTheDebouncedInputsAndTheVoltage) {
    const CString names[3] = {L"Start", L"Valve", L"Level"};
    // Right after initialisation: every input on, 2500 mV.
    RiloHIDMonitorView view = MakeRiloHIDMonitorView(m_pDevice->GetInputState(), names);
    EXPECT_TRUE(view.Levels[0] && view.Levels[1] && view.Levels[2]);
    EXPECT_EQ(view.Voltage, L"2500 mV");
    EXPECT_EQ(view.Names[1], L"Valve");
    ASSERT_TRUE(Feed(Report(0, true, false, 1234)));
    ASSERT_TRUE(Feed(Report(50, true, false, 1234)));
    view = MakeRiloHIDMonitorView(m_pDevice->GetInputState(), names);
    EXPECT_TRUE(view.Levels[0]);
    EXPECT_FALSE(view.Levels[1]);
    EXPECT_TRUE(view.Levels[2]);
    EXPECT_EQ(view.Voltage, L"1234 mV");
}

}  // namespace
}  // namespace rilohid_test
