// The Qor channels as the station sees them: each answers the name and the
// units of its user record, the method's sample rate as its rate (the
// period of its samples), marks the run in its data and keeps the run flag
// of its state; the PDA answers the method's scan range and its axes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "DetectorState.h"
#include "QorClassIds.h"
#include "QorCommonDetectorMethod.h"
#include "QorDevice.h"
#include "QorFactory.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "Qor_Detector.h"
#include "Qor_PDADetector.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "qor_channel_doubles.h"

namespace {

class TakenChannelFactory : public CQorFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        CSubDevice* sub = nullptr;
        if (IsEqualGUID(kind, QOR_CLSID_DETECTOR)) sub = new qor_test::TakenChannel<CQor_Detector>;
        if (IsEqualGUID(kind, QOR_CLSID_PDADETECTOR)) sub = new qor_test::TakenChannel<CQor_PDADetector>;
        if (sub) sub->Init(device);
        return sub;
    }
};

// A Qor device with three Detector channels and the PDA, made by the Qor
// factory as the station's configuration makes it.
class QorChannelTest : public ::testing::Test {
protected:
    QorChannelTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorChannelTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~QorChannelTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    // `edit` changes the user configuration's defaults before the channels
    // are made.
    template <class Edit>
    void MakeDevice(Edit&& edit) {
        m_pDevice.reset(dynamic_cast<CQorDevice*>(m_Factory.CreateDevice(1)));
        ASSERT_NE(m_pDevice, nullptr);
        auto* rw = new CQorRWConfig;
        auto* ro = new CQorROConfig;
        rw->SetDefault();
        ro->SetDefault();
        rw->m_nChannels = 3;
        rw->m_bEnablePDA = true;
        edit(*rw);
        m_pDevice->SetRWConfig(rw);
        m_pDevice->SetROConfig(ro);
        m_pDevice->CreateSubDevices();
    }
    CQor_Detector* Detector(long channel) {
        return dynamic_cast<CQor_Detector*>(m_pDevice->GetSubDevice(channel, QOR_CLSID_DETECTOR));
    }
    CQor_PDADetector* Pda() {
        return dynamic_cast<CQor_PDADetector*>(m_pDevice->GetSubDevice(0, QOR_CLSID_PDADETECTOR));
    }
    CQorCommonDetectorMethod& Common() {
        return *dynamic_cast<CQorCommonDetectorMethod*>(Detector(0)->GetMethod()->GetCommon());
    }

    AFX_MODULE_STATE m_State{TRUE};
    TakenChannelFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CQorDevice> m_pDevice;
};

std::vector<double> DrainQorChannel(CSubDevice& sub) {
    std::vector<double> out(64);
    long count = static_cast<long>(out.size());
    if (!sub.GetData(out.data(), count)) return {};
    out.resize(static_cast<size_t>(count));
    return out;
}

TEST_F(QorChannelTest, ChannelsAnswerTheNamesAndUnitsOfTheirRecords) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig& rw) {
        rw.m_Qor_DetectorConfig[1].m_strName = L"Reference";
        rw.m_Qor_DetectorConfig[1].m_SignalUnits.m_strBaseUnit = L"mAU";
        rw.m_Qor_DetectorConfig[1].m_SignalUnits.m_strAxisName = L"Absorbance";
        rw.m_Qor_DetectorConfig[1].m_SignalUnits.m_bScalable = false;
        rw.m_Qor_DetectorConfig[1].m_SignalUnits.m_dCoefToBase = 1.0;
        // A stored configuration may carry a record without a name.
        rw.m_Qor_DetectorConfig[2].m_strName.Empty();
    });
    const struct {
        long channel;
        const wchar_t* name;
        const wchar_t* unit;
        const wchar_t* axis;
        bool scalable;
        double coef;
    } cases[] = {
        {0, L"Detector A", L"V", L"Voltage", true, 0.001},
        {1, L"Reference", L"mAU", L"Absorbance", false, 1.0},
        {2, L"Detector C", L"V", L"Voltage", true, 0.001},
    };
    for (const auto& c : cases) {
        CQor_Detector* detector = Detector(c.channel);
        ASSERT_NE(detector, nullptr) << c.channel;
        EXPECT_EQ(std::wstring(detector->GetName()), c.name);
        EXPECT_EQ(detector->GetSubDeviceRWConfig(), &m_pDevice->GetRWConfig()->m_Qor_DetectorConfig[c.channel]);
        CString unit, axis;
        bool scalable = !c.scalable;
        double coef = 0.0;
        ASSERT_TRUE(detector->GetBaseUnitY(unit, axis, scalable, coef)) << c.channel;
        EXPECT_EQ(std::wstring(unit), c.unit) << c.channel;
        EXPECT_EQ(std::wstring(axis), c.axis) << c.channel;
        EXPECT_EQ(scalable, c.scalable) << c.channel;
        EXPECT_EQ(coef, c.coef) << c.channel;
    }
    ASSERT_NE(Pda(), nullptr);
    EXPECT_EQ(std::wstring(Pda()->GetName()), L"PDA Detector");
    EXPECT_EQ(Pda()->GetSubDeviceRWConfig(), &m_pDevice->GetRWConfig()->m_Qor_PDADetectorConfig[0]);
}

// The station applies a changed configuration to a device that has its
// channels: the names follow, and the stream takes the PDA switch (without
// it an enabled PDA would get no spectra).
TEST_F(QorChannelTest, AnAppliedConfigurationRenamesAndSwitchesThePda) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig& rw) { rw.m_bEnablePDA = false; });
    EXPECT_EQ(Pda(), nullptr);
    EXPECT_FALSE(m_pDevice->GetQorRecord().m_bPdaEnabled.load());

    CQorRWConfig changed;
    changed.SetDefault();
    changed.m_nChannels = 3;
    changed.m_bEnablePDA = true;
    changed.m_Qor_DetectorConfig[0].m_strName = L"Sample";
    ASSERT_TRUE(m_pDevice->ApplyConfig(QOR_CLSID_DETECTOR, nullptr, &changed, false));
    ASSERT_NE(Pda(), nullptr);
    EXPECT_TRUE(m_pDevice->GetQorRecord().m_bPdaEnabled.load());
    EXPECT_EQ(std::wstring(Detector(0)->GetName()), L"Sample");
    EXPECT_EQ(std::wstring(Pda()->GetName()), L"PDA Detector");
}

TEST_F(QorChannelTest, TheRateIsTheSampleRateTheInstrumentIsSent) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig&) {});
    for (LONG hz : {20, 5, 1}) {
        Common().m_nSampleRate = hz;
        // The base rate is the pages' copy; the instrument streams at the
        // sample rate alone.
        Common().m_dRate = 10.0;
        double detectorRate = 0.0, pdaRate = 0.0;
        ASSERT_TRUE(Detector(1)->GetRate(detectorRate));
        ASSERT_TRUE(Pda()->GetRate(pdaRate));
        EXPECT_EQ(detectorRate, hz);
        EXPECT_EQ(pdaRate, hz);
    }
}

TEST_F(QorChannelTest, ARunIsMarkedInTheDataAndInTheState) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig&) {});
    CQor_Detector* detector = Detector(0);
    CDetectorState* state = detector->GetDetectorStateObject();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->IsDetectorFlag());
    ASSERT_TRUE(detector->Start(CONTROL_RUN_START));
    EXPECT_TRUE(state->IsDetectorFlag());
    const double sample = 12.5;
    ASSERT_TRUE(detector->AppendSamples(1, &sample, false, true));
    ASSERT_TRUE(detector->Start(CONTROL_RUN_END));
    EXPECT_FALSE(state->IsDetectorFlag());

    const std::vector<double> data = DrainQorChannel(*detector);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_TRUE(std::isnan(data[0]));
    EXPECT_EQ(data[1], sample);
    EXPECT_TRUE(std::isnan(data[2]));
}

// The instrument streams spectra before the run too: the PDA keeps only
// those after the run's start mark.
TEST_F(QorChannelTest, ThePdaKeepsTheSpectraOfTheRunAfterItsStartMark) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig&) {});
    CQor_PDADetector* pda = Pda();
    const double early[2] = {1.0, 2.0}, measured[2] = {3.0, 4.0}, next[2] = {5.0, 6.0};
    EXPECT_FALSE(pda->WriteData(2, early));
    ASSERT_TRUE(pda->Start(CONTROL_RUN_START));
    EXPECT_TRUE(pda->WriteData(2, measured));
    EXPECT_TRUE(pda->WriteData(2, next));
    ASSERT_TRUE(pda->Start(CONTROL_RUN_END));
    EXPECT_FALSE(pda->WriteData(2, early));

    // One complete spectrum per read (the next one starting completes it):
    // the start mark, then the run's first spectrum.
    std::vector<std::vector<double>> spectra;
    for (std::vector<double> s = DrainQorChannel(*pda); !s.empty(); s = DrainQorChannel(*pda)) spectra.push_back(s);
    ASSERT_EQ(spectra.size(), 2u);
    ASSERT_EQ(spectra[0].size(), 1u);
    EXPECT_TRUE(std::isnan(spectra[0][0]));
    EXPECT_EQ(spectra[1], std::vector<double>(std::begin(measured), std::end(measured)));
}

TEST_F(QorChannelTest, ThePdaAnswersItsScanRangeAndAxes) {
    AFX_MANAGE_STATE(&m_State);
    MakeDevice([](CQorRWConfig&) {});
    CQor_PDADetector* pda = Pda();
    Common().m_nWLStart = 215;
    Common().m_nWLEnd = 385;
    double from = 0, to = 0, step = 0;
    ASSERT_TRUE(pda->GetWavelengthRange(from, to, step));
    EXPECT_EQ(from, 215.0);
    EXPECT_EQ(to, 385.0);
    EXPECT_EQ(step, 1.0);
    {
        kvo::base::AssertCapture capture;
        long start = -1, end = -1;
        EXPECT_EQ(pda->GetSpectrumRange(&start, &end, nullptr), E_FAIL);
        EXPECT_EQ(start, -1);
        ASSERT_EQ(capture.reports().size(), 1u);
        EXPECT_EQ(capture.reports()[0].expression, L"start && end && step");
    }

    const struct {
        bool (CQor_PDADetector::*axis)(CString&, CString&, bool&, double&);
        const wchar_t* unit;
        const wchar_t* name;
        bool scalable;
        double coef;
    } axes[] = {
        {&CQor_PDADetector::GetBaseUnitY, L"nm", L"Wavelength", false, 1.0},
        // Spectra arrive in mAU.
        {&CQor_PDADetector::GetBaseUnitZ, L"AU", L"Absorbance", true, 0.001},
    };
    for (const auto& a : axes) {
        CString unit, name;
        bool scalable = !a.scalable;
        double coef = 0.0;
        ASSERT_TRUE((pda->*a.axis)(unit, name, scalable, coef));
        EXPECT_EQ(std::wstring(unit), a.unit);
        EXPECT_EQ(std::wstring(name), a.name);
        EXPECT_EQ(scalable, a.scalable);
        EXPECT_EQ(coef, a.coef);
    }
}

}  // namespace
