// The Heliq device as the module's own factory builds it: one thermostat per
// user record with its state, protocol and name, the 100 ms period, and the
// records of the two configurations that must pair up.
#include <gtest/gtest.h>

#include <memory>

#include "CtrlApp.h"
#include "HeliqDevice.h"
#include "HeliqFactory.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/Heliq_Thermostat.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"
#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

class HeliqDeviceBuildTest : public ::testing::Test {
protected:
    HeliqDeviceBuildTest() : m_Scope(AfxGetStaticModuleState()) {
        m_pApp = new CCtrlApp(L"HeliqDeviceBuildTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<CHeliqDevice*>(m_Factory.CreateDevice(1)));
    }
    ~HeliqDeviceBuildTest() override {
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    AFX_MAINTAIN_STATE2 m_Scope;
    CHeliqFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CHeliqDevice> m_pDevice;
};

TEST_F(HeliqDeviceBuildTest, FactoryBuildsOneNamedThermostat) {
    ASSERT_NE(m_pDevice->GetRWConfig(), nullptr);
    ASSERT_NE(m_pDevice->GetROConfig(), nullptr);
    EXPECT_EQ(m_pDevice->m_nCycle, CHeliqDevice::kCycleMs);
    kvo::base::AssertCapture capture;
    m_pDevice->EnsureSubDevices();
    ASSERT_EQ(m_pDevice->GetSubDeviceCount(), 1);
    auto* thermostat = dynamic_cast<CHeliq_Thermostat*>(m_pDevice->GetSubDeviceAt(0));
    ASSERT_NE(thermostat, nullptr);
    EXPECT_TRUE(thermostat->IsMasterSubDevice());
    EXPECT_EQ(thermostat->GetName(), L"Heliq");
    EXPECT_NE(thermostat->GetHeliqState(), nullptr);
    EXPECT_NE(dynamic_cast<CHeliq_ThermostatProtocol*>(thermostat->GetProtocol()), nullptr);
    // The thermostat keeps no data buffer; the runtime asked for one.
    for (const auto& report : capture.reports()) EXPECT_EQ(report.expression, L"0");
}

TEST_F(HeliqDeviceBuildTest, UnpairedRecordsAreReportedAndTheUserRecordsCount) {
    m_pDevice->GetROConfig()->m_Heliq_ThermostatConfig.clear();
    kvo::base::AssertCapture capture;
    m_pDevice->EnsureSubDevices();
    EXPECT_EQ(m_pDevice->GetSubDeviceCount(), 1);
    bool reported = false;
    for (const auto& report : capture.reports())
        reported = reported || report.expression.find(L"m_Heliq_ThermostatConfig.size()") != std::wstring::npos;
    EXPECT_TRUE(reported);
}

}  // namespace
