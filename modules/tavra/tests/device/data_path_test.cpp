// The way data take to the station: the demo instrument streams channel
// values and spectra at the method's rates through the frame handlers into
// the channels' buffers, and the channel set and names follow the applied
// user configuration for every kind.
#include <cmath>
#include <vector>

#include "TavraAllData.h"
#include "TavraDemoInstrument.h"
#include "subdevice_fixture.h"

namespace {

std::vector<double> Drain(CSubDevice& sub) {
    std::vector<double> out(4096);
    long count = static_cast<long>(out.size());
    if (!sub.GetData(out.data(), count)) return {};
    out.resize(static_cast<size_t>(count));
    return out;
}

class TavraDataPathTest : public TavraSubDeviceTest {
protected:
    void SetUp() override {
        TavraSubDeviceTest::SetUp();
        m_Module.setDemo(true);
    }
    void TearDown() override { m_Module.setDemo(false); }

    // Sends the device's method with the given lamps and rates.
    void SendMethod(int lamp, WORD channelRate, WORD spectrumRate) {
        CTavraCommonDetectorMethod& c = Common(*m_pDetector);
        c.m_nPriLamp = lamp;
        c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_KEEP;
        c.m_ConfigPars.wChannelRate = channelRate;
        c.m_ConfigPars.wSpectrumRate = spectrumRate;
        c.m_ConfigPars.nMathFunction1 = 0;  // A+B
        c.m_ConfigPars.nMathFunction2 = 2;  // A/B
        c.m_SpectrumPars.wStartWL = 250;
        c.m_SpectrumPars.wStopWL = 349;
        ASSERT_TRUE(m_pDetector->SendMethod(nullptr, false));
    }
    CTavraDemoInstrument& Demo() { return m_pDevice->GetDemoInstrument(); }
};

TEST_F(TavraDataPathTest, DemoStreamsChannelValuesAtTheMethodRate) {
    SendMethod(CTavraCommonDetectorMethod::LAMP_ON, 20, 5);
    const double t0 = 1000.0;
    Demo().Run(*m_pDevice, t0);
    Demo().Run(*m_pDevice, t0 + 500.0);  // ten more periods of 50 ms
    const std::vector<double> a = Drain(*m_pDetector), b = Drain(*m_pDetector2);
    ASSERT_EQ(a.size(), 11u);
    ASSERT_EQ(b.size(), 11u);
    const LONG nmA = Common(*m_pDetector).m_ChannelPars[0].wSampleWL;
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], CTavraDemoInstrument::Absorbance(nmA, 0.05 * k), 1e-4) << "sample " << k;
    // The math channels compute from the same frame.
    const std::vector<double> sum = Drain(*m_pMath);
    ASSERT_EQ(sum.size(), a.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(sum[k], a[k] + b[k], 1e-6);
    EXPECT_EQ(m_pDevice->GetAllData().ChannelFrameCount, 11u);
    EXPECT_EQ(m_pDevice->GetAllData().ChannelGapCount, 0);
}

TEST_F(TavraDataPathTest, DemoSpectraReachThePDAOnlyDuringAcquisition) {
    SendMethod(CTavraCommonDetectorMethod::LAMP_ON, 10, 5);
    Demo().Run(*m_pDevice, 1000.0);
    EXPECT_TRUE(Drain(*m_pPDA).empty());  // the detector flag is clear
    m_pPDA->OnRunStart();
    Demo().Run(*m_pDevice, 1200.0);
    Demo().Run(*m_pDevice, 1400.0);  // closes the first spectrum
    const std::vector<double> mark = Drain(*m_pPDA);
    ASSERT_EQ(mark.size(), 1u);  // the run's start mark comes first
    EXPECT_TRUE(std::isnan(mark[0]));
    const std::vector<double> spectrum = Drain(*m_pPDA);
    ASSERT_EQ(spectrum.size(), 100u);  // 250-349 nm
    EXPECT_NEAR(spectrum[50], 100.0, 1.0);  // the band at 300 nm
    EXPECT_NEAR(spectrum[0], 100.0 * std::exp(-2.5), 1.0);
    // At the instrument's resolution: each point the float nearest a thousandth of a mAU.
    for (size_t i = 0; i < spectrum.size(); ++i)
        EXPECT_EQ(static_cast<float>(spectrum[i]), static_cast<float>(std::round(spectrum[i] * 1000.0) / 1000.0))
            << i << ": " << spectrum[i];
    m_pPDA->OnRunEnd();
}

TEST_F(TavraDataPathTest, DemoSendsNothingWithTheLampsOffAndNoBurstAfterAStall) {
    struct Case {
        const char* name;
        int lamp;
        double secondRunMs;
        size_t values;
    } cases[] = {
        {"lamps off", CTavraCommonDetectorMethod::LAMP_OFF, 300.0, 0},
        {"a poll 5 s late", CTavraCommonDetectorMethod::LAMP_ON, 5000.0, 2},
        // A method that keeps the lamps: the instrument lit them at power-on.
        {"lamps kept", CTavraCommonDetectorMethod::LAMP_KEEP, 300.0, 4},
    };
    long devNo = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own: the power-on happens once per instrument.
        CTavraDevice* device = m_Module.addDevice(devNo++);
        ASSERT_NE(device, nullptr);
        CSubDevice* detector = device->GetSubDevice(0, TAVRA_CLSID_DETECTOR);
        ASSERT_NE(detector, nullptr);
        CTavraCommonDetectorMethod& common = Common(*detector);
        common.m_nPriLamp = c.lamp;
        common.m_nSecLamp = c.lamp;
        common.m_ConfigPars.wChannelRate = 10;
        ASSERT_TRUE(detector->SendMethod(nullptr, false));
        device->GetDemoInstrument().Run(*device, 1000.0);
        device->GetDemoInstrument().Run(*device, 1000.0 + c.secondRunMs);
        EXPECT_EQ(Drain(*detector).size(), c.values);
    }
}

TEST_F(TavraDataPathTest, ChannelsAndNamesFollowTheAppliedConfiguration) {
    m_Module.setDemo(false);
    CTavraRWConfig wanted;
    wanted = *m_pRW;
    wanted.m_nChannels = 3;
    wanted.m_nMathChannels = 0;
    wanted.m_bEnablePDA = false;
    wanted.m_Tavra_DetectorConfig[1].m_strName = L"UV 280";
    wanted.m_Tavra_DetectorConfig[2].m_strName.Empty();  // a stored record without a name
    ASSERT_TRUE(m_pDevice->ApplyConfig(TAVRA_CLSID_DETECTOR, nullptr, &wanted, false));
    EXPECT_EQ(m_pDevice->ChannelCount(TAVRA_CLSID_DETECTOR), 3);
    EXPECT_EQ(m_pDevice->ChannelCount(TAVRA_CLSID_MATHDETECTOR), 0);
    EXPECT_EQ(m_pDevice->ChannelCount(TAVRA_CLSID_PDADETECTOR), 0);
    CTavra_DetectorRWConfig defaults;
    defaults.SetDefault(2);
    EXPECT_EQ(m_pDevice->GetSubDevice(1, TAVRA_CLSID_DETECTOR)->GetName(), CString(L"UV 280"));
    EXPECT_EQ(m_pDevice->GetSubDevice(2, TAVRA_CLSID_DETECTOR)->GetName(), defaults.m_strName);
    EXPECT_FALSE(defaults.m_strName.IsEmpty());

    // The PDA comes back when it is asked for again, with a name.
    wanted.m_bEnablePDA = true;
    ASSERT_TRUE(m_pDevice->ApplyConfig(TAVRA_CLSID_DETECTOR, nullptr, &wanted, false));
    CSubDevice* pda = m_pDevice->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR);
    ASSERT_NE(pda, nullptr);
    EXPECT_FALSE(pda->GetName().IsEmpty());

    // Math channels whose records name none (the default) are the
    // instrument's "M1" and "M2"; a name the user gave stays.
    wanted.m_nMathChannels = 2;
    wanted.m_Tavra_MathDetectorConfig[1].m_strName = L"Ratio";
    ASSERT_TRUE(m_pDevice->ApplyConfig(TAVRA_CLSID_DETECTOR, nullptr, &wanted, false));
    ASSERT_EQ(m_pDevice->ChannelCount(TAVRA_CLSID_MATHDETECTOR), 2);
    EXPECT_EQ(m_pDevice->GetSubDevice(0, TAVRA_CLSID_MATHDETECTOR)->GetName(), CString(L"M1"));
    EXPECT_EQ(m_pDevice->GetSubDevice(1, TAVRA_CLSID_MATHDETECTOR)->GetName(), CString(L"Ratio"));
}

}  // namespace
