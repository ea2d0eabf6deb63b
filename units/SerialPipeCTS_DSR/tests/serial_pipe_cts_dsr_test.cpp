// The handshake serial pipe over the in-process pair, whose modem lines the
// tests drive: the lines it sets when the port opens, the two inputs it reads
// from CTS and DSR, and what it does in demo mode and with the port closed.
#include "SerialPipeCTS_DSR.h"

#include <gtest/gtest.h>

#include <string>

#include "CtrlApp.h"
#include "SDKException.h"
#include "kvo/mfc/module_state.h"
#include "kvo/serial/serial.h"
#include "kvo/win/settings.h"

namespace {

// COM41 is this test's port, wired to a pair of its own.
class HandshakePipe : public ::testing::Test {
protected:
    // SetUp runs before each test body, so the port already leads to the pair when a test opens
    // the pipe.
    void SetUp() override { kvo::win::setSetting("KVO_COM41", std::string("pair:") + m_Pair.name()); }
    void TearDown() override {
        m_Pipe.Close();
        kvo::win::setSetting("KVO_COM41", std::nullopt);
    }
    void Open() {
        m_Pipe.SetLine(41, 460800);
        ASSERT_TRUE(m_Pipe.Open());
    }

    // Declared before m_Pipe and so destroyed after it: the pipe's far end outlives the pipe.
    kvo::serial::SerialPair m_Pair{"cts-dsr-pipe"};
    CSerialPipeCTS_DSR m_Pipe;
};

// A module with its own application, for demo mode.
struct DemoModule {
    AFX_MODULE_STATE state{TRUE};
    CCtrlApp* app = nullptr;
    DemoModule() {
        AFX_MANAGE_STATE(&state);
        // The macro keeps `state` current until this scope ends, so the application is constructed
        // under this module's state and not the test's own.
        app = new CCtrlApp(L"HandshakePipeTest");
    }
    ~DemoModule() {
        AFX_MANAGE_STATE(&state);
        delete app;
    }
};

TEST_F(HandshakePipe, OpeningDrivesRtsLowAndDtrHigh) {
    Open();
    EXPECT_TRUE(m_Pair.dtr());
    EXPECT_FALSE(m_Pair.rts());
    EXPECT_EQ(m_Pair.lineSettings().baudRate, 460800u) << "the runtime's set-up ran first";
}

TEST_F(HandshakePipe, InputsAreOnWhileTheirLinesAreInactive) {
    Open();
    struct Case {
        bool cts, dsr;
        bool input1, input2;
        // Bit 0 is input 1 and bit 1 is input 2: with CTS active and DSR inactive, only input 2 is
        // on, 0 | 2 = 2.
        int inputByte;
    } cases[] = {
        {true, false, false, true, 2},
        {false, false, true, true, 3},
        {true, true, false, false, 0},
        {false, true, true, false, 1},
    };
    for (const auto& c : cases) {
        m_Pair.setCts(c.cts);
        m_Pair.setDsr(c.dsr);
        // Each output starts as the opposite of what is expected, so one left unwritten fails the
        // checks below.
        bool in1 = !c.input1, in2 = !c.input2;
        ASSERT_TRUE(m_Pipe.ReadModemInputs(&in1, &in2));
        EXPECT_EQ(in1, c.input1) << "CTS " << c.cts << " DSR " << c.dsr;
        EXPECT_EQ(in2, c.input2) << "CTS " << c.cts << " DSR " << c.dsr;
        EXPECT_EQ((in1 ? 1 : 0) | (in2 ? 2 : 0), c.inputByte);
    }
}

TEST_F(HandshakePipe, OnlyTheGivenInputIsWritten) {
    Open();
    m_Pair.setCts(false);
    m_Pair.setDsr(false);
    bool in1 = false, in2 = false;
    ASSERT_TRUE(m_Pipe.ReadModemInputs(&in1, nullptr));
    EXPECT_TRUE(in1);
    ASSERT_TRUE(m_Pipe.ReadModemInputs(nullptr, &in2));
    EXPECT_TRUE(in2);
}

TEST_F(HandshakePipe, ClosedPortReadsNothing) {
    // The two start values differ, so a read that wrote the same value to both would show.
    bool in1 = true, in2 = false;
    EXPECT_FALSE(m_Pipe.ReadModemInputs(&in1, &in2));
    EXPECT_TRUE(in1);
    EXPECT_FALSE(in2);
    EXPECT_FALSE(m_Pipe.SetupLines()) << "no port: nothing to set up";
    EXPECT_FALSE(m_Pair.hostOpen());
}

TEST_F(HandshakePipe, DemoModeReportsBothInputsOffAndLeavesDtrAlone) {
    // Declared before the state switch, so leaving the test ends the switch first and destroys the
    // module after it.
    DemoModule module;
    AFX_MANAGE_STATE(&module.state);
    SetDemoMode(1);
    bool in1 = true, in2 = true;
    EXPECT_TRUE(m_Pipe.ReadModemInputs(&in1, &in2)) << "even with the port closed";
    EXPECT_FALSE(in1);
    EXPECT_FALSE(in2);

    Open();
    // An inactive CTS would read as on if the port were asked, so the false below can only be the
    // demo answer.
    m_Pair.setCts(false);
    in1 = false;
    EXPECT_TRUE(m_Pipe.ReadModemInputs(&in1, nullptr));
    EXPECT_FALSE(in1) << "the port is not asked";
    EXPECT_FALSE(m_Pair.dtr()) << "DTR is not raised in demo mode";
}

TEST_F(HandshakePipe, AMissingPortFailsToOpen) {
    // Replaces the mapping SetUp made with a pair name that this fixture does not create.
    kvo::win::setSetting("KVO_COM41", std::string("pair:no-such-pair"));
    m_Pipe.SetLine(41, 460800);
    try {
        m_Pipe.Open();
        // Reached only when Open returns instead of throwing, whatever it returns.
        ADD_FAILURE() << "opened a port that does not exist";
    } catch (CSDKException* e) {
        EXPECT_EQ(e->GetCode(), PIPE_ERROR_OPEN);
        // MFC exceptions caught by pointer are released with Delete, not with the delete operator.
        e->Delete();
    }
    bool in1 = false;
    EXPECT_FALSE(m_Pipe.ReadModemInputs(&in1, nullptr));
}

}  // namespace
