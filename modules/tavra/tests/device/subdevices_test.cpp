// What the channels answer without talking to the instrument: ranges and
// their units, rates (each channel its own), the nearest instrument rate,
// the spectral axis, the run flag that gates data, and the autozero wish a
// prepared run leaves for the next poll.
#include "ControlCodes.h"
#include "DetectorState.h"
#include "TavraAllData.h"
#include "Tavra_DetectorRWConfig.h"
#include "subdevice_fixture.h"

namespace {

TEST_F(TavraSubDeviceTest, DetectorRangeIsFixedAndScaledByTheUnits) {
    double range = 0.0;
    ASSERT_TRUE(m_pDetector->GetRange(range));
    EXPECT_DOUBLE_EQ(range, 10000.0);  // the method's default until a range is set

    auto& units = m_pDetector->GetTavraRWConfig()->m_SignalUnits;
    ASSERT_TRUE(m_pDetector->SetRange(1000.0));
    EXPECT_TRUE(m_pDetector->IsMethodChanged());
    ASSERT_TRUE(m_pDetector->GetRange(range));
    EXPECT_DOUBLE_EQ(range, 6000.0);

    m_pDetector->ClearMethodChanged();
    units.m_dCoefToUnits = 2.0;
    ASSERT_TRUE(m_pDetector->SetRange(5.0));
    EXPECT_TRUE(m_pDetector->IsMethodChanged());
    ASSERT_TRUE(m_pDetector->GetRange(range));
    EXPECT_DOUBLE_EQ(range, 6000.0);  // stored 3000, shown times 2

    // A zero coefficient stores the range unscaled; a huge one is not applied.
    units.m_dCoefToUnits = 0.0;
    ASSERT_TRUE(m_pDetector->SetRange(1.0));
    units.m_dCoefToUnits = 1e33;
    ASSERT_TRUE(m_pDetector->GetRange(range));
    EXPECT_DOUBLE_EQ(range, 6000.0);

    // The same range again changes nothing.
    units.m_dCoefToUnits = 1.0;
    m_pDetector->ClearMethodChanged();
    ASSERT_TRUE(m_pDetector->SetRange(42.0));
    EXPECT_FALSE(m_pDetector->IsMethodChanged());
}

TEST_F(TavraSubDeviceTest, NearestRateByRatio) {
    struct Case {
        double asked, rate;
        long index;
    } cases[] = {{3.5, 5.0, 2}, {1000.0, 100.0, 6}, {1.5, 2.0, 1}, {0.01, 1.0, 0}, {14.0, 10.0, 3},
                 {14.2, 20.0, 4}, {20.0, 20.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        double rate = c.asked;
        long index = -9;
        m_pDetector->GetNearestRate(rate, index);
        EXPECT_DOUBLE_EQ(rate, c.rate);
        EXPECT_EQ(index, c.index);
    }
    double rate = 0.0;
    long index = -9;
    m_pDetector->GetNearestRate(rate, index);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(index, -9);

    // The math channels follow whatever rate the method has.
    rate = 3.5;
    m_pMath->GetNearestRate(rate, index);
    EXPECT_EQ(rate, 3.5);
    EXPECT_EQ(index, 0);
}

TEST_F(TavraSubDeviceTest, EachChannelAnswersItsOwnRate) {
    // Detector and PDA share the common part, whose two rates differ here.
    Common(*m_pDetector).m_ConfigPars.wChannelRate = 20;
    Common(*m_pDetector).m_ConfigPars.wSpectrumRate = 5;
    double detector = 0, math = 0, pda = 0;
    ASSERT_TRUE(m_pDetector->GetRate(detector));
    ASSERT_TRUE(m_pMath->GetRate(math));
    ASSERT_TRUE(m_pPDA->GetRate(pda));
    EXPECT_EQ(detector, 20.0);
    EXPECT_EQ(math, 20.0);
    EXPECT_EQ(pda, 5.0);
}

TEST_F(TavraSubDeviceTest, UnitsOfTheAxes) {
    CString unit, axis;
    bool scalable = false;
    double coef = 0.0;
    ASSERT_TRUE(m_pDetector->GetBaseUnitY(unit, axis, scalable, coef));
    EXPECT_STREQ(unit.GetString(), L"V");
    EXPECT_STREQ(axis.GetString(), L"Voltage");
    EXPECT_TRUE(scalable);
    EXPECT_DOUBLE_EQ(coef, 0.001);

    ASSERT_TRUE(m_pPDA->GetBaseUnitY(unit, axis, scalable, coef));
    EXPECT_STREQ(unit.GetString(), L"nm");
    EXPECT_STREQ(axis.GetString(), L"Wavelength");
    EXPECT_FALSE(scalable);
    EXPECT_DOUBLE_EQ(coef, 1.0);

    ASSERT_TRUE(m_pPDA->GetBaseUnitZ(unit, axis, scalable, coef));
    EXPECT_STREQ(unit.GetString(), L"AU");
    EXPECT_STREQ(axis.GetString(), L"Absorbance");
    EXPECT_TRUE(scalable);
    EXPECT_DOUBLE_EQ(coef, 0.001);
}

TEST_F(TavraSubDeviceTest, SpectrumRangeComesFromTheMethod) {
    Common(*m_pPDA).m_SpectrumPars.wStartWL = 200;
    Common(*m_pPDA).m_SpectrumPars.wStopWL = 600;
    long start = 0, end = 0;
    double step = 0.0;
    EXPECT_EQ(m_pPDA->GetSpectrumRange(&start, &end, &step), S_OK);
    EXPECT_EQ(start, 200);
    EXPECT_EQ(end, 600);
    EXPECT_EQ(step, 1.0);

    start = end = -1;
    EXPECT_EQ(m_pPDA->GetSpectrumRange(&start, &end, nullptr), E_FAIL);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);

    double from = 0, to = 0;
    ASSERT_TRUE(m_pPDA->GetWavelengthRange(from, to, step));
    EXPECT_EQ(from, 200.0);
    EXPECT_EQ(to, 600.0);

    double range = 0;
    EXPECT_FALSE(m_pPDA->SetRange(5.0));
    ASSERT_TRUE(m_pPDA->GetRange(range));
    EXPECT_EQ(range, 10000.0);
}

TEST_F(TavraSubDeviceTest, QueryFlagTwo) {
    EXPECT_TRUE(m_pDetector->QueryFlag(2));
    EXPECT_FALSE(m_pDetector2->QueryFlag(2));
    m_pRW->m_bEnableMonPDA = true;
    EXPECT_TRUE(m_pPDA->QueryFlag(2));
    m_pRW->m_bEnableMonPDA = false;
    EXPECT_FALSE(m_pPDA->QueryFlag(2));
}

TEST_F(TavraSubDeviceTest, RunFlagFollowsAcquisitionAndTheDemoRun) {
    CSubDevice* channels[] = {m_pDetector, m_pPDA};
    for (CSubDevice* sub : channels) {
        auto* state = dynamic_cast<CDetectorState*>(sub->GetState());
        ASSERT_NE(state, nullptr);
        // A real run: the flag follows the data acquisition only.
        sub->OnRunStart();
        EXPECT_FALSE(state->IsDetectorFlag());
        sub->Start(CONTROL_RUN_START);
        EXPECT_TRUE(state->IsDetectorFlag());
        sub->Start(CONTROL_RUN_END);
        EXPECT_FALSE(state->IsDetectorFlag());

        // In demo mode the run itself sets it, so the simulation shows a run.
        m_Module.setDemo(true);
        sub->OnRunStart();
        EXPECT_TRUE(state->IsDetectorFlag());
        sub->OnRunAbort();
        EXPECT_FALSE(state->IsDetectorFlag());
        sub->OnRunStart();
        sub->OnRunCancel();
        EXPECT_FALSE(state->IsDetectorFlag());
        m_Module.setDemo(false);
    }
    // The math channels follow the acquisition only, demo or not.
    auto* math = dynamic_cast<CDetectorState*>(m_pMath->GetState());
    ASSERT_NE(math, nullptr);
    m_Module.setDemo(true);
    m_pMath->OnRunStart();
    EXPECT_FALSE(math->IsDetectorFlag());
    m_pMath->Start(CONTROL_RUN_START);
    EXPECT_TRUE(math->IsDetectorFlag());
    m_pMath->OnRunAbort();
    EXPECT_TRUE(math->IsDetectorFlag());
    m_pMath->Start(CONTROL_RUN_ABORT);
    EXPECT_FALSE(math->IsDetectorFlag());
    m_Module.setDemo(false);
}

TEST_F(TavraSubDeviceTest, PreparedRunLeavesTheAutozeroForThePoll) {
    auto pending = [&] { return m_pDevice->GetAllData().AutozeroPending; };
    Common(*m_pDetector).m_bStartAutozero = true;

    // Other start codes prepare nothing.
    m_pDetector->Start(CONTROL_READY_CHECK);
    EXPECT_EQ(pending(), 0);
    for (long code : {CONTROL_INIT_RUN, CONTROL_NEXT_INJECTION}) {
        m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { all.AutozeroPending = 0; });
        m_pDetector->Start(code);
        EXPECT_EQ(pending(), 1) << code;
    }

    // Not in demo mode, not without the wish, not from a second channel.
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { all.AutozeroPending = 0; });
    m_Module.setDemo(true);
    m_pDetector->Start(CONTROL_INIT_RUN);
    m_Module.setDemo(false);
    EXPECT_EQ(pending(), 0);
    m_pDetector2->Start(CONTROL_INIT_RUN);
    EXPECT_EQ(pending(), 0);
    Common(*m_pDetector).m_bStartAutozero = false;
    m_pDetector->Start(CONTROL_INIT_RUN);
    EXPECT_EQ(pending(), 0);
}

TEST_F(TavraSubDeviceTest, AnInactiveChannelRefusesItsRequests) {
    m_pDetector->SetEvents(nullptr);
    m_pPDA->SetEvents(nullptr);
    m_pMath->SetEvents(nullptr);
    for (CSubDevice* sub : {static_cast<CSubDevice*>(m_pDetector), static_cast<CSubDevice*>(m_pMath),
                            static_cast<CSubDevice*>(m_pPDA)}) {
        ISubDeviceProtocol* protocol = sub->GetProtocol();
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->PollStatus(true), 1);
        EXPECT_FALSE(protocol->RefreshIdentification(true));
        EXPECT_FALSE(protocol->QueryReady(true));
        EXPECT_FALSE(protocol->PrepareRun(true, sub->GetMethod()));
        EXPECT_FALSE(protocol->SpareRequest1(0));
    }
}

}  // namespace
