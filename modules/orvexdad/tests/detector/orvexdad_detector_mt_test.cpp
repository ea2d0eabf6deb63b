// The OrvexDAD channel protocol against an instrument on the in-process
// serial pair: the status poll (from the stream while it runs; asked, and a
// wanted stream switched on again, while it is silent), the lamp commands of
// the method transfer, the device report; then the whole device against the
// OrvexDAD simulator, whose every streamed value the test recomputes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kvo/sdk/messages.h"
#include "kvo/sim/orvexdad_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/codepage.h"
#include "kvo/win/settings.h"
#include "orvexdad_device_module.h"
#include "wait_for.h"
#include "../stream/orvexdad_line_writer.h"
#include "../wire/orvexdad_wire_link.h"

namespace {

using namespace std::chrono_literals;
using namespace orvexdad_device;
using kvo::test::waitFor;
using Requests = std::vector<std::string>;

// A device with two channels on COM `port`, the instrument `model` at the
// pair's far end.
class OrvexDevLink : public ::testing::Test {
protected:
    OrvexDevLink(int port, const char* pair, std::unique_ptr<kvo::sim::Model> model)
        : m_Setting("KVO_COM" + std::to_string(port)), m_Endpoint(std::move(model), pair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + pair);
        m_Device = m_Module.MakeDevice([](COrvexDADRWConfig& rw) { rw.m_nChannels = 2; }, port);
    }
    ~OrvexDevLink() override {
        m_Device->StopCommunication();
        m_Device->ClosePipe();
        kvo::win::setSetting(m_Setting, std::nullopt);
    }
    COrvexDAD_DetectorProtocol& ProtocolOf(long channel) {
        return *dynamic_cast<COrvexDAD_DetectorProtocol*>(Detector(*m_Device, channel)->GetProtocol());
    }
    CDADDetectorState& StateOf(long channel) {
        return *dynamic_cast<CDADDetectorState*>(Detector(*m_Device, channel)->GetState());
    }

    DeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    std::unique_ptr<COrvexDADDevice> m_Device;
};

class OrvexDevScripted : public OrvexDevLink {
protected:
    OrvexDevScripted()
        : OrvexDevLink(71, "orvexdev-scripted-pair", std::make_unique<orvexdad_wire::ScriptedDetector>()) {}
    void SetUp() override { ASSERT_TRUE(m_Device->InitComm()); }
    void Script(std::map<std::string, std::string> replies) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& detector = static_cast<orvexdad_wire::ScriptedDetector&>(m);
            detector.m_Replies = std::move(replies);
            detector.m_Requests.clear();
        });
    }
    Requests Sent() {
        Requests requests;
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            requests = static_cast<orvexdad_wire::ScriptedDetector&>(m).m_Requests;
        });
        return requests;
    }
};

double g_dOrvexDevScriptedMs = 0.0;
double OrvexDevScriptedClock() { return g_dOrvexDevScriptedMs; }

TEST_F(OrvexDevScripted, PollTakesTheStreamsStatusOrAsksForIt) {
    const std::map<std::string, std::string> base = {{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}};
    // The last line (state 9, bit 9): since the last poll, before it, or
    // none for long.
    enum LastLine { SINCE_POLL, BEFORE_POLL, LONG_AGO };
    const struct {
        const char* name;
        LastLine line;
        double afterMs;    // since the case before (which may have switched the stream on)
        bool wanted;       // acquisition wants the stream
        const char* status;  // the "#STr" answer; null: none
        long answer;
        Requests sent;
        int state;
        DWORD errors;
        bool ready;
    } cases[] = {
        {"stream running", SINCE_POLL, 10000, true, nullptr, 2, {}, 9, 0x200, true},
        {"no line since the poll, one 100 ms ago", BEFORE_POLL, 10000, true, nullptr, 2, {}, 9, 0x200, true},
        {"silent, wanted, state 2", LONG_AGO, 10000, true, "STr0200000000\n", 2, {"#SAu\n", "#STr\n", "#SAs\n"}, 2, 0,
         false},
        {"switched on 100 ms ago", LONG_AGO, 100, true, "STr0200000000\n", 2, {}, 2, 0, false},
        {"silent, not wanted", LONG_AGO, 10000, false, "STr0200000000\n", 2, {"#SAu\n", "#STr\n"}, 2, 0, false},
        {"silent, measuring, bit 0", LONG_AGO, 10000, true, "STr0901000000\n", 2, {"#SAu\n", "#STr\n"}, 9, 1, false},
        {"silent, measuring, bit 9", LONG_AGO, 10000, true, "STr0900020000\n", 2, {"#SAu\n", "#STr\n"}, 9, 0x200,
         true},
        {"status unanswered", LONG_AGO, 10000, true, nullptr, 1, {"#SAu\n", "#STr\n"}, 9, 0x200, true},
    };
    m_Device->SetClock(&OrvexDevScriptedClock);
    COrvexDADStream& stream = m_Device->GetOrvexDADStream();
    for (const auto& c : cases) {
        auto replies = base;
        if (c.status) replies["#STr\n"] = c.status;
        Script(replies);
        stream.SetStreamEnabled(c.wanted);
        g_dOrvexDevScriptedMs += c.afterMs;
        if (c.line != LONG_AGO) {
            const std::string line = orvexdad_lines::streamLine(200, {10, 20}, 9, 0x200);
            OrvexDADStreamPacket packet;
            stream.Take(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()),
                        g_dOrvexDevScriptedMs - 100, packet);
            ASSERT_EQ(packet.outcome, OrvexDADStreamPacket::TAKEN) << c.name;
        }
        stream.SetFreshPackets(c.line == SINCE_POLL ? 1 : 0);
        EXPECT_EQ(ProtocolOf(0).PollStatus(true), c.answer) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_EQ(StateOf(0).GetDeviceState(), c.state) << c.name;
        EXPECT_EQ(StateOf(0).GetErrorNumber(), c.errors) << c.name;
        EXPECT_EQ(StateOf(0).IsReady(), c.ready) << c.name;
        EXPECT_EQ(stream.GetFreshPackets(), 0) << c.name;
        // Channel B takes channel A's status without a request.
        Script(replies);
        EXPECT_EQ(ProtocolOf(1).PollStatus(true), 2) << c.name;
        EXPECT_TRUE(Sent().empty()) << c.name;
        EXPECT_EQ(StateOf(1).GetErrorNumber(), c.errors) << c.name;
        EXPECT_EQ(StateOf(1).IsReady(), c.ready) << c.name;
    }
}

// The station hears of an instrument error only from a device error: each
// error bit is reported once when it appears, with its line of text; a bit
// that stays, a note bit (9 to 11) and channel B's mirrored poll say nothing.
TEST_F(OrvexDevScripted, AnErrorBitIsReportedOnceWhenItAppears) {
    const struct {
        const char* status;
        std::vector<std::string> reported;  // the texts' first lines' heads
    } polls[] = {
        {"STr0900000000\n", {}},
        {"STr0901000000\n", {"ERR0 bit0: "}},
        {"STr0901000000\n", {}},
        {"STr0911000000\n", {"ERR0 bit4: "}},
        {"STr0900020000\n", {}},
        {"STr0901000000\n", {"ERR0 bit0: "}},
    };
    m_Device->GetOrvexDADStream().SetStreamEnabled(false);
    for (const auto& poll : polls) {
        Script({{"#SAu\n", "SAu\n"}, {"#STr\n", poll.status}});
        m_Device->GetOrvexDADStream().SetFreshPackets(0);
        kvo::sdk::MessageCapture capture;
        ASSERT_EQ(ProtocolOf(0).PollStatus(true), 2) << poll.status;
        ASSERT_EQ(ProtocolOf(1).PollStatus(true), 2) << poll.status;
        std::vector<std::string> reported;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError)
                reported.push_back(kvo::win::toUtf8(m.text).substr(0, 11));
        EXPECT_EQ(reported, poll.reported) << poll.status;
    }
}

TEST_F(OrvexDevScripted, MethodSwitchesTheLampOnlyWhenItMustChange) {
    const struct {
        int deviceState;
        long lamp;
        const char* reply;
        bool answer;
        Requests sent;
    } cases[] = {
        {9, COrvexDADCommonDetectorMethod::LAMP_ON, nullptr, true, {}},
        {9, COrvexDADCommonDetectorMethod::LAMP_OFF, "LPw\n", true, {"#SAu\n", "#LPwF\n"}},
        {2, COrvexDADCommonDetectorMethod::LAMP_OFF, "LPw\n", true, {"#LPwF\n"}},
        {0, COrvexDADCommonDetectorMethod::LAMP_ON, "LPw\n", true, {"#LPwT\n"}},
        {0, COrvexDADCommonDetectorMethod::LAMP_ON, "LPwERR\n", false, {"#LPwT\n"}},
        {0, COrvexDADCommonDetectorMethod::LAMP_ON, nullptr, false, {"#LPwT\n"}},
        {0, COrvexDADCommonDetectorMethod::LAMP_OFF, nullptr, true, {}},
        {0, COrvexDADCommonDetectorMethod::LAMP_KEEP, nullptr, true, {}},
    };
    CBasePoolMethod* method = Detector(*m_Device, 0)->GetMethod();
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(method->GetCommon());
    ASSERT_NE(common, nullptr);
    for (const auto& c : cases) {
        std::map<std::string, std::string> replies = {{"#SAu\n", "SAu\n"}};
        if (c.reply) replies[c.lamp == COrvexDADCommonDetectorMethod::LAMP_ON ? "#LPwT\n" : "#LPwF\n"] = c.reply;
        Script(replies);
        StateOf(0).SetDeviceState(c.deviceState);
        common->m_nLampState = c.lamp;
        EXPECT_EQ(ProtocolOf(0).WriteMethodToInstrument(true, method), c.answer) << c.deviceState << "/" << c.lamp;
        EXPECT_EQ(Sent(), c.sent) << c.deviceState << "/" << c.lamp;
    }
}

TEST_F(OrvexDevScripted, RunStartSendsTheAutozeroTheMethodAsks) {
    CBasePoolMethod* method = Detector(*m_Device, 0)->GetMethod();
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(method->GetCommon());
    ASSERT_NE(common, nullptr);
    Script({{"#ZRw\n", "ZRwT\n"}});
    common->m_nAutozero = 0;
    EXPECT_TRUE(ProtocolOf(0).PrepareRun(true, method));
    EXPECT_TRUE(Sent().empty());
    common->m_nAutozero = 1;
    EXPECT_TRUE(ProtocolOf(0).PrepareRun(true, method));
    EXPECT_EQ(Sent(), Requests{"#ZRw\n"});
}

// The identification again: the lamp hours into the read-only configuration
// and a wanted stream on again; another model means no communication.
TEST_F(OrvexDevScripted, RefreshIdentificationChecksTheModel) {
    auto replies = orvexdad_wire::IdentityReplies();
    replies["#SAs\n"] = "SAs\n";
    Script(replies);
    m_Device->GetOrvexDADStream().SetStreamEnabled(true);
    EXPECT_TRUE(ProtocolOf(0).RefreshIdentification(true));
    EXPECT_EQ(std::wstring(m_Device->GetROConfig()->GetLampHours()), L"1234.56");
    EXPECT_EQ(Sent(), (Requests{"#SAu\n", "#DTr\n", "#MDr\n", "#LLr\n", "#SAs\n"}));
    replies["#MDr\n"] = "MDrI\n";
    Script(replies);
    StateOf(0).SetState(1);
    EXPECT_FALSE(ProtocolOf(0).RefreshIdentification(true));
    EXPECT_EQ(StateOf(0).GetState(), 0);
    EXPECT_EQ(std::wstring(m_Device->GetROConfig()->GetLampHours()), L"0.00");  // the defaults
}

TEST_F(OrvexDevScripted, ReportSwitchesTheStreamOnAgainEvenWhenItFails) {
    Script({{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}, {"#CRr\n", "CRrLamp:on  \n"}});
    CString text;
    EXPECT_TRUE(ProtocolOf(0).ReadDeviceReport(&text));
    EXPECT_EQ(std::wstring(text), L"Lamp:on");
    EXPECT_EQ(Sent(), (Requests{"#SAu\n", "#CRr\n", "#SAs\n"}));
    Script({{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}, {"#CRr\n", "CRrERR\n"}});
    EXPECT_FALSE(ProtocolOf(0).ReadDeviceReport(&text));
    EXPECT_EQ(Sent(), (Requests{"#SAu\n", "#CRr\n", "#SAs\n"}));
}

// The device connected to the simulator and acquiring: every place of
// channels A (200 nm) and B (300 nm) and of the spectra is the simulator's
// sample of one line, line after line, with time constant 0.3 s (no
// smoothing) at 5 Hz.
class OrvexDevSimulated : public OrvexDevLink {
protected:
    OrvexDevSimulated() : OrvexDevLink(72, "orvexdev-sim-pair", std::make_unique<kvo::sim::OrvexDadModel>()) {}
    // Acquires without smoothing, A at 200 nm and B at 300 nm, until A has
    // `places` places; then channel A's and B's places.
    void Acquire(size_t places, std::vector<double>& a, std::vector<double>& b) {
        ASSERT_TRUE(m_Device->SetTimeConstant(0));
        ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
        ASSERT_TRUE(Detector(*m_Device, 1)->SetWavelength(300));
        m_Device->StartCommunication(0);
        KeptWrites& kept = Kept(*Detector(*m_Device, 0));
        ASSERT_TRUE(waitFor([&] { return kept.Values().size() >= places; }, 20000ms)) << kept.Values().size();
        m_Device->StopCommunication();
        a = kept.Values();
        b = Kept(*Detector(*m_Device, 1)).Values();
        ASSERT_EQ(a.size(), b.size());
    }
};

double OrvexDevSampleMau(double nm, double seconds) {
    const unsigned w = kvo::sim::orvexdad::sampleWord(kvo::sim::orvexdad::absorbanceMau(nm, seconds));
    const double magnitude = w & 0x1FFF;
    return (w & 0x2000) ? -magnitude : magnitude;
}

// The first line whose samples match places `a` (200 nm) and `b` (300 nm)
// from that line on, gaps standing for lines that never came; -1 when none
// does. Each spectrum must hold channel A's and B's values at 200 and 300 nm.
int OrvexDevFirstLine(const std::vector<double>& a, const std::vector<double>& b,
                      const std::vector<std::vector<double>>& spectra) {
    auto matchesFrom = [&](int first) {
        for (size_t n = 0; n < a.size(); ++n) {
            if (std::isnan(a[n]) && std::isnan(b[n]) && std::isnan(spectra[n][100])) continue;
            const double seconds = (first + static_cast<int>(n)) * 0.2;
            if (a[n] != OrvexDevSampleMau(200, seconds) || b[n] != OrvexDevSampleMau(300, seconds)) return false;
            if (spectra[n].size() != 601u || spectra[n][100] != b[n] || spectra[n][0] != a[n]) return false;
        }
        return true;
    };
    for (int k = 1; k < 200; ++k)
        if (matchesFrom(k)) return k;
    return -1;
}

TEST_F(OrvexDevSimulated, ChannelsAndSpectraGetTheSimulatorsValuesLineByLine) {
    std::vector<double> va, vb;
    // Four seconds of signal take in the first compound's apex.
    ASSERT_NO_FATAL_FAILURE(Acquire(20, va, vb));
    const auto vs = Kept(*PDA(*m_Device)).Writes();
    ASSERT_EQ(va.size(), vs.size());
    EXPECT_GT(OrvexDevFirstLine(va, vb, vs), 0) << "no run of simulator lines matches the places";
    // The signal moved: a run of equal values would match any line.
    EXPECT_NE(*std::min_element(vb.begin(), vb.end()), *std::max_element(vb.begin(), vb.end()));
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
}

// The stream stalls after every ten lines (the instrument measures on); the
// status poll finds it silent and switches it on again. The lines lost
// meanwhile are gaps. The simulator's signal stands still while its stream is
// off, a fraction of a line that the device's clock does count: the gaps are
// the lost lines or one more, never fewer, and each run of values between
// them is the simulator's lines one after another.
void OrvexDevExpectStalledRuns(const std::vector<double>& va, const std::vector<double>& vb) {
    int runs = 0, nextLine = 1;
    for (size_t n = 0; n < va.size();) {
        size_t gaps = 0;
        for (; n < va.size() && std::isnan(va[n]); ++n) ++gaps;
        size_t end = n;
        while (end < va.size() && !std::isnan(va[end])) ++end;
        if (n == end) break;
        // The first line from `nextLine` on whose successors match the run.
        int first = -1;
        for (int k = nextLine; k < nextLine + 50 && first < 0; ++k) {
            bool match = true;
            for (size_t i = n; i < end && match; ++i) {
                const double seconds = (k + static_cast<int>(i - n)) * 0.2;
                match = va[i] == OrvexDevSampleMau(200, seconds) && vb[i] == OrvexDevSampleMau(300, seconds);
            }
            if (match) first = k;
        }
        ASSERT_GE(first, nextLine) << "run at place " << n << " is no run of simulator lines";
        if (runs > 0) {
            const size_t lost = static_cast<size_t>(first - nextLine);
            EXPECT_GE(gaps, std::max<size_t>(lost, 1)) << "place " << n;
            EXPECT_LE(gaps, lost + 1) << "place " << n;
        }
        nextLine = first + static_cast<int>(end - n);
        n = end;
        ++runs;
    }
    EXPECT_GE(runs, 2);
}

TEST_F(OrvexDevSimulated, AStalledStreamIsRestartedAndItsLostLinesAreGaps) {
    m_Endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("stall-after", "10"); });
    std::vector<double> va, vb;
    ASSERT_NO_FATAL_FAILURE(Acquire(30, va, vb));
    OrvexDevExpectStalledRuns(va, vb);
    EXPECT_GT(m_Device->GetSilenceGapPlaces(), 0u);
}

// Polls closer together than the lines, as when the poll thread catches up
// after a delay: a poll that finds no line since the one before switches no
// stream off between two lines (which would keep a restarted stream from
// ever delivering one), and a stall is still a silence with its gaps.
TEST_F(OrvexDevSimulated, PollsCloserThanTheLinesStarveNoStreamAndLoseNoLine) {
    m_Device->m_nCycle = 90;
    m_Endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("stall-after", "10"); });
    std::vector<double> va, vb;
    ASSERT_NO_FATAL_FAILURE(Acquire(30, va, vb));
    OrvexDevExpectStalledRuns(va, vb);
    EXPECT_GT(m_Device->GetSilenceGapPlaces(), 0u);
}

}  // namespace
