// The Heliq status poll against the scripted thermostat: the ready rule as
// the temperature enters and leaves the tolerance, the temperature in kelvin
// for the runtime, each new error told once with its severity and text, the
// input edges after the first poll, a failed read that keeps the last
// record, and the polls that send nothing (demo mode, not the master).
#include <gtest/gtest.h>

#include <cmath>

#include "heliq_wire_peer.h"

namespace {

using namespace heliq_wire;

class HeliqPollTest : public ::testing::Test {
protected:
    HeliqPollTest() : m_Scope(m_Module.State()) {
        m_Module.Method()->m_Fields.Temperature = 40.0;
        m_Module.Method()->m_Fields.TempTolerance = 1.0;
    }
    long Poll(const Bytes& status) {
        m_Module.Script().replies[HELIQ_CMD_STATUS] = status;
        return CHeliq_ThermostatProtocol(m_Module.Thermostat()).PollStatus(true);
    }

    HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqPollTest, ReadyFollowsTheTemperatureInAndOutOfTheTolerance) {
    const struct {
        const char* name;
        BYTE status;
        double celsius;
        bool ready;
    } steps[] = {
        {"heating up, far below", 0xC1, 30.0, false},
        {"just below the band", 0xC1, 38.99, false},
        {"enters the band from below", 0xC1, 39.0, true},
        {"at the set point", 0xC0, 40.0, true},
        {"at the upper edge", 0xC0, 41.0, true},
        {"leaves the band above", 0xC2, 41.01, false},
        {"back in", 0xC0, 40.5, true},
        {"in the band with the control off", 0x80, 40.0, false},
        {"in the band while initialising", 0x00, 40.0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Poll(HeliqStatusPayload({}, {}, s.status, s.celsius)), CHeliq_ThermostatProtocol::POLL_DONE);
        EXPECT_EQ(m_Module.HeliqState()->IsReady(), s.ready);
        EXPECT_EQ(m_Module.HeliqState()->GetStatusByte(), s.status);
    }
}

TEST_F(HeliqPollTest, ReadyRuleRefusesWhatIsNotANumber) {
    ThermostatStatus status;
    status.Status = 0xC0;
    status.Temperature = 40.0;
    const double nan = std::nan("");
    EXPECT_TRUE(CHeliq_ThermostatProtocol::IsReady(status, 40.0, 1.0));
    EXPECT_FALSE(CHeliq_ThermostatProtocol::IsReady(status, nan, 1.0));
    EXPECT_FALSE(CHeliq_ThermostatProtocol::IsReady(status, 40.0, nan));
    status.Temperature = nan;
    EXPECT_FALSE(CHeliq_ThermostatProtocol::IsReady(status, 40.0, 1.0));
}

TEST_F(HeliqPollTest, TemperatureReachesTheRuntimeInKelvin) {
    CHeliq_ThermostatState* state = m_Module.HeliqState();
    EXPECT_FALSE(state->IsTemperatureValid());
    Poll(HeliqStatusPayload({}, {}, 0xC0, 25.0));
    EXPECT_TRUE(state->IsTemperatureValid());
    EXPECT_NEAR(state->GetTemperature(), 298.15, 1e-9);
    double kelvin = 0.0;
    EXPECT_TRUE(m_Module.Thermostat()->GetColumnTemperature(&kelvin));
    EXPECT_NEAR(kelvin, 298.15, 1e-9);
    Poll(HeliqStatusPayload({}, {}, 0xC0, -25.0));
    EXPECT_NEAR(state->GetTemperature(), 248.15, 1e-9);
}

TEST_F(HeliqPollTest, EachNewErrorIsToldOnceWithItsSeverity) {
    const struct {
        const char* name;
        std::initializer_list<int> errors;
        std::initializer_list<int> warnings;
        std::vector<long> told;  // severity, code pairs
    } steps[] = {
        {"error 34 appears: critical", {34}, {}, {0, 34}},
        {"it stays: not told again", {34}, {}, {}},
        {"6 remains as the highest: below the level", {6}, {}, {5, 6}},
        {"6 joined by a lower one: the highest is still 6", {2, 6}, {}, {}},
        {"cleared: nothing", {}, {}, {}},
        {"a warning: nothing", {}, {8}, {}},
        {"6 again after it cleared", {6}, {}, {5, 6}},
    };
    size_t seen = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Poll(HeliqStatusPayload(s.errors, s.warnings, 0xC0, 40.0));
        const auto reports = m_Module.Errors().Reports();
        ASSERT_EQ(reports.size() - seen, s.told.size() / 2);
        if (!s.told.empty()) {
            EXPECT_EQ(reports.back().severity, s.told[0]);
            EXPECT_EQ(reports.back().code, s.told[1]);
            EXPECT_EQ(reports.back().text, std::wstring(CHeliq_ThermostatState::ErrorText(int(s.told[1]))));
        }
        seen = reports.size();
    }
    EXPECT_EQ(m_Module.Errors().Reports().front().text, L"Ethernet communication internal error!");
}

TEST_F(HeliqPollTest, FirstPollTakesTheLinesLaterPollsTellTheirEdges) {
    HeliqTestDevice* device = m_Module.Device();
    ASSERT_TRUE(device->IsFirstPoll());
    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x02, 0x01));
    EXPECT_FALSE(device->IsFirstPoll());
    EXPECT_TRUE(device->Edges().empty());
    EXPECT_EQ(device->GetInputImage(), 0x01);  // input 1 active (its bit clear)
    EXPECT_EQ(device->GetOutputImage(), 0x01);

    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x03));
    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x02));
    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x02));
    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x01));
    const std::vector<std::pair<int, bool>> expected = {
        {0, false},             // 0x02 -> 0x03: input 1 released
        {0, true},              // 0x03 -> 0x02: input 1 active
        {0, false}, {1, true},  // 0x02 -> 0x01: both change
    };
    EXPECT_EQ(device->Edges(), expected);

    // A new connection writes the user configuration and takes the lines
    // afresh: the inputs changed and the output was switched meanwhile, and
    // neither is told as an edge against the record from before.
    EXPECT_FALSE(device->GetHeliqProtocol()->OpenStream(0));  // the thermostat keeps no user configuration
    EXPECT_TRUE(device->IsFirstPoll());
    Poll(HeliqStatusPayload({}, {}, 0xC0, 40.0, 0x02, 0x00));
    EXPECT_EQ(device->Edges(), expected);
    EXPECT_EQ(device->GetInputImage(), 0x01);
    EXPECT_EQ(device->GetOutputImage(), 0x00);
    // In demo mode no poll reads the lines: nothing to take afresh.
    m_Module.SetDemo(true);
    EXPECT_TRUE(device->GetHeliqProtocol()->OpenStream(0));
    m_Module.SetDemo(false);
    EXPECT_FALSE(device->IsFirstPoll());
}

TEST_F(HeliqPollTest, FailedReadKeepsTheLastRecord) {
    Poll(HeliqStatusPayload({6}, {}, 0xC0, 40.0));
    const size_t told = m_Module.Errors().Reports().size();
    for (auto fault : {sync_frame_ref::ScriptedPeer::Fault::Refuse, sync_frame_ref::ScriptedPeer::Fault::Cut,
                       sync_frame_ref::ScriptedPeer::Fault::BadCrc}) {
        m_Module.Script().faults[HELIQ_CMD_STATUS] = fault;
        EXPECT_EQ(CHeliq_ThermostatProtocol(m_Module.Thermostat()).PollStatus(true),
                  CHeliq_ThermostatProtocol::POLL_NOTHING_STORED);
    }
    m_Module.Script().faults.erase(HELIQ_CMD_STATUS);
    m_Module.Script().replies[HELIQ_CMD_STATUS] = Bytes(HELIQ_STATUS_SIZE - 1, 0);  // one byte short
    EXPECT_EQ(CHeliq_ThermostatProtocol(m_Module.Thermostat()).PollStatus(true),
              CHeliq_ThermostatProtocol::POLL_NOTHING_STORED);
    EXPECT_EQ(m_Module.HeliqState()->GetErrorCode(), 6);
    EXPECT_EQ(m_Module.HeliqState()->GetStatusByte(), 0xC0u);
    EXPECT_TRUE(m_Module.HeliqState()->IsReady());
    EXPECT_EQ(m_Module.Errors().Reports().size(), told);
}

TEST_F(HeliqPollTest, DemoAndOtherSubdevicesPollWithoutSending) {
    m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({6}, {}, 0xC0, 40.0);
    CHeliq_ThermostatProtocol protocol(m_Module.Thermostat());
    EXPECT_EQ(protocol.PollStatus(false), CHeliq_ThermostatProtocol::POLL_DONE);
    m_Module.SetDemo(true);
    EXPECT_EQ(protocol.PollStatus(true), CHeliq_ThermostatProtocol::POLL_DONE);
    m_Module.SetDemo(false);
    EXPECT_TRUE(m_Module.Codes().empty());
    EXPECT_EQ(m_Module.HeliqState()->GetStatusByte(), 0x80u);  // the initial record
    EXPECT_EQ(m_Module.HeliqState()->GetErrorCode(), -1);
}

}  // namespace
