// The pump channel over the module's device and a scripted pump: the method
// check as the station asks it (master and second channel, the pump's name
// and limits from the configuration), the capability queries, the run flag,
// run preparation forgetting flow and pressure, the close that keeps the
// pump running when configured, and the auxiliary pump's initial flow.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ControlCodes.h"
#include "GantuClassIds.h"
#include "Gantu_LC/Gantu_LC.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Units.h"
#include "gantu_device_module.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_device_test;

// A pump method of another module's kind.
class GantuOtherPumpMethod : public CLCPoolMethod<CLCSpecificMethod> {
public:
    LPCTSTR GetClassName() const override { return L"GantuOtherPumpMethod"; }
};

class GantuLCChannelTest : public ::testing::Test {
protected:
    explicit GantuLCChannelTest(int channels = 2) : m_Scope(m_Module.State()) {
        m_Module.Build(channels);
        m_Module.RO()->SetDevName(L"GANTU P-2");
        m_Module.RO()->SetFW(L"5.64");
        PumpLimits& limits = m_Module.RO()->m_Limits;
        limits.MaxFlow = 10.0;
        limits.MaxPressure = 40.0;
        limits.MinPressDifference = 1.0;
        limits.MinCompPress = 0.5;
        limits.MaxCompPress = 5.0;
        limits.MaxValves = 4;
    }

    CGantu_LC* Channel(int index = 0) { return dynamic_cast<CGantu_LC*>(m_Module.Channel(index)); }
    CGantu_LCState* State(int index = 0) { return dynamic_cast<CGantu_LCState*>(Channel(index)->GetState()); }
    std::unique_ptr<CGantu_LCMethod> Method() {
        return std::unique_ptr<CGantu_LCMethod>(
            dynamic_cast<CGantu_LCMethod*>(m_Module.Factory().CreatePoolMethod(GANTU_CLSID_LC, nullptr)));
    }
    long Check(CGantu_LC* channel, CMethod* method, CString& messages, long kind = 0,
               const MethodCheckData& data = {}) {
        CString errors;
        return channel->CheckMethod(kind, method, data, errors, messages);
    }

    GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;

    friend long CheckShareRow(GantuLCChannelTest& test, double a, CString& messages);
};

// The method check of a gradient whose row 1 delivers `a` %A (the other
// shares 0) at 1 ml/min, saved and loaded as the station hands it.
long CheckShareRow(GantuLCChannelTest& test, double a, CString& messages) {
    auto saved = test.Method();
    CPumpGradientRow first, second;
    first.m_dFlow = second.m_dFlow = 1.0;
    first.m_dPercent[0] = 100.0;
    second.m_dTime = 1.0;
    second.m_dPercent[0] = a;
    EXPECT_TRUE(saved->GetGradient()->SetRows({first, second}));
    CKeyNode node(L"Method");
    EXPECT_TRUE(saved->Save(&node));
    auto loaded = test.Method();
    loaded->Load(&node);
    return test.Check(test.Channel(0), loaded.get(), messages);
}

TEST_F(GantuLCChannelTest, MasterChecksTheMethodAgainstTheConfiguredPump) {
    ASSERT_NE(Channel(0), nullptr);
    auto method = Method();
    ASSERT_NE(method, nullptr);
    CString messages;
    EXPECT_EQ(Check(Channel(0), method.get(), messages), 1);
    EXPECT_TRUE(messages.IsEmpty()) << messages.GetString();

    method->GetGantuSpecific()->m_nAIn1Cfg = 1;
    method->GetGantuSpecific()->SetPressureLimits(0.0, 0.5, CPressure::pu_MPa);
    EXPECT_EQ(Check(Channel(0), method.get(), messages), 0);
    const CString sub = Channel(0)->GetName();
    EXPECT_EQ(std::wstring(messages.GetString()),
              L"High pressure limit in method is 0.5 but should be between 1 and 40 MPa for " +
                  std::wstring(sub.GetString()) +
                  L".\nAnalog input mode Flow is not valid mode for LC control of GANTU P-2.");

    // The second channel only holds its flow.
    CString second;
    EXPECT_EQ(Check(Channel(1), method.get(), second), 1);
    EXPECT_TRUE(second.IsEmpty());
}

class GantuOneChannelTest : public GantuLCChannelTest {
protected:
    GantuOneChannelTest() : GantuLCChannelTest(1) {}
};

// The shares of a row need not add up where the device has one pump channel:
// it delivers solvent A alone (the table's flow times %A), and a row of
// 0 %A idles it. Where channels mix the table's solvents, a share missing
// would be delivered as another, and the row is refused.
TEST_F(GantuOneChannelTest, ASingleChannelPumpTakesRowsWhoseSharesDoNotAddUp) {
    for (double a : {0.0, 50.0}) {
        SCOPED_TRACE(a);
        CString messages;
        EXPECT_EQ(CheckShareRow(*this, a, messages), 1);
        EXPECT_TRUE(messages.IsEmpty()) << messages.GetString();
    }
}

TEST_F(GantuLCChannelTest, PumpChannelsThatMixRefuseRowsWhoseSharesDoNotAddUp) {
    CString messages;
    EXPECT_EQ(CheckShareRow(*this, 50.0, messages), 0);
    EXPECT_EQ(std::wstring(messages.GetString()),
              L"Gradient Row1: the shares add up to 50 % but should add up to 100 %.");
}

// A change of the auxiliary pump's flow (kind 6) is checked for the flow the
// station passes, on every channel, not for the flow the channel holds.
TEST_F(GantuLCChannelTest, AnAuxiliaryFlowChangeChecksTheStationsNewFlow) {
    m_Module.RW()->m_bAuxPump = 1;
    auto method = Method();
    ASSERT_NE(method, nullptr);
    const struct {
        double held, passed;
        bool refused;
    } cases[] = {{2.0, 12.0, true}, {12.0, 2.0, false}, {2.0, -0.5, true}};
    for (int channel : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", passed " << c.passed);
            Channel(channel)->SetAuxiliaryPumpFlow(c.held);
            MethodCheckData data;
            data.R5 = c.passed;
            CString messages;
            const long verdict = Check(Channel(channel), method.get(), messages, 6, data);
            const std::wstring text(messages.GetString());
            EXPECT_EQ(text.find(L"Auxiliary Pump Total Flow is") != std::wstring::npos, c.refused) << text;
            if (c.refused) {
                EXPECT_EQ(verdict, 0);
                EXPECT_NE(text.find(L"should be between 0 and 10"), std::wstring::npos) << text;
            }
        }
    }
}

TEST_F(GantuLCChannelTest, CheckOfAnotherKindsMethodIsReported) {
    GantuOtherPumpMethod other;
    kvo::base::AssertCapture asserts;
    CString messages;
    EXPECT_EQ(Check(Channel(0), &other, messages), 0);
    EXPECT_TRUE(messages.IsEmpty());
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"p");
}

TEST_F(GantuLCChannelTest, CapabilityQueriesFollowTheAuxiliaryPumpSettings) {
    const struct {
        long auxPump, auxMonitor;
        bool master[5], second[5];  // kinds 0 to 4
    } cases[] = {
        {0, 0, {true, false, false, false, false}, {false, false, false, false, false}},
        {0, 1, {true, false, true, false, false}, {false, false, false, false, false}},
        {1, 0, {true, false, true, false, true}, {false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auxPump * 10 + c.auxMonitor);
        m_Module.RW()->m_bAuxPump = c.auxPump;
        m_Module.RW()->m_bAuxMonitor = c.auxMonitor;
        EXPECT_EQ(Channel(0)->IsAuxiliaryPumpUsed(), c.auxPump != 0);
        for (long kind = 0; kind < 5; ++kind) {
            EXPECT_EQ(Channel(0)->QueryFlag(kind), c.master[kind]) << kind;
            EXPECT_EQ(Channel(1)->QueryFlag(kind), c.second[kind]) << kind;
        }
    }
    EXPECT_FALSE(Channel(0)->CanLoadGradient());
}

TEST_F(GantuLCChannelTest, RunPreparationForgetsFlowAndPressureAndTheRunMarksTheState) {
    State()->SetFlowAndPressure(1.5, true, 12.0, true);
    // Post-run hold needs nothing of the pump.
    EXPECT_TRUE(Channel()->Start(CONTROL_POST_RUN_HOLD));
    EXPECT_TRUE(m_Module.Peer().seen.empty());
    Channel()->Start(CONTROL_INIT_RUN);
    EXPECT_EQ(State()->GetFlow(), std::numeric_limits<double>::max());
    EXPECT_EQ(State()->GetPressure(), std::numeric_limits<double>::max());
    EXPECT_FALSE(State()->IsFlowReal());
    EXPECT_FALSE(State()->IsPressureReal());
    // The simulated pump's readings are current: demo mode keeps them.
    State()->SetFlowAndPressure(1.5, true, 12.0, true);
    m_Module.SetDemo(true);
    Channel()->Start(CONTROL_INIT_RUN);
    m_Module.SetDemo(false);
    EXPECT_LT(State()->GetFlow(), 10.0);
    EXPECT_TRUE(State()->IsFlowReal());
    EXPECT_TRUE(State()->IsPressureReal());

    for (auto end : {&CGantu_LC::OnRunEnd, &CGantu_LC::OnRunStop, &CGantu_LC::OnRunAbort, &CGantu_LC::OnRunCancel}) {
        Channel()->OnRunStart();
        EXPECT_TRUE(State()->IsBusyCondition2());
        (Channel()->*end)();
        EXPECT_FALSE(State()->IsBusyCondition2());
    }
}

TEST_F(GantuLCChannelTest, CloseKeepsThePumpRunningOnlyWhenConfigured) {
    for (WORD code : {WORD{0x123}, WORD{0x181}, WORD{0x189}}) m_Module.Peer().replies[code] = {};
    for (long keep : {1L, 0L}) {
        SCOPED_TRACE(keep);
        m_Module.RW()->m_bKeepRunningOnClose = keep;
        m_Module.Channel(0)->SetSetFlow(1.0);
        m_Module.Peer().seen.clear();
        EXPECT_TRUE(Channel()->OnInstrumentClose());
        EXPECT_FALSE(State()->GetCloseFlag());
        if (keep) {
            EXPECT_TRUE(m_Module.Peer().seen.empty());
            EXPECT_DOUBLE_EQ(m_Module.Channel(0)->GetSetFlow(), 1.0);
        } else {
            ASSERT_FALSE(m_Module.Peer().seen.empty());
            EXPECT_EQ(m_Module.Peer().seen.back().code, 0x123);
            EXPECT_EQ(m_Module.Peer().seen.back().payload, Bytes{2});
        }
    }
}

TEST_F(GantuLCChannelTest, AuxiliaryPumpTakesTheMethodsInitialFlow) {
    m_Module.RW()->m_bAuxPump = 1;
    m_Module.SetDemo(true);
    auto method = Method();
    method->GetGantuSpecific()->m_dAuxInitFlow = 2.5;
    EXPECT_TRUE(Channel()->ActivateMethod(method.get(), false));
    EXPECT_DOUBLE_EQ(Channel()->GetAuxiliaryPumpFlow(), 2.5);

    // A method of another kind is reported and not applied.
    GantuOtherPumpMethod other;
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(Channel()->ActivateMethod(&other, false));
    ASSERT_GE(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"p");
}

}  // namespace
