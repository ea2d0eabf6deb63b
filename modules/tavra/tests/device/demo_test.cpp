// Demo mode: no command reaches an instrument; sending the method drives
// the simulated instrument in the device record (lamps, state, channel
// wavelengths, rates), the polls report it, and the PDA poll makes up a
// spectrum over the method's range for the monitor.
#include <cmath>

#include "TavraAllData.h"
#include "Tavra_DetectorState.h"
#include "Tavra_PDADetectorState.h"
#include "subdevice_fixture.h"

namespace {

// Fixture that switches the module to demo mode for each test and back afterwards. The tests act
// on the device record directly, or through the protocol, and then look at what the record and the
// states hold.
class TavraDemoTest : public TavraSubDeviceTest {
protected:
    void SetUp() override {
        TavraSubDeviceTest::SetUp();
        m_Module.setDemo(true);
    }
    void TearDown() override { m_Module.setDemo(false); }
    // Returns a copy of the record, so it must be called again after each write or poll; an
    // earlier copy does not follow the changes.
    TAVRA_ALL_DATA All() const { return m_pDevice->GetAllData(); }
    void SetState(BYTE state) {
        // Changes only the state byte. The previous state stays as it was, unlike when a method is
        // sent.
        m_pDevice->WithAllData([state](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = state; });
    }
};

TEST_F(TavraDemoTest, SendingTheMethodDrivesTheSimulatedInstrument) {
    // With the first lamp off and the second lit, both lamp settings below leave a trace: LAMP_ON
    // has to change a 0 to 1, and LAMP_KEEP has to leave the 1 alone.
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) {
        all.StatusHeader[TAVRA_SH_STATE] = 2;
        all.StatusHeader[TAVRA_SH_D2_LAMP] = 0;
        all.StatusHeader[TAVRA_SH_W_LAMP] = 1;
    });
    CTavraCommonDetectorMethod& c = Common(*m_pDetector);
    c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_KEEP;
    c.m_ChannelPars[5].wSampleWL = 321;
    c.m_ConfigPars.nMathFunction1 = 4;
    c.m_ConfigPars.nMathFunction2 = 2;
    c.m_ConfigPars.wChannelRate = 20;
    c.m_ConfigPars.wSpectrumRate = 5;
    ASSERT_TRUE(m_pDetector->GetProtocol()->WriteMethodToInstrument(true, m_pDetector->GetMethod()));
    TAVRA_ALL_DATA all = All();
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_D2_LAMP], 1);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_W_LAMP], 1);  // kept
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_STATE], 6);
    // The state that was current before the write moves here: 2 now, and 6 after the second write
    // below.
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_PREV_STATE], 2);
    EXPECT_EQ(all.DetectorWL[5], 321);
    EXPECT_EQ(all.MathFunction[0], 4);
    EXPECT_EQ(all.MathFunction[1], 2);
    EXPECT_EQ(all.ChannelRate, 20.0);
    EXPECT_EQ(all.SpectrumRate, 5.0);

    // Both lamps off: the instrument reports lamps off; without spectra the
    // spectrum rate follows the channel rate.
    c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_OFF;
    c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_OFF;
    // With the PDA disabled the method's own spectrum rate of 5 is not used, and the record shows
    // the channel rate of 20 instead.
    m_pRW->m_bEnablePDA = false;
    ASSERT_TRUE(m_pDetector->GetProtocol()->WriteMethodToInstrument(true, m_pDetector->GetMethod()));
    all = All();
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_STATE], 2);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_PREV_STATE], 6);
    EXPECT_EQ(all.SpectrumRate, 20.0);
}

TEST_F(TavraDemoTest, DetectorPollReportsTheSimulatedState) {
    auto& state = *dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    // Puts an error and a warning index into the state first, so that the -1 read after the poll
    // shows they were cleared by it.
    state.SetDeviceStatus(6, 12, 3);
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) {
        all.StatusHeader[TAVRA_SH_STATE] = 6;
        all.ChannelRate = 20.0;
        all.SpectrumRate = 5.0;
        all.StatusFrameRate = 7.0;
    });
    EXPECT_EQ(m_pDetector->GetProtocol()->PollStatus(true), 2);
    EXPECT_EQ(state.GetDeviceState(), 6);
    EXPECT_EQ(state.GetErrorIndex(), -1);
    EXPECT_EQ(state.GetWarningIndex(), -1);
    // The qualified call bypasses any override and asks the base class for the readiness the poll
    // stored.
    EXPECT_TRUE(state.CState::IsReady());
    TAVRA_ALL_DATA all = All();
    EXPECT_EQ(all.ChannelFrameRate, 20.0);
    EXPECT_EQ(all.SpectrumFrameRate, 5.0);
    // 7 is a marker: the poll fills the channel and spectrum frame rates from the method's rates
    // but leaves the status frame rate alone.
    EXPECT_EQ(all.StatusFrameRate, 7.0);

    // In a state that is not ready the frame rates drop to 0, although the rates set above are
    // still 20 and 5. The poll itself still returns 2.
    SetState(4);
    EXPECT_EQ(m_pDetector->GetProtocol()->PollStatus(true), 2);
    EXPECT_FALSE(state.CState::IsReady());
    all = All();
    EXPECT_EQ(all.ChannelFrameRate, 0.0);
    EXPECT_EQ(all.SpectrumFrameRate, 0.0);
}

TEST_F(TavraDemoTest, RequestsNeedNoInstrument) {
    auto& state = *dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    ISubDeviceProtocol& protocol = *m_pDetector->GetProtocol();
    EXPECT_TRUE(protocol.RefreshIdentification(true));
    // The serial number is filled in by the identification request just above, so the order of
    // these two lines matters.
    EXPECT_STREQ(m_pRO->GetSerialNumber().GetString(), L"DemoSN");
    EXPECT_TRUE(protocol.ReadMethodFromInstrument(true, m_pDetector->GetMethod()));
    EXPECT_TRUE(protocol.SpareRequest1(0));
    EXPECT_TRUE(m_pPDA->GetProtocol()->ReadMethodFromInstrument(true, m_pPDA->GetMethod()));
    EXPECT_TRUE(m_pPDA->GetProtocol()->SpareRequest2(0));
    // Demo mode: the state never reports an error.
    EXPECT_FALSE(state.GetError(nullptr, nullptr));
}

TEST_F(TavraDemoTest, PDAMakesUpASpectrumOverTheMethodRange) {
    CTavraCommonDetectorMethod& c = Common(*m_pPDA);
    c.m_SpectrumPars.wStartWL = 200;
    c.m_SpectrumPars.wStopWL = 400;
    ASSERT_TRUE(m_pPDA->GetProtocol()->WriteMethodToInstrument(true, m_pPDA->GetMethod()));
    TAVRA_ALL_DATA all = All();
    // Both ends count and the points are 1 nm apart: 400 - 200 + 1 = 201, so index 200 holds 400
    // nm.
    ASSERT_EQ(all.PointCount, 201);
    EXPECT_EQ(all.UnitMode, 1);
    EXPECT_EQ(all.Wavelength[0], 200.0);
    EXPECT_EQ(all.Wavelength[200], 400.0);

    // Set explicitly, so that the spectrum does not depend on which state the lamp settings left
    // behind.
    SetState(6);
    EXPECT_EQ(m_pPDA->GetProtocol()->PollStatus(true), 2);
    all = All();
    // The band is centred at 300 nm. 50 nm to either side it has fallen to 100 * exp(-2.5), about
    // 8.2. The poll may add up to 0.9 to a point but never goes below the band.
    const double peak = 100.0, flank = 100.0 * std::exp(-2.5);
    EXPECT_GE(all.SpectrumValue[100], peak);  // 300 nm
    EXPECT_LE(all.SpectrumValue[100], peak + 0.9);
    EXPECT_GE(all.SpectrumValue[50], flank);  // 250 nm
    EXPECT_LE(all.SpectrumValue[50], flank + 0.9);
    EXPECT_GE(all.SpectrumValue[150], flank);  // 350 nm
    EXPECT_LE(all.SpectrumValue[150], flank + 0.9);
    EXPECT_EQ(all.SpectrumStatus, 1);
    EXPECT_EQ(all.SpectrumPointError[7], 0);
    auto* pdaState = dynamic_cast<CTavra_PDADetectorState*>(m_pPDA->GetState());
    ASSERT_NE(pdaState, nullptr);
    EXPECT_TRUE(pdaState->CState::IsReady());

    // Not ready: no spectrum.
    SetState(5);
    EXPECT_EQ(m_pPDA->GetProtocol()->PollStatus(true), 2);
    EXPECT_EQ(All().SpectrumStatus, 0);
}

TEST_F(TavraDemoTest, SpectrumRangesBeyondTheRecordAreCut) {
    struct Case {
        WORD start, stop;
        LONG count;
    } cases[] = {{100, 1500, 1000}, {190, 1189, 1000}, {190, 1188, 999}, {500, 300, 0}, {300, 300, 1}};
    // The count is stop - start + 1, held between 0 and the record's 1000 points. 100 to 1500
    // would be 1401 and is cut, 190 to 1189 just fits, 500 to 300 is reversed and gives 0, and
    // equal ends give one point.
    CTavraCommonDetectorMethod& c = Common(*m_pPDA);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << "-" << k.stop);
        c.m_SpectrumPars.wStartWL = k.start;
        c.m_SpectrumPars.wStopWL = k.stop;
        ASSERT_TRUE(m_pPDA->GetProtocol()->WriteMethodToInstrument(true, m_pPDA->GetMethod()));
        EXPECT_EQ(All().PointCount, k.count);
        // Ready in every case, so only the number of points decides whether a spectrum is
        // reported.
        SetState(6);
        EXPECT_EQ(m_pPDA->GetProtocol()->PollStatus(true), 2);
        EXPECT_EQ(All().SpectrumStatus, k.count > 0 ? 1 : 0);
    }
    // A count the frames left out of range is not trusted by the poll.
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { all.PointCount = 5000; });
    // The state is still 6 from the last case, so a spectrum is due and the oversized count must
    // not prevent it.
    EXPECT_EQ(m_pPDA->GetProtocol()->PollStatus(true), 2);
    EXPECT_EQ(All().SpectrumStatus, 1);
}

}  // namespace
