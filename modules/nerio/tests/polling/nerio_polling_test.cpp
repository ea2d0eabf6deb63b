// The collector's protocol: the status poll (readiness while reports come
// in, the voltage sample, the fraction-delay mark while busy and its one
// withdrawal), connecting to the box, and the method's flow rate between
// method and subdevice.
#include <gtest/gtest.h>

#include <cmath>

#include "NerioROConfig.h"
#include "Nerio_FRCProtocol.h"
#include "nerio_fixture.h"

namespace {

using nerio_test::NerioModuleTest;

class NerioPollingTest : public NerioModuleTest {
protected:
    CNerio_FRCProtocol m_Protocol{m_pCollector};
};

TEST_F(NerioPollingTest, ReadyOnlyWhileTheBoxReports) {
    State()->SetMethodSent(true);
    struct Step {
        long counter;
        bool ready;
    } steps[] = {{0, false}, {10, true}, {10, false}, {20, true}};
    for (const Step& s : steps) {
        Report(static_cast<unsigned>(s.counter), 2500);
        EXPECT_EQ(m_Protocol.PollStatus(false), CNerio_FRCProtocol::kPolled);
        EXPECT_EQ(State()->IsReady(), s.ready) << s.counter;
    }
    m_pCollector->SetEvents(nullptr);  // not active
    EXPECT_EQ(m_Protocol.PollStatus(false), CNerio_FRCProtocol::kNoPoll);
}

TEST_F(NerioPollingTest, TheDelayMarkFollowsTheRunAndIsWithdrawnOnce) {
    Method()->m_dDeadVolume = 2.0;
    Method()->m_dFlowRate = 4.0;
    StartRun();
    At(3.0);
    m_Protocol.PollStatus(false);
    At(3.1);
    m_Protocol.PollStatus(false);
    EndRun();
    m_Protocol.PollStatus(false);
    m_Protocol.PollStatus(false);
    std::vector<nerio_test::RecordedEvent> marks;
    for (const auto& e : m_Sink.Events())
        if (e.type == kDelayType) marks.push_back(e);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_DOUBLE_EQ(marks[0].time, 2.5);
    EXPECT_DOUBLE_EQ(marks[1].time, 2.6);
    EXPECT_EQ(marks[0].flags, 0x53);
    EXPECT_EQ(marks[0].id, 2);
    EXPECT_EQ(marks[0].colour, 0xC80000);
    EXPECT_EQ(marks[0].remark, L"Fraction Delay");
    EXPECT_DOUBLE_EQ(marks[2].time, 0.0);
    EXPECT_EQ(marks[2].flags, 0x93);
}

TEST_F(NerioPollingTest, NoDelayMarkWithoutDeadVolume) {
    StartRun();
    At(1.0);
    m_Protocol.PollStatus(false);
    for (const auto& e : m_Sink.Events()) EXPECT_NE(e.type, kDelayType);
}

// Once the signal is described, each poll records the voltage of the report
// that came since the last poll; a poll that saw no new report (the box gone
// or silent) records a gap, not the voltage held over.
TEST_F(NerioPollingTest, EachPollRecordsTheNewReportsVoltageOrAGap) {
    Report(5, 612);
    m_Protocol.PollStatus(false);
    EXPECT_TRUE(m_Sink.Signals().empty());
    long id = 0, type = 0;
    CString name, units;
    bool scalable = false;
    m_pCollector->PrepareSignals();
    ASSERT_TRUE(m_pCollector->GetSignalInfo(0, &id, type, name, units, scalable, nullptr));
    Report(15, 640);
    m_Protocol.PollStatus(false);
    m_Protocol.PollStatus(false);  // nothing came meanwhile
    Report(25, 700);
    m_Protocol.PollStatus(false);
    double times[3] = {}, values[3] = {};
    long count = 3;
    ASSERT_TRUE(m_pCollector->GetSignalData(0, &count, times, values));
    ASSERT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(values[0], 640.0);
    EXPECT_TRUE(std::isnan(values[1])) << values[1];
    EXPECT_DOUBLE_EQ(values[2], 700.0);
}

TEST_F(NerioPollingTest, ConnectingTakesTheBoxOrResetsTheIdentity) {
    auto* ro = dynamic_cast<CNerioROConfig*>(m_pDevice->GetROConfig());
    m_pDevice->SetBox(true, L"S9", L"1.02");
    RW()->m_nFCType = 0;
    ASSERT_TRUE(m_Protocol.RefreshIdentification(false));
    EXPECT_EQ(ro->GetSerialNumber(), L"S9");
    EXPECT_EQ(ro->GetFirmware(), L"1.02");
    EXPECT_EQ(ro->GetFCType(), 0);

    m_pDevice->SetBox(false);
    ro->m_nMachineType = 3;
    State()->SetState(1);
    EXPECT_FALSE(m_Protocol.QueryReady(false));
    EXPECT_EQ(State()->GetState(), 0);
    const CNerioROConfig defaults;
    EXPECT_TRUE(*ro == static_cast<const CDataClass&>(defaults));
}

TEST_F(NerioPollingTest, TheFlowRateMovesBetweenMethodAndSubdevice) {
    CNerio_FRCPoolMethod method;
    method.m_dFlowRate = 2.5;
    ASSERT_TRUE(m_Protocol.WriteMethodToInstrument(false, &method));
    EXPECT_DOUBLE_EQ(m_pCollector->GetFlowRate(), 2.5);
    CNerio_FRCPoolMethod read;
    ASSERT_TRUE(m_Protocol.ReadMethodFromInstrument(false, &read));
    EXPECT_DOUBLE_EQ(read.m_dFlowRate, 2.5);
    EXPECT_FALSE(m_Protocol.WriteMethodToInstrument(false, nullptr));
    EXPECT_FALSE(m_Protocol.PrepareRun(false, &method));  // nothing goes to the box outside demo mode
}

}  // namespace
