// The collector subdevice's status poll and method transfer against a
// collector of the test's own: the guard of an unforced poll, the highest
// new error reported once with its severity and text, remote control taken
// back, the lines taken by the first poll and reported from the second on, the end of the rack
// reported while a run is active, and the method's fields on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "PemraDevice.h"
#include "PemraRacks.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCProtocol.h"
#include "Pemra_FRCState.h"
#include "kvo/sdk/messages.h"
#include "pemra_sim_link.h"
#include "pemra_test_collector.h"
#include "pemra_texts.h"

namespace {

using namespace pemra_wire;

using pemra_worker_test::PemraTestCollector;

Bytes PolledStatus(BYTE state, BYTE mode, BYTE inputs, ULONGLONG errors) {
    Bytes b = PemraStatusPayload(state);
    b[20] = inputs;
    for (int i = 0; i < 8; ++i) b[24 + i] = static_cast<BYTE>(errors >> (8 * (7 - i)));
    b[45] = mode;
    return b;
}

class PemraPollingTest : public ::testing::Test {
protected:
    PemraPollingTest() : m_Scope(m_Module.State()) {
        m_Collector.Init(m_Module.Device());
        m_Module.Device()->SetErrorSink(&m_Sink, 0);
    }
    ~PemraPollingTest() override { m_Module.Device()->SetErrorSink(nullptr, 0); }
    void Status(BYTE state, BYTE mode = 5, BYTE inputs = 0x07, ULONGLONG errors = 0) {
        Peer().replies[0x0100] = PolledStatus(state, mode, inputs, errors);
    }
    long Poll() { return m_Protocol.PollStatus(true); }
    PemraPeer& Peer() { return m_Module.Peer(); }

    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    pemra_worker_test::RecordingErrorSink m_Sink;
    PemraTestCollector m_Collector;
    CPemra_FRCProtocol m_Protocol{&m_Collector};
};

TEST_F(PemraPollingTest, UnforcedPollAsksNothing) {
    Status(1);
    EXPECT_EQ(m_Protocol.PollStatus(false), CPemra_FRCProtocol::kPolled);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(PemraPollingTest, HighestNewErrorIsReportedOnceWithItsSeverityAndText) {
    Status(1, 5, 0x07, (1ull << 3) | (1ull << 6));
    EXPECT_EQ(Poll(), CPemra_FRCProtocol::kPolled);
    EXPECT_EQ(Poll(), CPemra_FRCProtocol::kPolled);  // the same code again: no report
    Status(1, 5, 0x07, 1ull << 3);
    Poll();
    Status(1, 5, 0x07, 0);
    Poll();  // a code that goes is not reported
    const auto errors = m_Sink.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 6);
    EXPECT_EQ(errors[0].severity, 5);
    EXPECT_EQ(errors[0].text, CString(L"Display communication error!"));
    EXPECT_EQ(errors[1].code, 3);
    EXPECT_EQ(errors[1].severity, 0);
    EXPECT_EQ(m_Collector.m_State.GetErrorCode(), -1);
    EXPECT_EQ(m_Collector.m_State.GetDeviceState(), 1);
}

TEST_F(PemraPollingTest, CollectorOutOfRemoteControlIsStoppedAndTakenBack) {
    Status(3, 2);
    Peer().Acknowledge({0x0110, 0x0121});
    Poll();
    ASSERT_EQ(Peer().CommandCodes(), (std::vector<WORD>{0x0110, 0x0121}));
    EXPECT_EQ(Peer().seen.back().payload, (Bytes{5}));
    Peer().seen.clear();
    Status(1, 2);
    Poll();  // an idle collector is only taken back
    EXPECT_EQ(Peer().CommandCodes(), (std::vector<WORD>{0x0121}));
}

// The first poll takes the lines as the collector has them, without a
// report; the second reports all three inputs once, later polls the changed
// ones. After the remote mode is entered again (a reconnection) the first
// poll takes them afresh: an input that changed while the link was down,
// and an output the collector holds on.
TEST_F(PemraPollingTest, TheFirstPollTakesTheLinesAndLaterPollsReportChanges) {
    CPemraDevice& device = *m_Module.Device();
    Status(1, 5, 0x06);  // a clear bit is an active input: input 0
    Peer().replies[0x0100][21] = 0x01;  // the output is on
    Poll();
    EXPECT_FALSE(device.IsFirstPoll());
    EXPECT_EQ(device.GetCachedInputs() & 0x07, 0x01);
    EXPECT_EQ(device.GetCachedOutputs() & 0x01, 0x01);
    Poll();  // the second reports all three once
    EXPECT_FALSE(device.GetStatusBlock().ReportInputs);
    EXPECT_EQ(device.GetCachedInputs() & 0x07, 0x01);
    Status(1, 5, 0x04);  // input 1 became active as well
    Poll();
    EXPECT_EQ(device.GetCachedInputs() & 0x07, 0x03);
    Status(1, 5, 0x07);
    Poll();
    EXPECT_EQ(device.GetCachedInputs() & 0x07, 0x00);

    // The link comes back with input 2 active and the output off.
    device.SetFirstPoll(true);
    Status(1, 5, 0x03);
    Poll();
    EXPECT_EQ(device.GetCachedInputs() & 0x07, 0x04);
    EXPECT_EQ(device.GetCachedOutputs() & 0x01, 0x00);
}

// A reconnection reads the status once and measures its device time against
// the last poll's: the same counter going on is a collector that kept its
// state, one counted from a new power-on a restarted one; without a poll
// before, or without an answer now, it cannot tell.
TEST_F(PemraPollingTest, AReconnectionTellsARestartByTheDeviceTime) {
    auto deviceTime = [&](DWORD seconds) {
        for (int i = 0; i < 4; ++i) Peer().replies[0x0100][40 + i] = static_cast<BYTE>(seconds >> (24 - 8 * i));
    };
    Status(1);
    deviceTime(5000);
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_RESTART_UNKNOWN) << "no poll before";
    Poll();
    Peer().seen.clear();
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);
    // One status read, no command.
    ASSERT_EQ(Peer().seen.size(), 1u);
    EXPECT_EQ(Peer().seen[0].code, 0x0100);
    deviceTime(3);
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_RESTARTED);
    // The reading of the check is the next one's reference.
    deviceTime(4);
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);
    Peer().replies.erase(0x0100);
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_RESTART_UNKNOWN);
}

// A counter that jumped ahead of the host's clock is a restart as one that
// went back. In a run the collector must show the run besides: remote mode,
// its run going, the needle at the tube the run expects; a mode other than
// remote, or an idle collector at home, is one that started afresh, and
// anything else cannot be told.
TEST_F(PemraPollingTest, InARunOnlyACollectorShowingItsRunKeptIt) {
    auto status = [&](BYTE state, WORD tube, DWORD seconds) {
        Status(state);
        Bytes& b = Peer().replies[0x0100];
        b[2] = static_cast<BYTE>(tube >> 8);
        b[3] = static_cast<BYTE>(tube);
        for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<BYTE>(seconds >> (24 - 8 * i));
    };
    const long kept = CSubDevice::INSTRUMENT_KEPT_STATE, restarted = CSubDevice::INSTRUMENT_RESTARTED,
               unknown = CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const struct {
        const char* name;
        bool inRun;
        BYTE state;
        WORD tube;
        int mode;  // -1: GetMode unanswered
        DWORD secondsLater;
        long verdict;
    } cases[] = {
        {"outside a run, the counter going on", false, PEMRA_STATE_IDLE, 0, 0, 0, kept},
        {"outside a run, the counter an hour ahead", false, PEMRA_STATE_IDLE, 0, 0, 3600, restarted},
        {"in a run, all of it shown", true, PEMRA_STATE_RUNNING, 3, PEMRA_MODE_REMOTE, 0, kept},
        {"in a run, the counter an hour ahead", true, PEMRA_STATE_RUNNING, 3, PEMRA_MODE_REMOTE, 3600, restarted},
        {"in a run, idle at home in mode 0", true, PEMRA_STATE_IDLE, 0, 0, 0, restarted},
        {"in a run, idle at home in remote mode", true, PEMRA_STATE_IDLE, 0, PEMRA_MODE_REMOTE, 0, restarted},
        {"in a run, running in another mode", true, PEMRA_STATE_RUNNING, 3, 1, 0, restarted},
        {"in a run, at another tube", true, PEMRA_STATE_RUNNING, 5, PEMRA_MODE_REMOTE, 0, unknown},
        {"in a run, idle at its tube", true, PEMRA_STATE_IDLE, 3, PEMRA_MODE_REMOTE, 0, unknown},
        {"in a run, the mode unread", true, PEMRA_STATE_RUNNING, 3, -1, 0, unknown},
    };
    m_Collector.SetVial(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The run's valve and tube commands still due make it the run's time.
        if (c.inRun && m_Collector.GetQueuedEventCount() == 0)
            m_Collector.QueueEvent({1e9, FRCEvent::EventWaste, 3, -1});
        status(c.state, c.tube, 5000);
        Poll();
        if (c.mode >= 0)
            Peer().replies[0x0120] = Bytes{static_cast<BYTE>(c.mode)};
        else
            Peer().replies.erase(0x0120);
        status(c.state, c.tube, 5000 + c.secondsLater);
        EXPECT_EQ(m_Collector.CheckInstrumentRestart(), c.verdict);
    }
}

TEST_F(PemraPollingTest, SendMethodWritesTheMethodAndMovesToTheStartTube) {
    CPemra_FRCMethod& m = m_Collector.m_Method;
    m.m_nRackAIndex = PEMRA_RACK_RK8;
    m.m_nRackBIndex = PEMRA_RACK_RK21;
    m.m_dFlowRate = 1.05;
    m.m_dDeadVolume = 0.3;
    m.m_nStartTube = 7;
    m.m_nResetAt = 0;
    m.m_nBrightness = 2;
    Status(1);
    Peer().replies[0x0306] = {0x00, 0x01, 0x02};
    for (WORD read : {0x0140, 0x0142, 0x0144, 0x0146, 0x0148, 0x0156}) Peer().replies[read] = Bytes(4, 0);
    Peer().Acknowledge({0x0307, 0x0141, 0x0143, 0x0145, 0x0147, 0x0149, 0x0157, 0x0185, 0x0187, 0x0111, 0x010C,
                        0x030B});
    // Idle until the run starts, running once it has.
    Peer().queued[0x0100] = {PolledStatus(1, 5, 7, 0), PolledStatus(1, 5, 7, 0), PolledStatus(1, 5, 7, 0)};
    Peer().replies[0x0100] = PolledStatus(3, 5, 7, 0);
    EXPECT_TRUE(m_Protocol.SendMethod(true, &m));
    auto payloadOf = [&](WORD code) {
        for (const auto& r : Peer().seen)
            if (r.code == code) return r.payload;
        return Bytes{};
    };
    const Bytes flow = payloadOf(0x0141);
    ASSERT_GE(flow.size(), 4u);
    EXPECT_EQ(flow[3], 11);  // 1.05 ml/min as 0.1 ml/min, rounded
    EXPECT_EQ(payloadOf(0x0185).at(0), 3);  // brightness index 2 travels as 3
    const std::vector<WORD> codes = Peer().CommandCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), WORD{0x0111}), codes.end());
    const Bytes move = payloadOf(0x030B);
    ASSERT_EQ(move.size(), 2u);
    EXPECT_EQ(move[1], 7);
    EXPECT_EQ(m_Collector.GetTube(), 7);
}

TEST_F(PemraPollingTest, ReadMethodStopsAtTheFirstRefusalAndZeroesWhatWasNotRead) {
    CPemra_FRCMethod m;
    m.m_nBrightness = 4;
    m.m_nDIn1Cfg = 2;
    Peer().replies[0x0306] = {0x00, 0x01, 0x02};
    Peer().replies[0x0140] = {0x00, 0x00, 0x00, 0x0B};  // 1.1 ml/min
    for (WORD read : {0x0142, 0x0144, 0x0146, 0x0148}) Peer().replies[read] = Bytes(4, 0);
    Peer().replies[0x0156] = {0x00, 0x05};  // 0.5 ml
    // 0x0184 (panel) has no reply: the collector refuses it.
    EXPECT_FALSE(m_Protocol.ReadMethod(true, &m));
    EXPECT_DOUBLE_EQ(m.m_dFlowRate, 1.1);
    EXPECT_DOUBLE_EQ(m.m_dDeadVolume, 0.5);
    EXPECT_EQ(m.m_nBrightness, 0);
    EXPECT_EQ(m.m_nDIn1Cfg, 0);
    const std::vector<WORD> codes = Peer().CommandCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), WORD{0x0186}), 0);  // the chain ended at the panel
}

}  // namespace
