// A module as the station loads it in a module's app tests: an application
// answering the given factory (the module's or a test's over it) and device 1
// made by it, registered and with its subdevices, as the station's AddDev
// leaves it. Work with the objects from the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "kvo/mfc/module_state.h"

template <class Factory, const GUID* pKind>
class RegisteredModuleFixture : public ::testing::Test {
protected:
    explicit RegisteredModuleFixture(LPCTSTR appName) : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(appName);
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
    ~RegisteredModuleFixture() override {
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    // The device's first subdevice of the kind, or null.
    CSubDevice* KindSubDevice() const { return m_pDevice ? m_pDevice->GetSubDevice(0, *pKind) : nullptr; }

    AFX_MODULE_STATE* m_pState;
    Factory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
};
