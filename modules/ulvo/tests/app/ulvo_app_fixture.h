// The Ulvo module as the station loads it in the app tests: an application
// answering the given factory (the module's or a test's over it) and device 1
// made by it, registered and with its channels, as the station's AddDev
// leaves it. Work with the objects from the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "UlvoClassIds.h"
#include "kvo/mfc/module_state.h"

template <class Factory>
class UlvoRegisteredModule : public ::testing::Test {
protected:
    UlvoRegisteredModule() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"UlvoAppTest");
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
    ~UlvoRegisteredModule() override {
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    // The channel's detector, or null.
    CSubDevice* Detector() const { return m_pDevice ? m_pDevice->GetSubDevice(0, ULVO_CLSID_DETECTOR) : nullptr; }

    AFX_MODULE_STATE* m_pState;
    Factory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
};
