// A Gantu pump connected again, against the scripted pump behind the
// module's own device: whether it restarted, from its device time (the
// diagnostics' seconds counter each identification reads) and from the held
// method's settings read back, and what the reconnection sends it for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "GantuClassIds.h"
#include "GantuDevice.h"
#include "Gantu_LC/Gantu_LC.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Units.h"
#include "gantu_device_module.h"

namespace {

using namespace gantu_device_test;
using Codes = std::vector<unsigned short>;

// The channel's verdict, which the runtime asks inside the connection sequence.
struct RestartProbe : CGantu_LC {
    static long Check(CSubDevice* channel) {
        auto* pump = dynamic_cast<CGantu_LC*>(channel);
        return pump ? (pump->*(&RestartProbe::CheckInstrumentRestart))() : -1;
    }
    static void SetRunning(CSubDevice* channel, bool on) { (channel->*(&RestartProbe::m_bRunning)) = on; }
};

// A status record whose flags byte is `flags` (0xC0: running and ready).
Bytes StatusRecord(BYTE flags) {
    Bytes record(GANTU_STATUS_SIZE, 0);
    record[32] = flags;
    return record;
}

// The device diagnostics with the device time `seconds` (27 bytes, the least
// a pump sends).
Bytes DeviceDiag(DWORD seconds) {
    Bytes diag(27, 0);
    for (int i = 0; i < 4; ++i) diag[i] = static_cast<BYTE>(seconds >> (24 - 8 * i));
    return diag;
}

class GantuPumpRestartTest : public ::testing::Test {
protected:
    GantuPumpRestartTest() : m_Scope(m_Module.State()) {
        m_Module.Build(2);
        m_Module.RO()->SetFW(L"5.64");
        auto& peer = Peer();
        peer.replies[0x000] = GantuDeviceIdent("GANTU P-2", "PX01", "SN77", 564);
        peer.replies[0x006] = sync_frame_ref::SpecPayload("bench 2");
        peer.replies[0x124] = {0x00, 0x00, 0x27, 0x10, 0,    0,    0x01, 0xF4, 0,    0,    0x27, 0x10,
                               0x0F, 0xA0, 0x00, 0x32, 0x03, 0xE8, 0x00, 0x64, 0x0D, 0xAC, 0,    0};
        peer.replies[0x172] = {4, 0, 1, 2, 3, 0, 0, 0};
        // The method's settings, then its initial flow.
        for (unsigned short code : {0x185, 0x169, 0x167, 0x171, 0x173, 0x189, 0x181, 0x123}) peer.replies[code] = {};
        Specific().SetPressureLimits(1.0, 35.5, CPressure::pu_MPa);
        Specific().m_dMaxPulsation = 1.25;
        Specific().m_nBrightness = 6;
    }

    GantuScriptedPeer& Peer() { return m_Module.Peer(); }
    CLCSubDevice* Master() { return m_Module.Channel(0); }
    CGantu_LCSpecificMethod& Specific() {
        return *dynamic_cast<CGantu_LCMethod*>(Master()->GetCurrentMethod())->GetGantuSpecific();
    }
    // A connection's identification, the pump's device time `seconds` (none: it refuses the read).
    void Connect(std::optional<DWORD> seconds) {
        if (seconds)
            Peer().replies[0x1AA] = DeviceDiag(*seconds);
        else
            Peer().replies.erase(0x1AA);
        ASSERT_TRUE(CGantu_LCProtocol(Master()).RefreshIdentification(true));
        ASSERT_TRUE(CGantu_LCProtocol(m_Module.Channel(1)).RefreshIdentification(false));
    }
    // The held method on the pump: sent, and each setting read back as the pump took it.
    void SendMethod() {
        ASSERT_TRUE(Master()->SendMethod(nullptr, true));
        const std::pair<unsigned short, unsigned short> written[] = {
            {0x184, 0x185}, {0x168, 0x169}, {0x166, 0x167}, {0x170, 0x171}};
        for (auto [read, write] : written)
            for (const auto& r : Peer().seen)
                if (r.code == write) Peer().replies[read] = r.payload;
    }
    bool MethodWritten() {
        const Codes codes = Peer().Codes();
        return std::find(codes.begin(), codes.end(), 0x185) != codes.end();
    }

    GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

// The master judges from the counter first and reads the settings back only
// when the counter leaves it open; the second channel takes the master's
// verdict without a request of its own. Outside a run a setting other than
// the method's may be the operator's, made at the pump's keys: only the
// counter tells a restart there.
TEST_F(GantuPumpRestartTest, TheCounterAndTheSettingsReadBackTellARestart) {
    struct Case {
        const char* what;
        std::optional<DWORD> seconds;  // at the reconnection; 1000 before
        unsigned short changed;        // a setting the pump holds otherwise (0: none)
        bool running;                  // a run goes on (its table asks no flow)
        long verdict;
        Codes reads;  // what the check asks
    };
    const Case cases[] = {
        {"the counter went on, the settings are the method's", 1000, 0, false, CSubDevice::INSTRUMENT_KEPT_STATE,
         {0x184, 0x168, 0x166, 0x170}},
        {"the counter went back", 3, 0, false, CSubDevice::INSTRUMENT_RESTARTED, {}},
        {"the counter ran an hour ahead", 4600, 0, false, CSubDevice::INSTRUMENT_RESTARTED, {}},
        {"in a run, the counter went on, the pressure limits are another's", 1000, 0x184, true,
         CSubDevice::INSTRUMENT_RESTARTED, {0x184}},
        {"outside a run, the counter went on, the pressure limits are another's", 1000, 0x184, false,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN, {0x184}},
        {"in a run, the counter went on, the panel is another's", 1000, 0x166, true,
         CSubDevice::INSTRUMENT_RESTARTED, {0x184, 0x168, 0x166}},
        {"outside a run, the counter went on, the panel is another's", 1000, 0x166, false,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN, {0x184, 0x168, 0x166}},
        {"no counter, the settings are the method's", std::nullopt, 0, false,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN, {0x184, 0x168, 0x166, 0x170}},
        {"in a run, no counter, the I/O configuration is another's", std::nullopt, 0x170, true,
         CSubDevice::INSTRUMENT_RESTARTED, {0x184, 0x168, 0x166, 0x170}},
        {"outside a run, no counter, the I/O configuration is another's", std::nullopt, 0x170, false,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN, {0x184, 0x168, 0x166, 0x170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect(1000);
        SendMethod();
        if (c.changed) Peer().replies[c.changed].front() ^= 0x01;
        Connect(c.seconds);
        Master()->SetSetFlow(0.0);
        RestartProbe::SetRunning(Master(), c.running);
        Peer().seen.clear();
        EXPECT_EQ(RestartProbe::Check(Master()), c.verdict);
        EXPECT_EQ(Peer().Codes(), c.reads);
        Peer().seen.clear();
        EXPECT_EQ(RestartProbe::Check(m_Module.Channel(1)), c.verdict);
        EXPECT_TRUE(Peer().seen.empty());
        RestartProbe::SetRunning(Master(), false);
    }
}

// In a run the pump shows the run's state: running where the table asks a
// flow (after a stop at the monitor no flow is asked, and a stopped pump is
// the operator's). A status or setting that cannot be read leaves it open,
// whatever the counter says.
TEST_F(GantuPumpRestartTest, InARunAStoppedPumpIsARestartAndAnUnreadSettingLeavesItOpen) {
    struct Case {
        const char* what;
        double flow;  // the table's flow on channel A
        BYTE flags;   // the status record's flags
        bool settingsRead;
        long verdict;
    };
    const Case cases[] = {
        {"running at the table's flow", 1.0, 0xC0, true, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"stopped where the table asks a flow", 1.0, 0x80, true, CSubDevice::INSTRUMENT_RESTARTED},
        {"stopped, no flow asked", 0.0, 0x80, true, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"running, the pump settings unread", 1.0, 0xC0, false, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect(1000);
        SendMethod();
        Master()->SetSetFlow(c.flow);
        Peer().replies[0x120] = StatusRecord(c.flags);
        if (!c.settingsRead) Peer().replies.erase(0x168);
        RestartProbe::SetRunning(Master(), true);
        Connect(1000);
        EXPECT_EQ(RestartProbe::Check(Master()), c.verdict);
        RestartProbe::SetRunning(Master(), false);
    }
}

// Outside a run the held method goes again only to a pump that lost it.
TEST_F(GantuPumpRestartTest, AReconnectionSendsTheMethodOnlyToARestartedPump) {
    Connect(1000);
    SendMethod();
    Connect(1000);
    Peer().seen.clear();
    CSubDevice::Restored done = Master()->RestoreStateOnInstrument();
    EXPECT_FALSE(done.methodSent);
    EXPECT_FALSE(MethodWritten()) << "a pump that kept its state is sent nothing";

    Connect(2);
    Peer().seen.clear();
    done = Master()->RestoreStateOnInstrument();
    EXPECT_TRUE(done.methodSent);
    EXPECT_TRUE(done.methodOk);
    EXPECT_TRUE(MethodWritten());
}

TEST_F(GantuPumpRestartTest, ADemoPumpKeepsItsState) {
    m_Module.SetDemo(true);
    EXPECT_EQ(RestartProbe::Check(Master()), CSubDevice::INSTRUMENT_KEPT_STATE);
    EXPECT_TRUE(Peer().seen.empty());
}

}  // namespace
