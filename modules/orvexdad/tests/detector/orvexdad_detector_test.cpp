// The OrvexDAD absorbance channels without an instrument: the method check
// against the model's range, the rate table, the fixed range, and the method
// transfer's settings of the device (rate mode, time constant, wavelengths)
// - including a rate without a table entry, which is refused before anything
// changes.
#include <gtest/gtest.h>

#include <string>

#include "orvexdad_device_module.h"

namespace {

using namespace orvexdad_device;

class OrvexDADDetectorTest : public ::testing::Test {
protected:
    void Make(long model, long channels) {
        m_Device = m_Module.MakeDevice([&](COrvexDADRWConfig& rw) {
            rw.m_nChannels = channels;
            rw.m_nModel = model;
            rw.m_bEnablePDA = false;
        });
        m_pA = Detector(*m_Device, 0);
        ASSERT_NE(m_pA, nullptr);
    }
    COrvexDADCommonDetectorMethod& Common() {
        return *dynamic_cast<COrvexDADCommonDetectorMethod*>(m_pA->GetMethod()->GetCommon());
    }
    bool Send() {
        auto* protocol = dynamic_cast<COrvexDAD_DetectorProtocol*>(m_pA->GetProtocol());
        return protocol && protocol->WriteMethodToInstrument(true, m_pA->GetMethod());
    }

    DeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::unique_ptr<COrvexDADDevice> m_Device;
    TakenDetector* m_pA = nullptr;
};

TEST_F(OrvexDADDetectorTest, MethodCheckNamesEachChannelOutOfRange) {
    const struct {
        long model, channels;
        long wavelengths[4];
        long answer;
        std::wstring messages;
    } cases[] = {
        {COrvexDADRWConfig::MODEL_800, 4, {200, 254, 600, 800}, 1, L""},
        {COrvexDADRWConfig::MODEL_800, 2, {254, 199, 900, 900}, 0,
         L"Wavelength B is 199 nm but should be between 200 and 800 nm."},
        {COrvexDADRWConfig::MODEL_400, 3, {401, 199, 400, 254}, 0,
         L"Wavelength A is 401 nm but should be between 200 and 400 nm.\n"
         L"Wavelength B is 199 nm but should be between 200 and 400 nm."},
    };
    for (const auto& c : cases) {
        Make(c.model, c.channels);
        for (int i = 0; i < 4; ++i) Common().m_nWavelength[i] = c.wavelengths[i];
        CString errors, methodErrors;
        EXPECT_EQ(m_pA->CheckMethod(0, m_pA->GetMethod(), MethodCheckData{}, errors, methodErrors), c.answer);
        EXPECT_EQ(std::wstring(methodErrors), c.messages);
    }
}

TEST_F(OrvexDADDetectorTest, RatesSnapToTheTableByRatio) {
    Make(COrvexDADRWConfig::MODEL_800, 1);
    const struct {
        double rate;
        double snapped;
        long index;
    } cases[] = {{3.0, 2.5, 1}, {10.0, 5.0, 0}, {1.5, 1.0, 2}, {0.1, 1.0, 2}, {5.0, 5.0, 0}};
    for (const auto& c : cases) {
        double rate = c.rate;
        long index = -1;
        m_pA->GetNearestRate(rate, index);
        EXPECT_EQ(rate, c.snapped) << c.rate;
        EXPECT_EQ(index, c.index) << c.rate;
    }
    EXPECT_NEAR(COrvexDAD_Detector::GetMinPeakWidth(0), 20.0 / 300.0, 1e-12);
    EXPECT_EQ(COrvexDAD_Detector::GetMinPeakWidth(3), 0.0);
    CString text;
    COrvexDAD_Detector::FormatMinPeakWidth(text, 2);
    EXPECT_EQ(std::wstring(text), L"(Min. peak width at base 0.3333 min)");
}

TEST_F(OrvexDADDetectorTest, EveryRangeRequestBecomesTheFixedRange) {
    Make(COrvexDADRWConfig::MODEL_800, 1);
    m_Device->GetRWConfig()->m_OrvexDAD_DetectorConfig[0].m_SignalUnits.m_dCoefToUnits = 2.0;
    ASSERT_TRUE(m_pA->SetRange(123.0));
    auto* specific = dynamic_cast<CDetectorSpecificMethod*>(m_pA->GetMethod()->GetSpecific());
    ASSERT_NE(specific, nullptr);
    EXPECT_EQ(specific->m_dRange, 2500.0);
    EXPECT_TRUE(m_pA->IsMethodChanged());
}

// The method's rate picks the thinning; the time constant and the channels'
// wavelengths follow; the lamp left as it is sends nothing.
TEST_F(OrvexDADDetectorTest, MethodTransferSetsTheDevice) {
    Make(COrvexDADRWConfig::MODEL_800, 2);
    Common().m_dRate = 3.0;
    Common().m_nTimeConstant = 5;
    Common().m_nWavelength[0] = 220;
    Common().m_nWavelength[1] = 330;
    ASSERT_TRUE(Send());
    EXPECT_EQ(m_Device->GetRateMode(), 1);
    EXPECT_EQ(Common().m_dRate, 3.0);  // the method keeps its own rate
    EXPECT_EQ(m_Device->GetTimeConstant(), 5);
    EXPECT_EQ(Detector(*m_Device, 0)->GetWavelength(), 220);
    EXPECT_EQ(Detector(*m_Device, 1)->GetWavelength(), 330);
    double rate = 0;
    ASSERT_TRUE(m_pA->GetRate(rate));
    EXPECT_EQ(rate, 2.5);  // the station's time axis steps as the places do
}

TEST_F(OrvexDADDetectorTest, MethodTransferRefusesWhatTheDeviceCannotRun) {
    Make(COrvexDADRWConfig::MODEL_400, 2);
    Common().m_dRate = 1.0;
    Common().m_nTimeConstant = 2;
    ASSERT_TRUE(Send());
    ASSERT_EQ(m_Device->GetRateMode(), 2);
    // A rate without a table entry: nothing changes.
    Common().m_dRate = 0.0;
    Common().m_nTimeConstant = 6;
    EXPECT_FALSE(Send());
    EXPECT_EQ(m_Device->GetRateMode(), 2);
    EXPECT_EQ(m_Device->GetTimeConstant(), 2);
    // An invalid time constant stops the transfer before the wavelengths.
    Common().m_dRate = 5.0;
    Common().m_nTimeConstant = 8;
    Common().m_nWavelength[0] = 300;
    EXPECT_FALSE(Send());
    EXPECT_EQ(Detector(*m_Device, 0)->GetWavelength(), 254);
    // Channel B beyond model I's range: A took its wavelength, B kept its own.
    Common().m_nTimeConstant = 1;
    Common().m_nWavelength[1] = 450;
    EXPECT_FALSE(Send());
    EXPECT_EQ(Detector(*m_Device, 0)->GetWavelength(), 300);
    EXPECT_EQ(Detector(*m_Device, 1)->GetWavelength(), 254);
}

// In demo mode the method's lamp state switches the simulated lamp: on, off,
// or left as it is.
TEST_F(OrvexDADDetectorTest, DemoMethodSwitchesTheSimulatedLampAsAsked) {
    Make(COrvexDADRWConfig::MODEL_800, 1);
    SetDemoMode(1);
    const struct {
        long lamp;
        int state;  // the simulated stream's: 9 measuring, 0 lamp off
    } steps[] = {{COrvexDADCommonDetectorMethod::LAMP_ON, 9},
                 {COrvexDADCommonDetectorMethod::LAMP_OFF, 0},
                 {COrvexDADCommonDetectorMethod::LAMP_KEEP, 0},
                 {COrvexDADCommonDetectorMethod::LAMP_ON, 9},
                 {COrvexDADCommonDetectorMethod::LAMP_KEEP, 9}};
    for (const auto& step : steps) {
        Common().m_nLampState = step.lamp;
        EXPECT_TRUE(Send());
        EXPECT_EQ(m_Device->GetOrvexDADStream().GetState(), step.state) << step.lamp;
    }
    SetDemoMode(0);
}

TEST_F(OrvexDADDetectorTest, ReadMethodGivesWhatTheDeviceRuns) {
    Make(COrvexDADRWConfig::MODEL_800, 2);
    m_Device->SetRateMode(2);
    ASSERT_TRUE(m_Device->SetTimeConstant(4));
    ASSERT_TRUE(Detector(*m_Device, 1)->SetWavelength(500));
    auto* protocol = dynamic_cast<COrvexDAD_DetectorProtocol*>(m_pA->GetProtocol());
    ASSERT_TRUE(protocol->ReadMethodFromInstrument(true, m_pA->GetMethod()));
    EXPECT_EQ(Common().m_dRate, 1.0);
    EXPECT_EQ(Common().m_nTimeConstant, 4);
    EXPECT_EQ(Common().m_nWavelength[0], 254);
    EXPECT_EQ(Common().m_nWavelength[1], 500);
}

}  // namespace
