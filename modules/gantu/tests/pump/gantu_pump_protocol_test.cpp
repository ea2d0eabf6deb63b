// The Gantu pump channel's run against a pump of the test's own: the set
// flows of the four channels applied as composition, flow and run or stop
// (the shares rounded and normalised to 100 %), a purge request and a purge
// the pump reports, a failed command that keeps the pump from being started,
// demo mode, the stop, and the status poll into the state with each new
// error told to the station once.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <limits>
#include <string>

#include "Gantu_LCProtocol.h"
#include "gantu_wire_peer.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_wire;
using Codes = std::vector<unsigned short>;

class GantuPumpProtocolTest : public ::testing::Test {
protected:
    GantuPumpProtocolTest() : m_Scope(m_Module.State()) { m_Module.Acknowledge({0x123, 0x161, 0x181, 0x189}); }
    ~GantuPumpProtocolTest() override { m_Module.SetDemo(false); }

    GantuPeer& Peer() { return m_Module.Peer(); }
    CGantu_LCProtocol Pump() { return CGantu_LCProtocol(m_Module.Channel()); }
    void SetFlows(std::initializer_list<double> flows) {
        int i = 0;
        for (double flow : flows) m_Module.Channel(i++)->SetSetFlow(flow);
    }
    Bytes Payload(size_t index) { return index < Peer().seen.size() ? Peer().seen[index].payload : Bytes{}; }
    // Each channel's flow and the pump's pressure, both as measured values.
    void ExpectMeasured(const std::array<double, 4>& flows, double pressure) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            CGantu_LCState* state = m_Module.PumpState(i);
            EXPECT_NEAR(state->GetFlow(), flows[i], 1e-9);
            EXPECT_DOUBLE_EQ(state->GetPressure(), pressure);
            EXPECT_TRUE(state->IsFlowReal());
            EXPECT_TRUE(state->IsPressureReal());
            bool measured = false;
            EXPECT_NEAR(m_Module.Channel(i)->GetFlow(measured), flows[i], 1e-9);
            EXPECT_TRUE(measured);
        }
    }

    GantuWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(GantuPumpProtocolTest, SetFlowsGoOutAsCompositionFlowAndRun) {
    struct {
        const char* name;
        const wchar_t* firmware;
        std::initializer_list<double> flows;
        Codes codes;
        Bytes composition, flow, run;
    } const cases[] = {
        {"A and B alike",
         L"5.00",
         {1.0, 1.0, 0.0, 0.0},
         {0x189, 0x181, 0x123},
         {0x01, 0xF4, 0x01, 0xF4, 0, 0, 0, 0},
         {0, 0, 0x07, 0xD0},
         {1}},
        {"the keep-running variant from 5.65",
         L"5.65",
         {1.0, 1.0, 0.0, 0.0},
         {0x189, 0x181, 0x123},
         {0x01, 0xF4, 0x01, 0xF4, 0, 0, 0, 0},
         {0, 0, 0x07, 0xD0},
         {8}},
        {"thirds: D takes the rest",
         L"5.00",
         {1.0, 1.0, 1.0, 0.0},
         {0x189, 0x181, 0x123},
         {0x01, 0x4D, 0x01, 0x4D, 0x01, 0x4D, 0x00, 0x01},
         {0, 0, 0x0B, 0xB8},
         {1}},
        {"no flow: no composition, stop", L"5.00", {0.0, 0.0, 0.0, 0.0}, {0x181, 0x123}, {}, {0, 0, 0, 0}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Module.SetFirmware(c.firmware);
        SetFlows(c.flows);
        Peer().seen.clear();
        EXPECT_TRUE(Pump().ApplyFlowAndComposition(true));
        ASSERT_EQ(Peer().Codes(), c.codes);
        size_t at = 0;
        if (!c.composition.empty()) {
            EXPECT_EQ(Payload(at++), c.composition);
        }
        EXPECT_EQ(Payload(at++), c.flow);
        EXPECT_EQ(Payload(at), c.run);
    }
}

TEST_F(GantuPumpProtocolTest, APumpThatMissedItsCompositionOrFlowIsNotStarted) {
    for (WORD refused : {WORD{0x189}, WORD{0x181}}) {
        SCOPED_TRACE(refused);
        m_Module.Acknowledge({0x189, 0x181});
        Peer().replies.erase(refused);
        SetFlows({2.0, 0.0, 0.0, 0.0});
        Peer().seen.clear();
        EXPECT_FALSE(Pump().ApplyFlowAndComposition(true));
        EXPECT_EQ(Peer().Codes(), (Codes{0x189, 0x181}));
    }
}

TEST_F(GantuPumpProtocolTest, APurgeRequestStopsSetsThePurgeAndStartsIt) {
    m_Module.PumpState()->SetPurgeRequest(true, 2.5);
    SetFlows({5.0, 0.0, 0.0, 0.0});
    ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
    EXPECT_EQ(Peer().Codes(), (Codes{0x189, 0x123, 0x161, 0x123, 0x181, 0x123}));
    EXPECT_EQ(Payload(1), Bytes{2});
    EXPECT_EQ(Payload(2), (Bytes{0x00, 0x00, 0x13, 0x88, 0x00, 0xFA, 0x00}));
    EXPECT_EQ(Payload(3), Bytes{101});
    EXPECT_EQ(Payload(5), Bytes{1});
    EXPECT_FALSE(m_Module.PumpState()->GetPurgeRequest());
}

TEST_F(GantuPumpProtocolTest, APurgeThePumpReportsEndsBeforeTheNewFlow) {
    PumpStatus purging;
    purging.Flags = 0xA0;
    m_Module.PumpState()->StoreStatus(purging);
    SetFlows({1.0, 0.0, 0.0, 0.0});
    // The end of the purge counts for nothing: refused, the flow still runs.
    Peer().faults[0x123] = sync_frame_ref::ScriptedPeer::Fault::Refuse;
    Peer().queued[0x123] = {};
    EXPECT_FALSE(Pump().ApplyFlowAndComposition(true));  // the run command is refused too
    EXPECT_EQ(Peer().Codes(), (Codes{0x189, 0x123, 0x181, 0x123}));
    EXPECT_EQ(Payload(1), Bytes{102});
    EXPECT_EQ(Payload(3), Bytes{1});
}

TEST_F(GantuPumpProtocolTest, OnlyTheMasterTalksToThePump) {
    SetFlows({1.0, 1.0, 0.0, 0.0});
    EXPECT_TRUE(Pump().ApplyFlowAndComposition(false));
    EXPECT_TRUE(Pump().StopPump(false, 2));
    EXPECT_EQ(Pump().PollStatus(false), 2);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(GantuPumpProtocolTest, DemoApplyShowsARunningPumpWithoutFrames) {
    m_Module.SetDemo(true);
    // As run preparation leaves the channels: nothing measured yet.
    constexpr double unknown = std::numeric_limits<double>::max();
    for (int i = 0; i < 4; ++i) m_Module.PumpState(i)->SetFlowAndPressure(unknown, false, unknown, false);
    SetFlows({1.0, 0.5, 0.0, 0.0});
    ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
    EXPECT_TRUE(Peer().seen.empty());
    const PumpStatus s = m_Module.PumpState()->GetStatus();
    EXPECT_DOUBLE_EQ(s.TotalFlow, 1.5);
    EXPECT_DOUBLE_EQ(s.Pressure, 0.15);
    EXPECT_EQ(s.Flags, 0xC0u);
    EXPECT_DOUBLE_EQ(s.Shares[0], 66.7);
    EXPECT_DOUBLE_EQ(s.Shares[1], 33.3);
    // Each channel delivers its share at the simulated pressure, measured.
    ExpectMeasured({1.0005, 0.4995, 0.0, 0.0}, 0.15);
    // The master's state answers the record's pressure, whatever run
    // preparation did to the pump layer's value; the next poll reads the
    // simulated pump again, without a frame.
    for (int i = 0; i < 4; ++i) m_Module.PumpState(i)->SetFlowAndPressure(unknown, false, unknown, false);
    EXPECT_DOUBLE_EQ(m_Module.PumpState()->GetPressure(), 0.15);
    EXPECT_EQ(Pump().PollStatus(true), 2);
    ExpectMeasured({1.0005, 0.4995, 0.0, 0.0}, 0.15);
    EXPECT_EQ(Pump().PollStatus(true), 2);
    EXPECT_TRUE(Peer().seen.empty());
    SetFlows({0.0, 0.0, 0.0, 0.0});
    ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
    EXPECT_EQ(m_Module.PumpState()->GetStatus().Flags, 0x80u);
}

// The simulated record holds what the pump's would: flow in thousandths of
// ml/min and pressure in hundredths of MPa, not the binary remainder of a
// sum of channel flows.
TEST_F(GantuPumpProtocolTest, DemoRecordIsHeldAsThePumpsRecordHoldsIt) {
    m_Module.SetDemo(true);
    struct Case {
        double flows[4];
        double total, pressure;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.7, 0.0}, 1.0, 0.1},
        {{0.7, 0.2, 0.1, 0.0}, 1.0, 0.1},
        {{0.1, 0.2, 0.0, 0.0}, 0.3, 0.03},
        {{0.33333, 0.33333, 0.33333, 0.0}, 1.0, 0.1},
        {{1.2344, 0.0, 0.0, 0.0}, 1.234, 0.12},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) m_Module.Channel(i)->SetSetFlow(c.flows[i]);
        ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
        const PumpStatus s = m_Module.PumpState()->GetStatus();
        EXPECT_EQ(s.TotalFlow, c.total) << c.flows[0];
        EXPECT_EQ(s.Pressure, c.pressure) << c.flows[0];
    }
}

// A channel's flow is its share of the total at the record's resolution, so
// that the station's sum of the channels reads as the total.
TEST_F(GantuPumpProtocolTest, DemoChannelFlowsHaveTheRecordsDigits) {
    m_Module.SetDemo(true);
    const double flows[] = {0.452, 0.274, 0.183, 0.091};
    for (int i = 0; i < 4; ++i) m_Module.Channel(i)->SetSetFlow(flows[i]);
    ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
    ASSERT_EQ(Pump().PollStatus(true), 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_Module.PumpState(i)->GetFlow(), flows[i]) << i;
}

TEST_F(GantuPumpProtocolTest, StopTakesEveryChannelToZeroOnlyForControlState2) {
    SetFlows({1.0, 2.0, 0.0, 0.5});
    EXPECT_TRUE(Pump().StopPump(true, 1));
    EXPECT_TRUE(Peer().seen.empty());
    m_Module.PumpState()->SetCloseFlag(true);
    EXPECT_TRUE(Pump().StopPump(true, 2));
    EXPECT_TRUE(Peer().seen.empty());
    m_Module.PumpState()->SetCloseFlag(false);
    EXPECT_TRUE(Pump().StopFlow(true, 2));
    EXPECT_EQ(Peer().Codes(), (Codes{0x181, 0x123}));
    EXPECT_EQ(Payload(1), Bytes{2});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_Module.Channel(i)->GetSetFlow(), 0.0);
}

// A status record with the given error bits, flags and pressure (MPa x 100).
Bytes GantuPollRecord(std::initializer_list<int> errors, BYTE flags, WORD pressure) {
    Bytes r(36, 0);
    for (int code : errors) {
        const int word = code / 32, bit = code % 32;
        r[4 * word + 3 - bit / 8] |= static_cast<BYTE>(1u << (bit % 8));
    }
    r[28] = static_cast<BYTE>(pressure >> 8);
    r[29] = static_cast<BYTE>(pressure);
    r[32] = flags;
    return r;
}

TEST_F(GantuPumpProtocolTest, PollStoresTheStatusAndTellsEachNewErrorOnce) {
    Peer().replies[0x168] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    // As the identification leaves it: the codes are this firmware's.
    m_Module.PumpState()->SetFirmwareText(L"5.00");
    struct {
        std::initializer_list<int> errors;
        long severity, code;  // code -1: nothing told
        const wchar_t* text;
    } const polls[] = {
        {{30}, 0, 30, L"Box leakage! Remove all leaks. Dry up sensor and wait for 60s to update."},
        {{30}, 0, -1, nullptr},
        {{3, 12}, 5, 12, L"Fan voltage failed!"},
        {{}, 0, -1, nullptr},
        {{41}, 0, 41, L"Pressure over high limit!"},
    };
    size_t told = 0;
    for (const auto& p : polls) {
        SCOPED_TRACE(p.code);
        Peer().replies[0x120] = GantuPollRecord(p.errors, 0xC0, 1234);
        ASSERT_EQ(Pump().PollStatus(true), 2);
        const auto reports = m_Module.Errors().Reports();
        if (p.code < 0) {
            EXPECT_EQ(reports.size(), told);
            continue;
        }
        ASSERT_EQ(reports.size(), ++told);
        EXPECT_EQ(reports.back().severity, p.severity);
        EXPECT_EQ(reports.back().code, p.code);
        EXPECT_EQ(reports.back().text, p.text);
    }
    const PumpStatus s = m_Module.PumpState()->GetStatus();
    EXPECT_DOUBLE_EQ(s.Pressure, 12.34);
    EXPECT_EQ(s.CompensationMode, 2u);
}

TEST_F(GantuPumpProtocolTest, PollGivesEachChannelItsShareOfTheFlowAndThePumpsPressure) {
    // 2.5 ml/min split 50 / 30 / 20 / 0 at 12.34 MPa.
    Bytes record = GantuPollRecord({}, 0xC0, 1234);
    const Bytes flowAndShares = {0, 0, 0x09, 0xC4, 0x01, 0xF4, 0x01, 0x2C, 0x00, 0xC8, 0x00, 0x00};
    std::copy(flowAndShares.begin(), flowAndShares.end(), record.begin() + 16);
    Peer().replies[0x120] = record;
    ASSERT_EQ(Pump().PollStatus(true), 2);
    ExpectMeasured({1.25, 0.75, 0.5, 0.0}, 12.34);
    // A failed read leaves every channel's values as they were.
    Peer().replies[0x120] = Bytes(35, 0);
    EXPECT_EQ(Pump().PollStatus(true), 1);
    EXPECT_NEAR(m_Module.PumpState(1)->GetFlow(), 0.75, 1e-12);
}

TEST_F(GantuPumpProtocolTest, PollWithAChannelWithoutStateIsReportedAndTellsNothing) {
    m_Module.PumpState()->SetFirmwareText(L"5.00");
    auto* channel = dynamic_cast<GantuTestChannel*>(m_Module.Channel(2));
    ASSERT_NE(channel, nullptr);
    IState* kept = channel->ReplaceState(nullptr);
    Peer().replies[0x120] = GantuPollRecord({30}, 0xC0, 100);
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(Pump().PollStatus(true), 1);
    channel->ReplaceState(kept);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"pSD && pSD->GetState()");
    EXPECT_TRUE(m_Module.Errors().Reports().empty());
}

TEST_F(GantuPumpProtocolTest, PollSetsReadyFromTheFlags) {
    for (const auto& [flags, ready] : {std::pair{BYTE{0x80}, true}, std::pair{BYTE{0xA0}, false},
                                       std::pair{BYTE{0x40}, false}, std::pair{BYTE{0xC0}, true}}) {
        SCOPED_TRACE(flags);
        Peer().replies[0x120] = GantuPollRecord({}, flags, 0);
        ASSERT_EQ(Pump().PollStatus(true), 2);
        EXPECT_EQ(m_Module.PumpState()->IsReady(), ready);
    }
}

TEST_F(GantuPumpProtocolTest, AFailedPollStoresNothing) {
    PumpStatus before;
    before.Pressure = 7.0;
    m_Module.PumpState()->StoreStatus(before);
    Peer().replies[0x120] = Bytes(35, 0);
    EXPECT_EQ(Pump().PollStatus(true), 1);
    EXPECT_DOUBLE_EQ(m_Module.PumpState()->GetStatus().Pressure, 7.0);
    // The pump settings only add the compensation mode: their failure does
    // not fail the poll.
    Peer().replies[0x120] = GantuPollRecord({}, 0x80, 100);
    EXPECT_EQ(Pump().PollStatus(true), 2);
    EXPECT_DOUBLE_EQ(m_Module.PumpState()->GetStatus().Pressure, 1.0);
    EXPECT_TRUE(m_Module.Errors().Reports().empty());
}

TEST_F(GantuPumpProtocolTest, AMethodIsAcceptedWithoutFrames) {
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(Pump().AcceptMethod(true, nullptr, nullptr));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"pAMethod");
    EXPECT_TRUE(Peer().seen.empty());
}

}  // namespace
