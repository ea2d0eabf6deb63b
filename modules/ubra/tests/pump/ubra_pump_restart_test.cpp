// A Ubra pump connected again, against the scripted pump behind the module's
// own device: whether it restarted, from its operating seconds (each
// identification reads them) and from what it shows of the run - its state
// where the table asks a flow, its pressure limit as the method's write
// sends it - and what a run's restore sends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Units.h"
#include "ubra_device_module.h"

namespace {

using ubra_test::UbraDeviceModule;
using Lines = std::vector<std::string>;

// The runtime's questions and the run's flag, which only the runtime sets.
struct RestartProbe : CUbra_LC {
    static long Check(CUbra_LC* pump) { return (pump->*(&RestartProbe::CheckInstrumentRestart))(); }
    static void SetRunning(CUbra_LC* pump, bool on) { (pump->*(&RestartProbe::m_bRunning)) = on; }
};

class UbraPumpRestartTest : public ::testing::Test {
protected:
    UbraPumpRestartTest() : m_Scope(m.State()) {
        // A 30 MPa head: pressures in 0.1 MPa, 7 MPa goes as "#PSw070".
        m.Build(L"UBRAS050");
        m.Peer().AcknowledgeWrites();
        m.Peer().Reply("#IDr\n", "IDrUBRAS050-FW1.20-SN123\n");
        m.Peer().Reply("#HMr\n", "HMr0\n");
        m.Peer().Reply("#HNr\n", "HNr0\n");
        m.Peer().Reply("#FFr\n", "FFrERR\n");
        m.Method()->Specific()->SetPressureLimits(0.0, 7.0, CPressure::pu_MPa);
    }
    CUbra_LC* Pump() { return m.Pump(); }
    // A connection's identification with the operating seconds `seconds`.
    void Connect(const char* seconds) {
        m.Peer().Reply("#HDr\n", seconds);
        ASSERT_TRUE(m.Protocol()->RefreshIdentification(true));
    }
    // The pump's answers to the check's reads.
    void Shows(const char* status, const char* limit) {
        m.Peer().Reply("#SCr\n", status);
        m.Peer().Reply("#PSr\n", limit);
    }

    UbraDeviceModule m;
    AFX_MAINTAIN_STATE2 m_Scope;
};

// Any sign of a restart is a restart; kept only with the seconds going on
// with the host's clock and the run's state read back; unknown where a read
// fails or no seconds were read.
TEST_F(UbraPumpRestartTest, TheSecondsTheStatusAndTheLimitTellARestart) {
    struct Case {
        const char* what;
        const char* seconds;  // at the reconnection; 7200 before
        bool running;         // a run goes on, the table asking 0.5 ml/min
        const char* status;   // "#SCr": state in the thousands
        const char* limit;    // "#PSr"
        long verdict;
    };
    const Case cases[] = {
        {"the seconds went on, running at the method's limit", "HDr7200\n", true, "SCr2000\n", "PSr70\n",
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"an hour ahead", "HDr10800\n", true, "SCr2000\n", "PSr70\n", CSubDevice::INSTRUMENT_RESTARTED},
        {"went back", "HDr3\n", true, "SCr2000\n", "PSr70\n", CSubDevice::INSTRUMENT_RESTARTED},
        {"idle where the table asks a flow", "HDr7200\n", true, "SCr0\n", "PSr70\n",
         CSubDevice::INSTRUMENT_RESTARTED},
        {"the power-on limit", "HDr7200\n", true, "SCr2000\n", "PSr300\n", CSubDevice::INSTRUMENT_RESTARTED},
        {"idle outside a run is the operator's", "HDr7200\n", false, "SCr0\n", "PSr70\n",
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"another limit outside a run may be the operator's", "HDr7200\n", false, "SCr0\n", "PSr300\n",
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"no seconds, the run's state shown", "HDrERR\n", true, "SCr2000\n", "PSr70\n",
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"no seconds, idle", "HDrERR\n", true, "SCr0\n", "PSr70\n", CSubDevice::INSTRUMENT_RESTARTED},
        {"the limit unread", "HDr7200\n", true, "SCr2000\n", "PSrERR\n", CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"the status unread", "HDr7200\n", true, "SCrERR\n", "PSr70\n", CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect("HDr7200\n");
        RestartProbe::Check(Pump());
        Pump()->SetSetFlow(c.running ? 0.5 : 0.0);
        RestartProbe::SetRunning(Pump(), c.running);
        Shows(c.status, c.limit);
        Connect(c.seconds);
        EXPECT_EQ(RestartProbe::Check(Pump()), c.verdict);
        RestartProbe::SetRunning(Pump(), false);
    }
}

// A stop at the monitor leaves no flow asked: the idle pump it left is no
// sign of a restart.
TEST_F(UbraPumpRestartTest, APumpStoppedAtTheMonitorIsKept) {
    Connect("HDr7200\n");
    RestartProbe::Check(Pump());
    RestartProbe::SetRunning(Pump(), true);
    Pump()->SetSetFlow(0.5);
    ASSERT_TRUE(m.Protocol()->StopFlow(true, 2));
    Shows("SCr0\n", "PSr70\n");
    Connect("HDr7200\n");
    EXPECT_EQ(RestartProbe::Check(Pump()), CSubDevice::INSTRUMENT_KEPT_STATE);
    RestartProbe::SetRunning(Pump(), false);
}

// The method goes again during a run to a pump that lost it, and again at
// each retry while the pump refuses the limit: the limit alone, never a
// stop of the running pump. Outside a run the write stops the pump first.
TEST_F(UbraPumpRestartTest, AMethodWrittenDuringARunNeverStopsThePump) {
    RestartProbe::SetRunning(Pump(), true);
    m.Peer().ClearSeen();
    EXPECT_TRUE(m.Protocol()->WriteMethodToPump(true, m.Method(), 0, true));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#PSw070\n"}));
    m.Peer().Reply("#PSw070\n", "PSwERR\n");
    m.Peer().ClearSeen();
    for (int retry = 0; retry < 3; ++retry) EXPECT_FALSE(m.Protocol()->WriteMethodToPump(true, m.Method(), 0, true));
    EXPECT_TRUE(m.Peer().Sent("#STw").empty());
    EXPECT_EQ(m.Peer().Sent("#PSw").size(), 3u);

    RestartProbe::SetRunning(Pump(), false);
    m.Peer().ClearSeen();
    EXPECT_FALSE(m.Protocol()->WriteMethodToPump(true, m.Method(), 0, true));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#STw0\n", "#PSw070\n"}));
}

}  // namespace
