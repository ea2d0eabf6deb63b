// The method the Gantu pump keeps, against the scripted pump behind the
// module's own device: read into the specific part (gradient and auxiliary
// pump, firmware gates, a failed read ending the reads), written from it
// (program mode left first, the I/O configuration only after the three
// writes before it, initial pressure, valve map), demo mode and the second
// channel silent, and the auxiliary pump's start.
#include <gtest/gtest.h>

#include <vector>

#include "GantuClassIds.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "Units.h"
#include "gantu_device_module.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_device_test;
using Codes = std::vector<unsigned short>;

class GantuPumpMethodTest : public ::testing::Test {
protected:
    GantuPumpMethodTest() : m_Scope(m_Module.State()) {
        m_Module.Build(2);
        m_Module.RO()->SetFW(L"5.64");
        m_Module.RO()->m_Limits.MaxValves = 6;
        m_Method.reset(dynamic_cast<CGantu_LCMethod*>(m_Module.Factory().CreatePoolMethod(GANTU_CLSID_LC, nullptr)));
    }

    CGantu_LCProtocol Pump(int channel = 0) { return CGantu_LCProtocol(m_Module.Channel(channel)); }
    CGantu_LCState* State() { return dynamic_cast<CGantu_LCState*>(m_Module.Channel(0)->GetState()); }
    CGantu_LCSpecificMethod& Specific() { return *m_Method->GetGantuSpecific(); }
    GantuScriptedPeer& Peer() { return m_Module.Peer(); }
    Codes SentCodes() {
        Codes codes;
        for (const auto& r : Peer().seen) codes.push_back(r.code);
        return codes;
    }
    Bytes Sent(unsigned short code) {
        for (const auto& r : Peer().seen)
            if (r.code == code) return r.payload;
        return {};
    }
    // A pump that answers every read of the method.
    void ScriptReads() {
        Peer().replies[0x184] = {0x00, 0x32, 0x0F, 0xA0};                                  // 0.5 .. 40 MPa
        Peer().replies[0x168] = {0x00, 0xC8, 0x01, 0xF4, 0, 0, 0, 0, 1, 2, 1, 1, 0, 0, 0, 0};  // 2 MPa, 500 ml
        Peer().replies[0x166] = {5, 6, 1, 1, 0, 0};
        Peer().replies[0x170] = {0, 2, 3, 4};
        Peer().replies[0x172] = {6, 3, 2, 1, 0, 0, 0, 0};
        Peer().replies[0x180] = {0, 0, 0x09, 0xC4};  // 2.5 ml/min
        Peer().replies[0x182] = {0x01, 0x2C};        // 3 MPa
    }

    GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    std::unique_ptr<CGantu_LCMethod> m_Method;
};

TEST_F(GantuPumpMethodTest, ReadFillsTheSpecificPartFromThePump) {
    ScriptReads();
    ASSERT_TRUE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x184, 0x168, 0x166, 0x170, 0x172}));
    const CGantu_LCSpecificMethod& s = Specific();
    EXPECT_DOUBLE_EQ(s.GetMinPressure(), 0.5);
    EXPECT_DOUBLE_EQ(s.GetMaxPressure(), 40.0);
    EXPECT_EQ(s.m_nPressureUnits, CPressure::pu_MPa);
    EXPECT_DOUBLE_EQ(s.m_dMaxPulsation, 2.0);
    EXPECT_DOUBLE_EQ(s.m_dSolventsLimit, 500.0);
    EXPECT_EQ(s.m_nPressUnit, 2);
    EXPECT_EQ(s.m_nCompensation, 1);
    EXPECT_EQ(s.m_nSolventUse, 1);
    EXPECT_EQ(s.m_byAutoGrValveClosing, 0);
    EXPECT_EQ(s.m_nBrightness, 4);
    EXPECT_EQ(s.m_nBeepMode, 6);
    EXPECT_EQ(s.m_nRemoteKeyLock, 1);
    EXPECT_EQ(s.m_nLogLevel, 1);
    EXPECT_EQ(s.m_nLeakageUse, 0);
    EXPECT_EQ(s.m_nDIn1Cfg, 2);
    EXPECT_EQ(s.m_nDOutCfg, 4);
    EXPECT_EQ(s.m_nValveIndex[0], 3);
    EXPECT_EQ(s.m_nValveIndex[3], 0);
    // A gradient pump leaves the auxiliary part alone, its mode included.
    EXPECT_EQ(s.m_nAuxPumpMode, 0);
    EXPECT_DOUBLE_EQ(s.m_dAuxHighPLimit, 40.0);
}

TEST_F(GantuPumpMethodTest, AFailedReadEndsTheReadsAndKeepsTheRest) {
    ScriptReads();
    Peer().replies.erase(0x166);
    EXPECT_FALSE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x184, 0x168, 0x166}));
    EXPECT_DOUBLE_EQ(Specific().m_dMaxPulsation, 2.0);  // read before the failure
    EXPECT_EQ(Specific().m_nBrightness, 3);             // defaults stay
    EXPECT_EQ(Specific().m_nValveIndex[0], 0);

    // Before 5.64 the pump has no valve map: every channel its own valve.
    m_Module.RO()->SetFW(L"5.63");
    ScriptReads();
    Specific().m_nValveIndex[0] = 5;
    Peer().seen.clear();
    EXPECT_TRUE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x184, 0x168, 0x166, 0x170}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Specific().m_nValveIndex[i], i);
}

TEST_F(GantuPumpMethodTest, AuxiliaryPumpReadsItsOwnLimitsSharesFlowAndPressure) {
    m_Module.RW()->m_bAuxPump = 1;
    ScriptReads();
    PumpStatus status;
    const double shares[4] = {60.0, 30.0, 10.0, 0.0};
    std::copy(shares, shares + 4, status.Shares);
    State()->StoreStatus(status);
    ASSERT_TRUE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x184, 0x168, 0x166, 0x170, 0x172, 0x180, 0x182}));
    const CGantu_LCSpecificMethod& s = Specific();
    EXPECT_DOUBLE_EQ(s.m_dAuxLowPLimit, 0.5);
    EXPECT_DOUBLE_EQ(s.m_dAuxHighPLimit, 40.0);
    EXPECT_DOUBLE_EQ(s.GetMinPressure(), 0.0);  // the method's own limits stay
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s.m_dAuxSolvent[i], shares[i]);
    EXPECT_DOUBLE_EQ(s.m_dAuxInitFlow, 2.5);
    EXPECT_DOUBLE_EQ(s.m_dAuxInitPressure, 3.0);
    EXPECT_EQ(s.m_nAuxPumpMode, 1);
}

TEST_F(GantuPumpMethodTest, WriteSendsEverySettingInOrder) {
    for (unsigned short code : {0x123, 0x183, 0x185, 0x167, 0x169, 0x171, 0x173}) Peer().replies[code] = {};
    Specific().SetPressureLimits(1.0, 35.5, CPressure::pu_MPa);
    Specific().m_nValveIndex[0] = 5;
    ASSERT_TRUE(Pump().WriteMethodToPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x185, 0x169, 0x167, 0x171, 0x173}));
    EXPECT_EQ(Sent(0x185), (Bytes{0x00, 0x64, 0x0D, 0xDE}));
    EXPECT_EQ(Sent(0x167), (Bytes{4, 15, 2, 0, 2, 0}));
    EXPECT_EQ(Sent(0x171), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(Sent(0x173), (Bytes{4, 5, 1, 2, 3, 0, 0, 0}));

    // The auxiliary pump in constant pressure: its own limits, mode and
    // initial pressure; a pump in its program mode leaves it first.
    m_Module.RW()->m_bAuxPump = 1;
    Specific().m_nAuxPumpMode = 1;
    Specific().m_dAuxInitPressure = 3.0;
    PumpStatus program;
    program.ProgramState = 20;
    State()->StoreStatus(program);
    Peer().seen.clear();
    ASSERT_TRUE(Pump().WriteMethodToPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x123, 0x185, 0x169, 0x167, 0x171, 0x183, 0x173}));
    EXPECT_EQ(Sent(0x123), Bytes{112});
    EXPECT_EQ(Sent(0x185), (Bytes{0x00, 0x00, 0x0F, 0xA0}));
    EXPECT_EQ(Sent(0x183), (Bytes{0x01, 0x2C}));

    // Without `send` only the program mode is left.
    Peer().seen.clear();
    EXPECT_TRUE(Pump().WriteMethodToPump(true, m_Method.get(), 0, false));
    EXPECT_EQ(SentCodes(), Codes{0x123});
}

TEST_F(GantuPumpMethodTest, AFailedWriteHoldsBackTheIoConfiguration) {
    for (unsigned short code : {0x185, 0x169, 0x171, 0x173}) Peer().replies[code] = {};
    EXPECT_FALSE(Pump().WriteMethodToPump(true, m_Method.get(), 0, true));
    // Limits, pump and panel settings always go; the valve map too.
    EXPECT_EQ(SentCodes(), (Codes{0x185, 0x169, 0x167, 0x173}));

    // Three valves: no valve map.
    m_Module.RO()->m_Limits.MaxValves = 3;
    Peer().replies[0x167] = {};
    Peer().seen.clear();
    EXPECT_TRUE(Pump().WriteMethodToPump(true, m_Method.get(), 0, true));
    EXPECT_EQ(SentCodes(), (Codes{0x185, 0x169, 0x167, 0x171}));
}

TEST_F(GantuPumpMethodTest, DemoSecondChannelAndMisuseSendNothing) {
    EXPECT_TRUE(Pump(1).ReadMethodFromPump(false, m_Method.get(), 0, true));
    EXPECT_TRUE(Pump(1).WriteMethodToPump(false, m_Method.get(), 0, true));
    EXPECT_TRUE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, false));
    m_Module.SetDemo(true);
    EXPECT_TRUE(Pump().ReadMethodFromPump(true, m_Method.get(), 0, true));
    EXPECT_TRUE(Pump().WriteMethodToPump(true, m_Method.get(), 0, true));
    EXPECT_TRUE(Peer().seen.empty());

    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(Pump().ReadMethodFromPump(true, nullptr, 0, true));
    EXPECT_FALSE(Pump().WriteMethodToPump(true, nullptr, 0, true));
    ASSERT_EQ(asserts.count(), 2u);
    EXPECT_EQ(asserts.reports()[0].expression, L"pMethod");
}

TEST_F(GantuPumpMethodTest, AuxiliaryStartRunsTheChannelsAtTheInitialFlow) {
    for (unsigned short code : {0x123, 0x181, 0x189}) Peer().replies[code] = {};
    auto* current = dynamic_cast<CGantu_LCMethod*>(m_Module.Channel(0)->GetCurrentMethod());
    ASSERT_NE(current, nullptr);
    CGantu_LCSpecificMethod& s = *current->GetGantuSpecific();
    s.m_dAuxInitFlow = 2.0;
    const double shares[4] = {50.0, 50.0, 0.0, 0.0};
    std::copy(shares, shares + 4, s.m_dAuxSolvent);
    EXPECT_TRUE(Pump().StartFlow(true));
    EXPECT_DOUBLE_EQ(m_Module.Channel(0)->GetSetFlow(), 1.0);
    EXPECT_DOUBLE_EQ(m_Module.Channel(1)->GetSetFlow(), 1.0);
    EXPECT_EQ(SentCodes(), (Codes{0x189, 0x181, 0x123}));
    EXPECT_EQ(Sent(0x181), (Bytes{0, 0, 0x07, 0xD0}));

    // The second channel leaves the pump to the master.
    Peer().seen.clear();
    EXPECT_TRUE(Pump(1).StartFlow(false));
    EXPECT_TRUE(Peer().seen.empty());
}

}  // namespace
