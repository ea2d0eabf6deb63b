// The UlmarDAD device and channel protocols against a scripted detector on
// the far end of the in-process serial pair, through the handshake serial
// pipe, the module's line layer and the runtime's send-and-wait: the lines
// each operation sends, the replies it accepts or refuses, what it reads from
// them, and the stream lines that reach the channels through the receive
// thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "ControlCodes.h"
#include "DADDetectorState.h"
#include "DADScan.h"
#include "UlmarDADLines.h"
#include "UlmarDADProtocol.h"
#include "UlmarDAD_DetectorProtocol.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "ulmardad_line_peer.h"
#include "ulmardad_texts.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;
using Lines = std::vector<std::string>;

// The answers of a four-channel detector of model "A", serial number 1234.
std::map<std::string, std::string> IdentityReplies() {
    return {{"#DTr\n", "DTrULMARDAD  \n"}, {"#MDr\n", "MDrA\n"},   {"#SNr\n", "SNr1234 \n"},
            {"#SWr\n", "SWr0115\n"},       {"#LLr\n", "LLrL00H001234\n"}, {"#XSr\n", "XSr123\n"},
            {"#ODr\n", "ODr3\n"},          {"#XNr\n", "XNr\n"}};
}

class UlmarDADPeer : public ::testing::Test {
protected:
    explicit UlmarDADPeer(long model = 0) : m_Link(model, 233, "ulmardad-protocol-pair") {}
    void SetUp() override { ASSERT_TRUE(m_Link.m_Device->InitComm()); }

    CUlmarDADDevice& Device() { return *m_Link.m_Device; }
    CUlmarDAD_DetectorProtocol MasterProtocol() { return CUlmarDAD_DetectorProtocol(ulmardad_test::Channel(Device(), 0)); }
    CDADDetectorState& State(long channel) {
        return *dynamic_cast<CDADDetectorState*>(ulmardad_test::Channel(Device(), channel)->GetState());
    }

    ulmardad_test::PeerLink m_Link;
};

TEST_F(UlmarDADPeer, IdentificationReadsEveryOutput) {
    m_Link.Script(IdentityReplies());
    CUlmarDADProtocol protocol(&Device());
    CString type, serial, firmware, lamp, display;
    int model = -1;
    ASSERT_TRUE(protocol.ReadIdentification(&type, &model, &serial, &firmware, &lamp, &display));
    EXPECT_EQ(type, CString(L"ULMARDAD"));
    EXPECT_EQ(model, 0);
    EXPECT_EQ(serial, CString(L"1234"));
    EXPECT_EQ(firmware, CString(L"1.15"));
    EXPECT_EQ(lamp, CString(L"12.34"));
    EXPECT_EQ(display, CString(L"1.23"));
    EXPECT_EQ(m_Link.Requests(), (Lines{"#DTr\n", "#MDr\n", "#SNr\n", "#SWr\n", "#LLr\n", "#XSr\n"}));
}

TEST_F(UlmarDADPeer, IdentificationStopsAtTheFirstFailureAndEmptiesOptionalOutputs) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;  // "" removes the reply
        bool ok;
        Lines requests;
    } cases[] = {
        {"another device type", {{"#DTr\n", "DTrULMARDADX\n"}}, false, {"#DTr\n"}},
        {"device type refused", {{"#DTr\n", "DTrERR\n"}}, false, {"#DTr\n"}},
        {"unknown command", {{"#MDr\n", "???ERR\n"}}, false, {"#DTr\n", "#MDr\n"}},
        {"serial number missing", {{"#SNr\n", ""}}, false, {"#DTr\n", "#MDr\n", "#SNr\n"}},
        {"optional replies missing", {{"#SWr\n", ""}, {"#LLr\n", "LLrERR\n"}, {"#XSr\n", ""}}, true,
         {"#DTr\n", "#MDr\n", "#SNr\n", "#SWr\n", "#LLr\n", "#XSr\n"}},
    };
    for (const Case& c : cases) {
        auto replies = IdentityReplies();
        for (const auto& [request, reply] : c.changes)
            if (reply.empty())
                replies.erase(request);
            else
                replies[request] = reply;
        m_Link.Script(replies);
        CUlmarDADProtocol protocol(&Device());
        CString firmware = L"x", lamp = L"x", display = L"x";
        EXPECT_EQ(protocol.ReadIdentification(nullptr, nullptr, nullptr, &firmware, &lamp, &display), c.ok) << c.name;
        EXPECT_EQ(m_Link.Requests(), c.requests) << c.name;
        if (c.ok) {
            EXPECT_TRUE(firmware.IsEmpty()) << c.name;
            EXPECT_TRUE(lamp.IsEmpty()) << c.name;
            EXPECT_TRUE(display.IsEmpty()) << c.name;
        }
    }
}

// The Sendo probe is a question: any answer but the Sendo name says no, and
// none of them is noted as a refusal that the station would take for the
// failure of whatever it asked next (a method transfer, a run's start).
TEST_F(UlmarDADPeer, CapabilityProbesTakeOnlyAnAcceptedEcho) {
    struct Case {
        const char* name;
        const char* odr;  // null: no reply
        bool dChannel;
        const char* xnr;
        bool sendo;
        bool xnrFailed;  // noted as the device's last failed exchange
    } cases[] = {
        {"both answered", "ODr0\n", true, "XNrSENDODAD\n", true, false},
        {"refused means absent", "ODrERR\n", false, "XNrULMARDAD\n", false, false},
        {"another display name", "ODr0\n", true, "XNrUD-VFD-SIM\n", false, false},
        {"refused display name", "ODr0\n", true, "XNrERR\n", false, false},
        {"unknown command", "???ERR\n", false, "???ERR\n", false, false},
        {"no reply", nullptr, false, nullptr, false, true},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> replies;
        if (c.odr) replies["#ODr\n"] = c.odr;
        if (c.xnr) replies["#XNr\n"] = c.xnr;
        m_Link.Script(replies);
        CUlmarDADProtocol protocol(&Device());
        EXPECT_EQ(protocol.HasDChannelFunctions(), c.dChannel) << c.name;
        const std::uint64_t before = kvo::sdk::lastFailedExchange(Device().GetDevNo()).serial;
        EXPECT_EQ(protocol.IsSendoVariant(), c.sendo) << c.name;
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(Device().GetDevNo());
        EXPECT_EQ(failure.serial > before, c.xnrFailed) << c.name << ": " << kvo::sdk::describeFailedExchange(failure);
    }
}

TEST_F(UlmarDADPeer, ConnectTakesOnlyTheConfiguredModel) {
    auto replies = IdentityReplies();
    replies["#MDr\n"] = "MDrB\n";
    m_Link.Script(replies);
    CUlmarDADROConfig ro;
    ro.m_strSerialNumber = L"before";
    CUlmarDADProtocol protocol(&Device());
    EXPECT_FALSE(protocol.Connect(&ro));
    EXPECT_EQ(ro.m_strSerialNumber, CString(L"before"));

    m_Link.Script(IdentityReplies());
    ASSERT_TRUE(protocol.Connect(&ro));
    EXPECT_EQ(ro.m_strSerialNumber, CString(L"1234"));
    EXPECT_EQ(ro.m_strSoftwareVer, CString(L"1.15"));
    EXPECT_EQ(ro.m_strLampHours, CString(L"12.34"));
    EXPECT_EQ(ro.m_strDisplayFirmware, CString(L"1.23"));
}

TEST_F(UlmarDADPeer, ChannelConnectFillsOrResetsTheReadOnlyConfiguration) {
    auto replies = IdentityReplies();
    replies["#ODr\n"] = "ODrERR\n";
    replies["#XNr\n"] = "XNrSENDODAD\n";
    m_Link.Script(replies);
    CUlmarDAD_DetectorProtocol protocol = MasterProtocol();
    ASSERT_TRUE(protocol.RefreshIdentification(true));
    const CUlmarDADROConfig& ro = *Device().GetROConfig();
    EXPECT_EQ(ro.m_strSerialNumber, CString(L"1234"));
    EXPECT_FALSE(ro.m_bDChannelFunctions);
    EXPECT_TRUE(ro.m_bSendo);
    EXPECT_EQ(ro.m_nBaudRate, 38400);

    m_Link.Script({});
    EXPECT_FALSE(protocol.RefreshIdentification(true));
    EXPECT_TRUE(ro.m_strSerialNumber.IsEmpty());
    EXPECT_TRUE(ro.m_bDChannelFunctions);
    EXPECT_FALSE(ro.m_bSendo);
    // A channel that is not the master sends nothing.
    m_Link.Script({});
    EXPECT_TRUE(CUlmarDAD_DetectorProtocol(ulmardad_test::Channel(Device(), 1)).RefreshIdentification(false));
    EXPECT_TRUE(m_Link.Requests().empty());
}

TEST_F(UlmarDADPeer, StatusPollSetsReadinessAndAsksForTheStreamWhenItFellSilent) {
    Device().SetStreaming(true);
    Device().SetStreamWatchdog(2);
    CUlmarDAD_DetectorProtocol protocol = MasterProtocol();
    m_Link.Script({{"#STr\n", "STr02000E0000\n"}});
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_EQ(m_Link.Requests(), (Lines{"#STr\n", "#STr\n"}));
    EXPECT_TRUE(State(0).IsReady());
    EXPECT_EQ(State(0).GetErrorNumber(), 0x00000E00u);
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_EQ(m_Link.Requests(), (Lines{"#STr\n", "#STr\n", "#STr\n", "#ABs\n"}));

    // Autozero: not ready, no request, the watchdog as it was.
    Device().SetStreamWatchdog(1);
    m_Link.Script({{"#STr\n", "STr0300000000\n"}});
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_FALSE(State(0).IsReady());
    EXPECT_EQ(State(0).GetDeviceState(), 3);
    EXPECT_EQ(Device().GetStreamWatchdog(), 1);

    // A blocking error bit, a refusal, a short reply and silence.
    m_Link.Script({{"#STr\n", "STr0201000000\n"}});
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_FALSE(State(0).IsReady());
    for (const char* reply : {"STrERR\n", "STr020000000\n", "???ERR\n"}) {
        m_Link.Script({{"#STr\n", reply}});
        EXPECT_EQ(protocol.PollStatus(true), 1) << reply;
        EXPECT_EQ(State(0).GetErrorNumber(), 1u) << reply;
    }
    m_Link.Script({});
    EXPECT_EQ(protocol.PollStatus(true), 1);
    EXPECT_EQ(CUlmarDAD_DetectorProtocol(ulmardad_test::Channel(Device(), 1)).PollStatus(false), 2);
}

TEST_F(UlmarDADPeer, StreamLinesReachEveryChannelAtTheirPlaces) {
    auto replies = IdentityReplies();
    replies["#STr\n"] = "STr0200000000\n";
    m_Link.Script(replies);
    Device().StartCommunication(0);
    // Connected and acquiring: the stream wanted.
    ASSERT_TRUE(waitFor([&] { return Device().IsStreaming(); }, 5000ms));
    // Three lines: values, an error line, then one with a damaged item for B.
    // The error line has no values: a gap in every channel, not the last
    // value again.
    m_Link.Send("ABsA+001234:0B-000050:1C+000000:2D-000100:0\n");
    m_Link.Send("ABsERR\n");
    m_Link.Send("ABsA+000100:0X+000200:0C+000300:0D+000400:0\n");
    ASSERT_TRUE(waitFor([&] { return ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 3)).Values().size() == 3; },
                        5000ms));
    const std::vector<double> a = ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 0)).Values();
    const std::vector<double> b = ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 1)).Values();
    const std::vector<double> c = ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 2)).Values();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], 12.34);
    EXPECT_TRUE(std::isnan(a[1]));
    EXPECT_EQ(a[2], 1.00);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], 5000.0);
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_TRUE(std::isnan(b[2]));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], -5000.0);
    EXPECT_TRUE(std::isnan(c[1]));
    EXPECT_EQ(c[2], 3.00);
    EXPECT_EQ(Device().GetDamagedItems(), 5u);
    EXPECT_DOUBLE_EQ(ulmardad_test::Channel(Device(), 1)->GetLastValue(), 5000.0);

    // A line cut before its line feed glues the next one to it: the cut
    // line keeps channel A, whose item came whole, and gaps the others; the
    // line glued to it and the one after it come whole, each in its place.
    m_Link.Send("ABsA+000100:0B+0002ABsA+000200:0B+000300:0C+000400:0D+000500:0\n");
    m_Link.Send("ABsA+000600:0B+000700:0C+000800:0D+000900:0\n");
    ASSERT_TRUE(waitFor([&] { return ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 3)).Values().size() == 6; },
                        5000ms));
    for (long i = 0; i < 4; ++i) {
        const std::vector<double> values = ulmardad_test::Kept(*ulmardad_test::Channel(Device(), i)).Values();
        ASSERT_EQ(values.size(), 6u) << i;
        if (i == 0)
            EXPECT_DOUBLE_EQ(values[3], 1.0);
        else
            EXPECT_TRUE(std::isnan(values[3])) << i;
        EXPECT_DOUBLE_EQ(values[4], 2.0 + i) << i;
        EXPECT_DOUBLE_EQ(values[5], 6.0 + i) << i;
    }
    EXPECT_EQ(Device().GetDamagedItems(), 8u);
    Device().StopCommunication();

    // Every stream line, an error line too, reloads the watchdog; a line
    // that is no stream line is left to others.
    CUlmarDADProtocol parser(&Device());
    for (const std::string line : {"ABsERR\n", "ABsA+000001:0\n"}) {
        Device().SetStreamWatchdog(0);
        parser.SetReceived(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()));
        EXPECT_TRUE(parser.ParseStream(0)) << line;
        EXPECT_EQ(Device().GetStreamWatchdog(), 3) << line;
    }
    Device().SetStreamWatchdog(0);
    const std::string status = "STr0200000000\n";
    parser.SetReceived(reinterpret_cast<const BYTE*>(status.data()), static_cast<int>(status.size()));
    EXPECT_FALSE(parser.ParseStream(0));
    EXPECT_EQ(Device().GetStreamWatchdog(), 0);
}

double g_dUlmarNowMs = 0.0;
double UlmarNow() { return g_dUlmarNowMs; }

// Lines at 5 Hz by the stream clock: a freeze leaves gaps at the places it
// lost and the line after it at its own; a stall whose lines then come in a
// burst leaves none; only the gaps written are told.
TEST_F(UlmarDADPeer, ASilenceIsGapsAtItsPlaceAndLateLinesFillIt) {
    kvo::sdk::MessageCapture capture;
    Device().SetClock(UlmarNow);
    Device().SetStreamRate(5);
    CUlmarDADProtocol parser(&Device());
    auto feed = [&](double ms, int value) {
        g_dUlmarNowMs = ms;
        char line[64];
        std::snprintf(line, sizeof line, "ABsA+%06d:0B+000000:0C+000000:0D+000000:0\n", value * 100);
        parser.SetReceived(reinterpret_cast<const BYTE*>(line), static_cast<int>(std::strlen(line)));
        ASSERT_TRUE(parser.ParseStream(0));
    };
    feed(0, 1);
    feed(200, 2);
    feed(1400, 3);  // a 1.2 s freeze: five places lost
    feed(1600, 4);
    feed(4600, 5);  // a 3 s stall, its lines late in a burst
    for (int i = 6; i <= 19; ++i) feed(4600 + i, i % 10);
    feed(4800, 0);
    feed(7800, 1);  // the last line ends a freeze: the stream's close writes it
    Device().FlushStreamPlaces();
    std::string places;
    for (double v : ulmardad_test::Kept(*ulmardad_test::Channel(Device(), 0)).Values())
        places += std::isnan(v) ? '_' : static_cast<char>('0' + static_cast<int>(std::lround(v)) % 10);
    EXPECT_EQ(places, "12_____34567890123456789" "0" "______________1");
    EXPECT_EQ(Device().GetSilenceGapPlaces(), 19u);
    int told = 0;
    for (const auto& m : capture.messages()) told += m.code == IDS_ULMARDAD_STREAM_SILENCE;
    EXPECT_EQ(told, 2);
}

TEST_F(UlmarDADPeer, StreamSwitchesAndInputs) {
    CUlmarDADProtocol protocol(&Device());
    ASSERT_TRUE(protocol.OpenStream(0));
    EXPECT_TRUE(Device().IsStreaming());
    m_Link.Script({{"#ABu\n", "ABuERR\n"}});
    EXPECT_FALSE(protocol.CloseStream(0));
    EXPECT_FALSE(Device().IsStreaming());
    EXPECT_EQ(m_Link.Requests(), (Lines{"#ABu\n"}));

    struct {
        bool cts, dsr;
        BYTE expected;
    } cases[] = {{false, true, 1}, {true, false, 2}, {false, false, 3}, {true, true, 0}};
    for (const auto& c : cases) {
        m_Link.SetModemLines(c.cts, c.dsr);
        BYTE inputs = 0xFF;
        EXPECT_TRUE(waitFor([&] { return protocol.ReadDigitalInputs(&inputs) && inputs == c.expected; }, 3000ms))
            << "CTS " << c.cts << " DSR " << c.dsr << " read " << int(inputs);
    }
}

TEST_F(UlmarDADPeer, MonitorCommandsSendTheirLinesAndReadTheirReplies) {
    CUlmarDAD_DetectorProtocol protocol = MasterProtocol();
    m_Link.Script({{"#LPwT\n", "LPwT\n"},
                   {"#LPwF\n", "LPwERR\n"},
                   {"#ZRw\n", "ZRwF\n"},
                   {"#ITr\n", "ITrA04567:0B00001:1C0\n"},
                   {"#CRr\n", "CRrLamp:12;Fan:OK  \n"},
                   {"#WRr\n", "WRrL200U620\n"},
                   {"#WSwX250Y350\n", "WSw\n"}});
    EXPECT_TRUE(protocol.SetLamp(true));
    EXPECT_FALSE(protocol.SetLamp(false));
    EXPECT_FALSE(protocol.Autozero());
    int count = 4;
    double values[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(protocol.ReadIntensity(&count, values));
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(values[0], 45.67);
    EXPECT_DOUBLE_EQ(values[1], 999.9);
    CString report;
    ASSERT_TRUE(protocol.ReadReport(&report));
    EXPECT_EQ(report, CString(L"Lamp:12;Fan:OK"));
    double lo = 0, hi = 0;
    ASSERT_TRUE(protocol.ReadWavelengthRange(&lo, &hi));
    EXPECT_EQ(hi, 620.0);
    EXPECT_TRUE(protocol.SetScanRange(250.4, 349.6));
    EXPECT_EQ(m_Link.Requests(), (Lines{"#LPwT\n", "#LPwF\n", "#ZRw\n", "#ITr\n", "#CRr\n", "#WRr\n", "#WSwX250Y350\n"}));
}

TEST_F(UlmarDADPeer, ScansAreAskedAndTakenWhole) {
    CUlmarDAD_DetectorProtocol protocol = MasterProtocol();
    // 200 and 201 nm; the digit sum of "00640001" is 0x18B.
    m_Link.Script({{"#SAr\n", "SArX0C8Y0C9Z4:00640001:00018B\n"}, {"#SIr\n", "SIrX0C8Y0C9Z4:00640001:00018C\n"}});
    CScanData scan;
    ASSERT_TRUE(protocol.ReadScan(0, &scan));
    ASSERT_EQ(scan.m_Value.size(), 2u);
    EXPECT_DOUBLE_EQ(scan.m_Value[0], 1.00);
    EXPECT_FALSE(protocol.ReadScan(1, &scan));
    EXPECT_EQ(scan.m_nKind, DAD_SCAN_ABSORBANCE);
    EXPECT_EQ(m_Link.Requests(), (Lines{"#SAr\n", "#SIr\n"}));
}

// The method transfers of a two-channel model (D) with three channel methods
// in play: the third channel's is never sent.
class UlmarDADMethodPeer : public UlmarDADPeer {
protected:
    UlmarDADMethodPeer() : UlmarDADPeer(3) {}
    void SetUp() override {
        UlmarDADPeer::SetUp();
        for (long i = 0; i < 2; ++i) Method(i).m_Fields.Wavelength = 210 + 10 * i;
    }
    ulmardad_test::FieldsMethod& Method(long i) {
        return *static_cast<ulmardad_test::FieldsMethod*>(ulmardad_test::Channel(Device(), i)->m_pMethod);
    }
    // The master's method of 5 Hz, the lamp on and D function 6 at `threshold`.
    void SetLampOnMethod(double threshold) {
        Method(0).m_Fields.Rate = 5.0;
        Method(0).m_Fields.TimeConstant = 3;
        Method(0).m_Fields.HalfWidth = 7;
        Method(0).m_Fields.LampState = ULMARDAD_LAMP_ON;
        Method(0).m_Fields.DFunction = 6;
        Method(0).m_Fields.DThreshold = threshold;
    }
};

TEST_F(UlmarDADMethodPeer, WriteSendsEveryItemInOrder) {
    ASSERT_EQ(Device().ChannelCount(ULMARDAD_CLSID_DETECTOR), 2);
    SetLampOnMethod(2.5);
    m_Link.Script({{"#SFw05\n", "SFw05\n"},       {"#TCw3\n", "TCw3\n"},        {"#WSwX250Y350\n", "WSw\n"},
                   {"#HFw07\n", "HFw07\n"},       {"#WLwA210B220\n", "WLwA210B220\n"}, {"#LPr\n", "LPrT\n"},
                   {"#WRr\n", "WRrL200U400\n"},   {"#WSwX200Y400\n", "WSw\n"},   {"#ODw6\n", "ODw6\n"},
                   {"#OTw00250\n", "OTw00250\n"}});
    ASSERT_TRUE(MasterProtocol().WriteMethodToInstrument(true, &Method(0)));
    EXPECT_EQ(m_Link.Requests(), (Lines{"#SFw05\n", "#TCw3\n", "#WSwX250Y350\n", "#HFw07\n", "#WLwA210B220\n",
                                        "#LPr\n", "#WRr\n", "#WSwX200Y400\n", "#ODw6\n", "#OTw00250\n"}));
}

TEST_F(UlmarDADMethodPeer, WriteStopsAtTheFirstRefusal) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> replies;
        Lines requests;
    } cases[] = {
        {"rate refused", {{"#SFw10\n", "SFwERR\n"}}, {"#SFw10\n"}},
        {"rate echo cut", {{"#SFw10\n", "SFw1\n"}}, {"#SFw10\n"}},
        {"wavelengths refused",
         {{"#SFw10\n", "SFw10\n"}, {"#TCw2\n", "TCw2\n"}, {"#HFw04\n", "HFw04\n"}, {"#WLwA210B220\n", "WLwERR\n"}},
         {"#SFw10\n", "#TCw2\n", "#WSwX250Y350\n", "#HFw04\n", "#WLwA210B220\n"}},
    };
    for (const Case& c : cases) {
        m_Link.Script(c.replies);
        EXPECT_FALSE(MasterProtocol().WriteMethodToInstrument(true, &Method(0))) << c.name;
        EXPECT_EQ(m_Link.Requests(), c.requests) << c.name;
    }
    // A channel that is not the master sends nothing and succeeds.
    m_Link.Script({});
    EXPECT_TRUE(CUlmarDAD_DetectorProtocol(ulmardad_test::Channel(Device(), 1)).WriteMethodToInstrument(false, &Method(1)));
    EXPECT_TRUE(m_Link.Requests().empty());
}

// A demo detector's lamp does what the method says: on, off or as it is;
// nothing reaches the line.
TEST_F(UlmarDADMethodPeer, DemoWriteSwitchesTheLampAsTheMethodSays) {
    struct DemoScope {
        DemoScope() { SetDemoMode(1); }
        ~DemoScope() { SetDemoMode(0); }
    } demo;
    m_Link.Script({});
    const struct {
        LONG lamp;
        int before, after;
    } cases[] = {
        {ULMARDAD_LAMP_OFF, ULMARDAD_STATE_LAMP_ON, ULMARDAD_STATE_LAMP_OFF},
        {ULMARDAD_LAMP_ON, ULMARDAD_STATE_LAMP_OFF, ULMARDAD_STATE_LAMP_ON},
        {ULMARDAD_LAMP_KEEP, ULMARDAD_STATE_LAMP_OFF, ULMARDAD_STATE_LAMP_OFF},
        {ULMARDAD_LAMP_KEEP, ULMARDAD_STATE_LAMP_ON, ULMARDAD_STATE_LAMP_ON},
    };
    for (const auto& c : cases) {
        Device().SetDemoState(c.before);
        Method(0).m_Fields.LampState = c.lamp;
        EXPECT_TRUE(MasterProtocol().WriteMethodToInstrument(true, &Method(0))) << c.lamp;
        EXPECT_EQ(Device().GetDemoState(), c.after) << c.lamp << " from " << c.before;
    }
    EXPECT_TRUE(m_Link.Requests().empty());
}

// A detector connected again in a run is compared on what the method write
// insists on and on the lamp the run had. This one clamps the D threshold to
// its own range (0.25 mAU is taken as 0.50): no restart. The lamp as this
// station last asked it (the method's on, then the monitor's off) is the
// kept state; another lamp is a power-on. Outside a run nothing tells: the
// detector's keys may change any of it, and nothing is sent for it.
TEST_F(UlmarDADMethodPeer, ARestartIsToldByWhatTheWriteInsistsOnAndTheRunsLamp) {
    {
        CSingleLock lock(Device().GetLock(), TRUE);
        Device().GetROConfig()->m_bDChannelFunctions = true;
    }
    SetLampOnMethod(0.25);
    m_Link.Script({{"#SFw05\n", "SFw05\n"},     {"#TCw3\n", "TCw3\n"},         {"#WSwX250Y350\n", "WSw\n"},
                   {"#HFw07\n", "HFw07\n"},     {"#WLwA210B220\n", "WLwA210B220\n"}, {"#LPr\n", "LPrF\n"},
                   {"#LPwT\n", "LPwT\n"},       {"#WRr\n", "WRrL200U400\n"}, {"#WSwX200Y400\n", "WSw\n"},
                   {"#ODw6\n", "ODw6\n"},       {"#OTw00025\n", "OTw00050\n"}});
    ASSERT_TRUE(MasterProtocol().WriteMethodToInstrument(true, &Method(0)));
    auto* master = ulmardad_test::Channel(Device(), 0);
    master->Start(CONTROL_RUN_START);

    const std::map<std::string, std::string> kept = {{"#SFr\n", "SFr05\n"}, {"#TCr\n", "TCr3\n"},
                                                     {"#HFr\n", "HFr07\n"}, {"#WLr\n", "WLrA210B220\n"},
                                                     {"#ODr\n", "ODr6\n"},  {"#OTr\n", "OTr00050\n"},
                                                     {"#LPr\n", "LPrT\n"},  {"#LPwF\n", "LPwF\n"}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> differs;
        long expected;
    };
    auto judge = [&](const Case& c) {
        std::map<std::string, std::string> replies = kept;
        for (const auto& [request, reply] : c.differs) replies[request] = reply;
        m_Link.Script(replies);
        // Either channel answers with the master's method and run.
        EXPECT_EQ(CUlmarDAD_DetectorProtocol(ulmardad_test::Channel(Device(), 1)).CheckRestart(), c.expected)
            << c.name;
    };
    const Case asLit[] = {
        {"the clamped threshold, the lamp lit", {}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"a D function of its own", {{"#ODr\n", "ODr0\n"}}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the power-on rate", {{"#SFr\n", "SFr10\n"}}, CSubDevice::INSTRUMENT_RESTARTED},
        {"the power-on wavelengths", {{"#WLr\n", "WLrA254B280\n"}}, CSubDevice::INSTRUMENT_RESTARTED},
        {"the lamp dark", {{"#LPr\n", "LPrF\n"}}, CSubDevice::INSTRUMENT_RESTARTED},
        {"a read refused", {{"#HFr\n", "HFrERR\n"}}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
    };
    for (const Case& c : asLit) judge(c);

    // The monitor switched the lamp off in the run: dark is the run's lamp.
    m_Link.Script(kept);
    ASSERT_TRUE(MasterProtocol().SetLamp(false));
    const Case asDark[] = {
        {"the lamp dark as the monitor left it", {{"#LPr\n", "LPrF\n"}}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the lamp lit against the monitor", {}, CSubDevice::INSTRUMENT_RESTARTED},
    };
    for (const Case& c : asDark) judge(c);

    master->Start(CONTROL_RUN_END);
    const Case outside[] = {
        {"outside a run, a rate of its own", {{"#SFr\n", "SFr10\n"}}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"outside a run, the lamp lit", {}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
    };
    for (const Case& c : outside) judge(c);
}

TEST_F(UlmarDADMethodPeer, ReadTakesTheDetectorsSettings) {
    m_Link.Script({{"#SFr\n", "SFr20\n"},
                   {"#TCr\n", "TCr5\n"},
                   {"#HFr\n", "HFr12\n"},
                   {"#WLr\n", "WLrA230B2\n"},
                   {"#ODr\n", "ODr4\n"},
                   {"#OTr\n", "OTr\n"}});
    CUlmarDAD_DetectorProtocol channelB(ulmardad_test::Channel(Device(), 1));
    ASSERT_TRUE(channelB.ReadMethodFromInstrument(false, &Method(1)));
    EXPECT_EQ(Method(1).m_Fields.Rate, 20.0);
    EXPECT_EQ(Method(1).m_Fields.TimeConstant, 5);
    EXPECT_EQ(Method(1).m_Fields.HalfWidth, 12);
    EXPECT_EQ(Method(1).m_Fields.DFunction, 4);
    EXPECT_DOUBLE_EQ(Method(1).m_Fields.DThreshold, 1.0);
    // B's item is cut short: its wavelength stays.
    EXPECT_EQ(Method(1).m_Fields.Wavelength, 220.0);
    ASSERT_TRUE(MasterProtocol().ReadMethodFromInstrument(true, &Method(0)));
    EXPECT_EQ(Method(0).m_Fields.Wavelength, 230.0);

    m_Link.Script({{"#SFr\n", "SFrERR\n"}});
    Method(0).m_Fields.Rate = 1.0;
    EXPECT_FALSE(MasterProtocol().ReadMethodFromInstrument(true, &Method(0)));
    EXPECT_EQ(Method(0).m_Fields.Rate, 1.0);
}

}  // namespace

namespace {

// A four-channel model (A) whose channels C and D have no method.
class UlmarDADWavelengthPeer : public UlmarDADPeer {
protected:
    void SetUp() override {
        UlmarDADPeer::SetUp();
        for (long i = 0; i < 4; ++i) {
            CUlmarDAD_Detector* channel = ulmardad_test::Channel(Device(), i);
            if (i < 2) {
                static_cast<ulmardad_test::FieldsMethod*>(channel->m_pMethod)->m_Fields.Wavelength = 210 + 10 * i;
            } else {
                delete channel->m_pMethod;
                channel->m_pMethod = nullptr;
            }
        }
    }
    ulmardad_test::FieldsMethod& Method(long i) {
        return *static_cast<ulmardad_test::FieldsMethod*>(ulmardad_test::Channel(Device(), i)->m_pMethod);
    }
    // Replies for the writes before the wavelengths.
    static std::map<std::string, std::string> Leading() {
        return {{"#SFw10\n", "SFw10\n"}, {"#TCw2\n", "TCw2\n"}, {"#HFw04\n", "HFw04\n"}, {"#WSwX250Y350\n", "WSw\n"}};
    }
};

TEST_F(UlmarDADWavelengthPeer, ChannelsWithoutAMethodAreSentAs254) {
    auto replies = Leading();
    replies["#WLwA210B220C254D254\n"] = "WLwA210B220C254D254\n";
    m_Link.Script(replies);
    Method(0).m_Fields.LampState = ULMARDAD_LAMP_KEEP;
    // No range reply: the model's range (200-400 nm) opens the scan window.
    ASSERT_TRUE(MasterProtocol().WriteMethodToInstrument(true, &Method(0)));
    const Lines requests = m_Link.Requests();
    ASSERT_GE(requests.size(), 7u);
    EXPECT_EQ(requests[4], "#WLwA210B220C254D254\n");
    EXPECT_EQ(requests[5], "#WRr\n");
    EXPECT_EQ(requests[6], "#WSwX200Y400\n");
}

TEST_F(UlmarDADWavelengthPeer, FixedWavelengthsAreTakenFromTheInstrument) {
    Device().GetROConfig()->m_strMachineName = L"QORFIX600";
    Device().GetROConfig()->m_bDChannelFunctions = false;
    auto replies = Leading();
    replies["#WLr\n"] = "WLrA254B280C300D320\n";
    m_Link.Script(replies);
    ASSERT_TRUE(MasterProtocol().WriteMethodToInstrument(true, &Method(0)));
    EXPECT_EQ(Method(0).m_Fields.Wavelength, 254.0);
    EXPECT_EQ(Method(1).m_Fields.Wavelength, 280.0);
    for (const std::string& request : m_Link.Requests()) EXPECT_NE(request.rfind("#WLw", 0), 0u) << request;

    m_Link.Script(Leading());
    EXPECT_FALSE(MasterProtocol().WriteMethodToInstrument(true, &Method(0)));
}

}  // namespace
