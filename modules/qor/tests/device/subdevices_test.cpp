// The Qor channels: their method checks reach the instrument's limits
// through the device's configurations, the PDA tells its scan range, and
// closing the instrument window stops the lamp only when the user asked.
#include <gtest/gtest.h>

#include <string>

#include "CtrlApp.h"
#include "QorCommonDetectorMethod.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTexts.h"
#include "Qor_Detector.h"
#include "Qor_PDADetector.h"
#include "qor_channel_doubles.h"
#include "qor_link_module.h"

namespace {

using TestPool = qor_test::CommonOnlyPool;

// Puts real Detector and PDA channels into a device with known limits and calls them directly,
// without the application's factory. The channels find the configurations through their m_pDevice
// pointer, and the method comes from a pool that each test fills. Results are read from return
// values, message texts and the device's record.
class ChannelDevice : public CQorDevice {
public:
    ChannelDevice() {
        auto* rw = new CQorRWConfig;
        auto* ro = new CQorROConfig;
        rw->SetDefault();
        ro->SetDefault();
        ro->m_nWLMin = 190;
        ro->m_nWLMax = 800;
        SetRWConfig(rw);
        SetROConfig(ro);
        m_SubDeviceSet.Add(m_pDetector = new CQor_Detector);
        m_SubDeviceSet.Add(m_pPda = new CQor_PDADetector);
        // Set by hand because the channels are added straight to the set; the checks need it to
        // reach the limits.
        m_pDetector->m_pDevice = m_pPda->m_pDevice = this;
    }
    CQorRWConfig& RW() { return *GetRWConfig(); }

    CQor_Detector* m_pDetector;
    CQor_PDADetector* m_pPda;
};

TEST(QorChannels, MethodChecksUseTheInstrumentsLimits) {
    qor_test::LinkModule module;
    AFX_MANAGE_STATE(module.State());
    ChannelDevice device;
    device.Init(3);
    TestPool pool;
    MethodCheckData data{};
    CString errors, methodErrors;
    // The untouched pool passes, so each failure below comes from the value changed just before
    // it.
    EXPECT_EQ(device.m_pDetector->CheckMethod(0, &pool, data, errors, methodErrors), 1);
    pool.m_Common.m_nBandWidth = 30;
    EXPECT_EQ(device.m_pDetector->CheckMethod(0, &pool, data, errors, methodErrors), 0);
    EXPECT_EQ(std::wstring(methodErrors), L"Bandwidth is 30 nm but should be between 3 and 22 nm.");
    // Emptied so that the next comparison sees the PDA's message alone. The bandwidth is still 30
    // here, yet the PDA's text names only the wavelengths.
    methodErrors.Empty();
    pool.m_Common.m_nWLStart = 500;
    pool.m_Common.m_nWLEnd = 300;
    EXPECT_EQ(device.m_pPda->CheckMethod(0, &pool, data, errors, methodErrors), 0);
    EXPECT_EQ(std::wstring(methodErrors), L"Start WL 500 nm should be less than or equal to stop WL 300.");
}

TEST(QorChannels, ThePdaTellsItsScanRange) {
    ChannelDevice device;
    TestPool pool;
    pool.m_Common.m_nWLStart = 210;
    pool.m_Common.m_nWLEnd = 390;
    device.m_pPda->m_pMethod = &pool;
    double from = 0, to = 0, step = 0;
    ASSERT_TRUE(device.m_pPda->GetWavelengthRange(from, to, step));
    EXPECT_EQ(from, 210.0);
    EXPECT_EQ(to, 390.0);
    EXPECT_EQ(step, 1.0);
    // The pool is declared after the device and so destroyed first; the channel must not keep
    // pointing to it.
    device.m_pPda->m_pMethod = nullptr;
}

TEST(QorChannels, ClosingStopsTheLampOnlyWhenAsked) {
    qor_test::LinkModule module;
    AFX_MANAGE_STATE(module.State());
    SetDemoMode(1);
    for (bool stop : {false, true}) {
        // A new device for each pass, so the state left by one cannot decide the other.
        ChannelDevice device;
        device.RW().m_bStopLamps = stop;
        device.GetQorRecord().m_nState = QOR_STATE_MEASURING;
        device.m_pDetector->OnInstrumentClose();
        EXPECT_EQ(device.GetQorRecord().m_nState.load(), stop ? QOR_STATE_IDLE : QOR_STATE_MEASURING) << stop;
    }
    // Demo mode outlives this test's objects, so it is switched back for the tests that follow.
    SetDemoMode(0);
}

}  // namespace
