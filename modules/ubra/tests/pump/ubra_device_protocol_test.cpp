// The Ubra device protocol and the pump's connection against a scripted
// pump: the identification with counters and the fine-flow probe into the
// read-only configuration (a refused probe is no fine flow), the stop that
// only trusts a state it could read, the commands of opening and closing,
// and the model the pump names, known or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ubra_device_module.h"

namespace {

using ubra_test::UbraDeviceModule;
using Lines = std::vector<std::string>;

class UbraDeviceProtocolTest : public ::testing::Test {
protected:
    UbraDeviceProtocolTest() : m_Scope(AfxGetStaticModuleState()) { m.Build(); }
    CUbraProtocol& Protocol() { return *m.Device()->GetUbraProtocol(); }
    void ScriptIdentity(const char* ident, const char* fineFlow) {
        m.Peer().Reply("#IDr\n", ident);
        m.Peer().Reply("#HDr\n", "HDr7200\n");
        m.Peer().Reply("#HMr\n", "HMr5400\n");
        m.Peer().Reply("#HNr\n", "HNr123\n");
        m.Peer().Reply("#FFr\n", fineFlow);
    }
    UbraDeviceModule m;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UbraDeviceProtocolTest, ConnectFillsTheReadOnlyConfiguration) {
    ScriptIdentity("IDrUBRAS010-FW2.05-SN4711\n", "FFr0150\n");
    EXPECT_TRUE(Protocol().Connect(nullptr));
    EXPECT_EQ(Lines({"#IDr\n", "#HDr\n", "#HMr\n", "#HNr\n", "#FFr\n"}), m.Peer().Seen());
    const CUbraROConfig* ro = m.RO();
    EXPECT_STREQ(ro->GetDevName().GetString(), L"UBRAS010");
    EXPECT_EQ(ro->GetModel(), 3);
    EXPECT_STREQ(ro->GetFW().GetString(), L"2.05");
    EXPECT_STREQ(ro->GetSerialNumber().GetString(), L"4711");
    EXPECT_DOUBLE_EQ(ro->m_dTotalHours, 2.0);
    EXPECT_DOUBLE_EQ(ro->m_dMotorHours, 1.5);
    EXPECT_EQ(ro->m_nTotalRevolutions, 123u);
    EXPECT_TRUE(ro->HasFineFlow());
}

TEST_F(UbraDeviceProtocolTest, ARefusedFineFlowProbeMeansNoFineFlow) {
    for (const char* refusal : {"FFrERR\n", "???ERR\n"}) {
        m.RO()->m_nFineFlow = 1;
        ScriptIdentity("IDrUBRAS050-FW1.20-SN123\n", refusal);
        EXPECT_TRUE(Protocol().Connect(nullptr));
        EXPECT_FALSE(m.RO()->HasFineFlow()) << refusal;
        double flow = 7.0;
        EXPECT_FALSE(Protocol().ReadFineFlowSupport(&flow));
        EXPECT_DOUBLE_EQ(flow, 7.0);
    }
    // The pump then gets the coarse commands.
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    m.Pump()->SetSetFlow(4.0);
    auto* protocol = m.Protocol();
    EXPECT_TRUE(protocol->ApplyFlowAndComposition(true));
    EXPECT_EQ(m.Peer().Sent("#FSw"), (Lines{"#FSw004\n"}));
    EXPECT_TRUE(m.Peer().Sent("#FFw").empty());
}

TEST_F(UbraDeviceProtocolTest, AFailedIdentificationChangesNothing) {
    m.RO()->SetSerialNumber(L"keep");
    for (const char* ident : {"", "IDrGANT-FW1-SN2\n", "???ERR\n"}) {
        m.Peer().Reply("#IDr\n", ident);
        EXPECT_FALSE(Protocol().Connect(nullptr)) << ident;
        EXPECT_STREQ(m.RO()->GetSerialNumber().GetString(), L"keep");
    }
    // Counters that cannot be read leave theirs.
    m.RO()->m_dTotalHours = 9.0;
    m.Peer().Reply("#IDr\n", "IDrUBRAS050-FW1-SN5\n");
    EXPECT_TRUE(Protocol().Connect(nullptr));
    EXPECT_STREQ(m.RO()->GetSerialNumber().GetString(), L"5");
    EXPECT_DOUBLE_EQ(m.RO()->m_dTotalHours, 9.0);
}

TEST_F(UbraDeviceProtocolTest, StopIfRunningTrustsOnlyAStateItRead) {
    struct {
        const char* name;
        const char* stateReply;
        const char* writeReply;
        bool result;
        Lines lines;
    } const cases[] = {
        {"idle pump", "STr0\n", "STw\n", true, {"#STr\n"}},
        {"running pump", "STr2\n", "STw\n", true, {"#STr\n", "#STw0\n"}},
        {"refused stop", "STr2\n", "STwERR\n", false, {"#STr\n", "#STw0\n"}},
        {"silent pump", "", "STw\n", false, {"#STr\n"}},
        {"refused read", "STrERR\n", "STw\n", false, {"#STr\n"}},
    };
    for (const auto& c : cases) {
        m.Peer().ClearSeen();
        m.Peer().Reply("#STr\n", c.stateReply);
        m.Peer().Reply("#STw0\n", c.writeReply);
        EXPECT_EQ(Protocol().StopIfRunning(), c.result) << c.name;
        EXPECT_EQ(m.Peer().Seen(), c.lines) << c.name;
    }
}

// The first opening stops the pump and clears its settings. A reconnection
// does so only to a pump that restarted (its operating seconds went back);
// one whose seconds went on is sent nothing, and one whose seconds cannot
// be read keeps running and has its settings cleared again.
TEST_F(UbraDeviceProtocolTest, OpeningStopsThePumpAtTheFirstConnectionAndAfterARestartOnly) {
    const Lines opened{"#STr\n", "#STw0\n", "#CSw000\n", "#MSw0\n"};
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    ScriptIdentity("IDrUBRAS050-FW1.20-SN1\n", "FFr0150\n");
    ASSERT_TRUE(Protocol().Connect(nullptr));
    m.Peer().ClearSeen();
    // An MS setting the pump refuses fails the opening.
    m.Peer().Queue("#MSw0\n", "MSwERR\n");
    EXPECT_FALSE(Protocol().OpenStream(0));
    EXPECT_EQ(m.Peer().Seen(), opened);
    const struct {
        const char* name;
        const char* seconds;  // the reply to "#HDr" at the reconnection; the pump's last read 7200
        Lines lines;
    } cases[] = {
        {"the link alone was gone", "HDr7201\n", {}},
        {"restarted", "HDr3\n", opened},
        {"the seconds are refused", "HDrERR\n", {"#CSw000\n", "#MSw0\n"}},
        {"the link alone was gone again", "HDr7200\n", {}},
    };
    for (const auto& c : cases) {
        // The pump's own read at the connection before.
        ASSERT_TRUE(m.Protocol()->RefreshIdentification(true)) << c.name;
        m.Peer().Queue("#HDr\n", c.seconds);
        ASSERT_TRUE(Protocol().Connect(nullptr)) << c.name;
        m.Peer().ClearSeen();
        EXPECT_TRUE(Protocol().OpenStream(0)) << c.name;
        EXPECT_EQ(m.Peer().Seen(), c.lines) << c.name;
    }
}

TEST_F(UbraDeviceProtocolTest, ClosingStopsThePumpUnlessTheUserKeepsItRunning) {
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    EXPECT_TRUE(Protocol().CloseStream(0));
    EXPECT_EQ(m.Peer().Seen(), (Lines{"#STr\n", "#STw0\n"}));
    m.Peer().ClearSeen();
    m.RW()->m_bKeepLCRunningOnInstrumentClose = 1;
    EXPECT_TRUE(Protocol().CloseStream(0));
    m.RW()->m_bKeepLCRunningOnInstrumentClose = 0;
    m.SetDemo(true);
    EXPECT_TRUE(Protocol().CloseStream(0));
    EXPECT_TRUE(m.Peer().Seen().empty());
}

TEST_F(UbraDeviceProtocolTest, DemoConnectGivesTheDefaultPumpWithTheDemoSerial) {
    m.RO()->SetModelText(L"UBRA400");
    m.SetDemo(true);
    EXPECT_TRUE(Protocol().Connect(nullptr));
    EXPECT_STREQ(m.RO()->GetSerialNumber().GetString(), L"DemoSN");
    EXPECT_EQ(m.RO()->GetModel(), 0);
    EXPECT_TRUE(Protocol().ReadUserConfig(nullptr));
    EXPECT_TRUE(Protocol().WriteUserConfig(nullptr));
    EXPECT_TRUE(m.Peer().Seen().empty());
}

TEST_F(UbraDeviceProtocolTest, ThePumpsConnectionNamesItsModel) {
    ScriptIdentity("IDrUBRA400-FW3.1-SN88\n", "FFrERR\n");
    EXPECT_TRUE(m.Protocol()->RefreshIdentification(true));
    EXPECT_EQ(m.RO()->GetModel(), 7);
    EXPECT_STREQ(m.RO()->GetSerialNumber().GetString(), L"88");
    EXPECT_TRUE(m.Errors().Reports().empty());

    // A model word with a number the table does not know.
    m.PumpState()->SetState(1);
    ScriptIdentity("IDrUBRAS250-FW1-SN1\n", "FFrERR\n");
    EXPECT_TRUE(m.Protocol()->RefreshIdentification(true));
    EXPECT_EQ(m.RO()->GetModel(), -1);
    EXPECT_EQ(m.PumpState()->GetState(), 0);
    const auto reports = m.Errors().Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, 12);
    EXPECT_EQ(reports[0].code, 10001);
    EXPECT_EQ(reports[0].text, L"Invalid model");

    // No identification: the defaults and state 0.
    m.PumpState()->SetState(1);
    m.Peer().Reply("#IDr\n", "");
    EXPECT_FALSE(m.Protocol()->RefreshIdentification(true));
    EXPECT_EQ(m.PumpState()->GetState(), 0);
    EXPECT_STREQ(m.RO()->GetDevName().GetString(), L"UBRAS050");
    EXPECT_STREQ(m.RO()->GetSerialNumber().GetString(), L"");
}

}  // namespace
