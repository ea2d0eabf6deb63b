// The Pemra module as the station loads it in the app tests: an application
// answering the given factory (the module's or a test's over it) and device 1
// made by it, registered and with its collector, as the station's AddDev
// leaves it. Work with the objects from the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "PemraClassIds.h"
#include "kvo/mfc/module_state.h"

template <class Factory>
class PemraRegisteredModule : public ::testing::Test {
protected:
    PemraRegisteredModule() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"PemraAppTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        CDevice* device = m_Factory.CreateDevice(1);
        if (RegisterDevice(device) != 0) {
            delete device;
            return;
        }
        device->EnsureSubDevices();
        m_pDevice = device;
    }
    ~PemraRegisteredModule() override {
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    // The device's collector, or null.
    CSubDevice* Collector() const { return m_pDevice ? m_pDevice->GetSubDevice(0, PEMRA_CLSID_FRC) : nullptr; }

    AFX_MODULE_STATE* m_pState;
    Factory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
};
