// The Qor wrappers over the runtime's link to the simulated instrument on
// its own thread: over the in-process serial pair with the handshake pipe
// (the modem lines it drives, the two inputs it reads) and over TCP with the
// simulator's faults (an answer too late, garbage, a cut answer, an
// over-long line, a refusal), each followed by a command that must go
// through again. The exchanges run on the test's thread with communication
// stopped, as a setup dialog's test does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "kvo/base/assert.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/win/settings.h"
#include "qor_link_module.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;
using kvo::sim::QorModel;
using qor_test::LinkModule;

TEST(QorLink, HandshakePipeOverTheSerialPair) {
    LinkModule module;
    AFX_MANAGE_STATE(module.State());
    kvo::sim::SerialPairEndpoint endpoint(std::make_unique<QorModel>(), "qor-link-pair");
    kvo::win::setSetting("KVO_COM43", "pair:qor-link-pair");
    auto device = module.SerialDevice(43, 460800);
    ASSERT_TRUE(device->InitComm());
    EXPECT_TRUE(endpoint.pair().dtr());
    EXPECT_FALSE(endpoint.pair().rts());
    EXPECT_EQ(endpoint.pair().lineSettings().baudRate, 460800u);

    CQorProtocol protocol(device.get());
    CString type, serial;
    ASSERT_TRUE(protocol.ReadIdentification(&type, nullptr, &serial, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::wstring(type.GetString()), L"Qor18DAD800");

    device->m_Record.m_bUseDigitalInputs = true;
    struct Case {
        bool input1, input2;
        BYTE expected;
    } cases[] = {{true, false, 1}, {false, true, 2}, {true, true, 3}, {false, false, 0}};
    for (const auto& c : cases) {
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            static_cast<QorModel&>(m).setInputs(c.input1, c.input2);
        });
        BYTE inputs = 0xFF;
        EXPECT_TRUE(waitFor([&] { return protocol.ReadDigitalInputs(&inputs) && inputs == c.expected; }, 3000ms))
            << "inputs " << c.input1 << c.input2 << " read " << int(inputs);
    }
    ASSERT_TRUE(protocol.WriteDigitalOutputs(1));
    endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { EXPECT_EQ(static_cast<QorModel&>(m).outputs(), 1); });
    device->ClosePipe();
    kvo::win::setSetting("KVO_COM43", std::nullopt);
}

TEST(QorLink, HandshakePipeOverAPseudoTerminal) {
    LinkModule module;
    AFX_MANAGE_STATE(module.State());
    kvo::sim::PtyEndpoint endpoint(std::make_unique<QorModel>(kvo::sim::qor::olderTwoChannel()));
    kvo::win::setSetting("KVO_COM44", endpoint.slavePath());
    auto device = module.SerialDevice(44, 115200);
    ASSERT_TRUE(device->InitComm());
    CQorProtocol protocol(device.get());
    CString type, model;
    ASSERT_TRUE(protocol.ReadIdentification(&type, &model, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::wstring(type.GetString()), L"QorUV2");
    int nm[2] = {};
    ASSERT_TRUE(protocol.ReadWavelengths(2, nm));
    EXPECT_EQ(nm[1], 280);
    // A pseudo-terminal has no modem lines: both read inactive, so both
    // inputs are on.
    device->m_Record.m_bUseDigitalInputs = true;
    BYTE inputs = 0;
    ASSERT_TRUE(protocol.ReadDigitalInputs(&inputs));
    EXPECT_EQ(inputs, 3);
    device->ClosePipe();
    kvo::win::setSetting("KVO_COM44", std::nullopt);
}

class QorTcpLink : public ::testing::Test {
protected:
    void SetUp() override {
        AFX_MANAGE_STATE(m_Module.State());
        m_pDevice = m_Module.TcpDevice(181, m_Endpoint.port());
        ASSERT_TRUE(m_pDevice->InitComm());
    }
    void TearDown() override {
        AFX_MANAGE_STATE(m_Module.State());
        m_pDevice->ClosePipe();
        m_pDevice.reset();
    }
    void Faults(const char* plan) { m_Endpoint.faults().set(kvo::sim::parseFaultPlan(plan)); }

    qor_test::SocketsStarted m_Sockets;
    LinkModule m_Module;
    kvo::sim::TcpEndpoint m_Endpoint{std::make_unique<QorModel>(), "127.0.0.181", 0};
    std::unique_ptr<qor_test::QorTestDevice> m_pDevice;
};

TEST_F(QorTcpLink, LateAnswersAreNotTakenForTheNextCommand) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorProtocol protocol(m_pDevice.get());
    Faults("delay=700,times=1");
    int rate = -1, bandwidth = -1;
    EXPECT_FALSE(protocol.ReadSampleRate(&rate)) << "answered after the 400 ms time-out";
    EXPECT_EQ(rate, -1);
    std::this_thread::sleep_for(400ms);  // the late answer arrives meanwhile
    ASSERT_TRUE(protocol.ReadBandWidth(&bandwidth));
    EXPECT_EQ(bandwidth, 8);
    ASSERT_TRUE(protocol.ReadSampleRate(&rate));
    EXPECT_EQ(rate, 10);
}

TEST_F(QorTcpLink, DamagedAnswersCostTheirCommandsOnly) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorProtocol protocol(m_pDevice.get());
    struct Case {
        const char* plan;
        int lost;  // commands that fail before one goes through
    } cases[] = {
        {"garbage=7,times=1", 1},  // the bytes stand in front of the echo
        {"truncate,times=1", 2},   // the cut line swallows the next answer's start
        {"error", 3},
    };
    for (const auto& c : cases) {
        Faults(c.plan);
        int failed = 0, rate = -1;
        for (int i = 0; i < 4 && !protocol.ReadSampleRate(&rate); ++i) {
            ++failed;
            if (std::string(c.plan) == "error" && failed == c.lost) Faults("");
        }
        EXPECT_EQ(failed, c.lost) << c.plan;
        EXPECT_EQ(rate, 10) << c.plan;
    }
}

// A reply whose fields cannot be read is told as that reply, as every
// reader tells it: not as a reply that never came, nor as a lost link.
TEST_F(QorTcpLink, UnreadableRepliesAreNamedAsSuch) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorProtocol protocol(m_pDevice.get());
    int value = -1, state = -1;
    CBitMask64 errors;
    struct Case {
        const char* echo;
        std::function<bool()> read;
    } cases[] = {
        {"BWr", [&] { return protocol.ReadBandWidth(&value); }},
        {"SFr", [&] { return protocol.ReadSampleRate(&value); }},
        {"SYr", [&] { return protocol.ReadStatus(&state, &errors); }},
    };
    for (const auto& c : cases) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("stray", c.echo); });
        const std::uint64_t before = kvo::sdk::lastFailedExchange(m_pDevice->GetDevNo()).serial;
        EXPECT_FALSE(c.read()) << c.echo;
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(m_pDevice->GetDevNo());
        EXPECT_GT(failure.serial, before) << c.echo << ": the failure was not noted";
        EXPECT_EQ(failure.kind, kvo::sdk::FailedExchange::Kind::Unreadable) << c.echo;
        EXPECT_NE(kvo::sdk::describeFailedExchange(failure).find(std::string("unreadable reply to #") + c.echo),
                  std::string::npos)
            << kvo::sdk::describeFailedExchange(failure);
    }
    EXPECT_EQ(value, -1);
    EXPECT_EQ(state, -1);
}

TEST_F(QorTcpLink, OverlongLinesAreDroppedAndTheAnswerFollows) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorProtocol protocol(m_pDevice.get());
    for (const char* length : {"70000", "3000"}) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("overlong", length); });
        int rate = -1;
        EXPECT_TRUE(protocol.ReadSampleRate(&rate)) << length;
        EXPECT_EQ(rate, 10) << length;
    }
}

TEST_F(QorTcpLink, DigitalInputsNeedTheHandshakePipe) {
    AFX_MANAGE_STATE(m_Module.State());
    kvo::base::AssertCapture capture;
    CQorProtocol protocol(m_pDevice.get());
    m_pDevice->m_Record.m_bUseDigitalInputs = true;
    BYTE inputs = 0x55;
    EXPECT_FALSE(protocol.ReadDigitalInputs(&inputs));
    EXPECT_EQ(inputs, 0x55);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pPipeCTS_DSR!=0");
}

}  // namespace
