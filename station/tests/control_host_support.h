// The control-hosting tests' fixture: the composite-control fixture module
// loaded as the station loads modules, one control made from it, and a
// host for it on the test's thread.
#pragma once

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "KvoTestControl_h.h"
#include "kvo/station/control_host.h"
#include "kvo/station/module.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "resource.h"
#include "station_test_support.h"

namespace kvo::station::testing {

inline const COLORREF kStationBack = RGB(200, 210, 220);
inline const RECT kControlPosition{8, 12, 408, 262};

class ControlHostTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        m_windows = kvo::user::windowCount();
        m_module = Module::load(KVO_TEST_CONTROL);
        ASSERT_EQ(m_module->createInstance(CLSID_TestControl, IID_IUnknown, &m_control), S_OK);
        m_host = std::make_unique<ControlHost>(kStationBack, kControlPosition);
    }
    void TearDown() override {
        m_host.reset();
        if (m_probe) m_probe->Release();
        if (m_control) m_control->Release();
        kvo::user::drive::pump();
        EXPECT_EQ(kvo::user::windowCount(), m_windows) << "windows left behind";
        EXPECT_TRUE(m_module->unloadWhenIdle(std::chrono::seconds(2))) << "the control kept its module loaded";
        RegistryTest::TearDown();
    }
    // The fixture's own interface, to read what the control saw.
    ITestControl* probe() {
        if (!m_probe) m_control->QueryInterface(IID_ITestControl, reinterpret_cast<void**>(&m_probe));
        return m_probe;
    }
    LONG read(HRESULT (ITestControl::*getter)(LONG*)) {
        LONG v = -2;
        EXPECT_EQ((probe()->*getter)(&v), S_OK);
        return v;
    }

    std::unique_ptr<Module> m_module;
    std::unique_ptr<ControlHost> m_host;
    IUnknown* m_control = nullptr;
    ITestControl* m_probe = nullptr;
    std::size_t m_windows = 0;
};

}  // namespace kvo::station::testing
