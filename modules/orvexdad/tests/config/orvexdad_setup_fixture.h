// The OrvexDAD setup dialog over a device of the test's own module: an
// application whose factory makes a plain indivisible device with the
// OrvexDAD user configuration, the handshake serial pipe and the ASCII line
// layer; the tests drive the dialog through modal runs and hand it their own
// identification.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AsciiLinePipeProtocol.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Device.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDADRWConfigDlg.h"
#include "SerialPipeCTS_DSR.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "orvexdad_config_ids.h"

namespace orvexdad_setup_test {

namespace drive = kvo::user::drive;

// These helpers look the control up by its id on every call, so a test keeps no control handles of
// its own.
inline std::wstring SetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool SetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool SetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
inline UINT SetupCheck(HWND dialog, int id) { return drive::checkState(::GetDlgItem(dialog, id)); }

// Supplies just what the setup dialog's tests need: device, serial pipe, line protocol, user
// configuration and name. The other creators return null.
class SetupFactory : public IControlModuleFactory {
public:
    CDevice* CreateDevice(long devNo) override {
        auto* device = new CIndivisibleDevice;
        // The device is initialised with its number before it is handed out. The caller owns it;
        // in these tests the fixture deletes it.
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) override {
        auto* pipe = new CSerialPipeCTS_DSR;
        // Without a configuration the pipe keeps the settings it was constructed with.
        if (pipeConfig) pipe->SetConfig(pipeConfig);
        return pipe;
    }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return new CAsciiLinePipeProtocol; }
    CROConfig* CreateROConfig(CKeyNode*) override { return nullptr; }
    // The node is ignored, so the result holds the defaults.
    CRWConfig* CreateRWConfig(CKeyNode*) override { return new COrvexDADRWConfig; }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    // Null, because RunSetup builds the dialog itself in order to pass in the identification.
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"OrvexDADSetupTest"); }
};

class OrvexDADSetupTest : public ::testing::Test {
protected:
    OrvexDADSetupTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"OrvexDADSetupTest");
        // Set before InitInstance, so the application has its factory from the start.
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~OrvexDADSetupTest() override {
        AFX_MANAGE_STATE(&m_State);
        // Demo mode outlasts the fixture object, so it is switched off here to keep it from
        // reaching the next test.
        SetDemoMode(0);
        // Null when a test added no device. Communication stops before the device is deleted, and
        // the device goes before the application that it runs under.
        if (m_pDevice) m_pDevice->StopCommunication();
        delete m_pDevice;
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    // Counted after the constructor has started the application, so windows made by that start do
    // not count as left behind.
    void SetUp() override { m_nBaseline = kvo::user::windowCount(); }
    void TearDown() override {
        // Pending messages are handled and temporary window objects dropped before counting. The
        // device and the application still exist, as TearDown runs before the destructor.
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nBaseline) << "windows left behind";
    }

    // The device with the configuration's defaults changed by `configure`.
    CDevice* AddDevice(const std::function<void(COrvexDADRWConfig&)>& configure = {}) {
        // Call this once per test: the destructor deletes only the device held last.
        m_pDevice = m_Factory.CreateDevice(1);
        auto* rw = new COrvexDADRWConfig;
        // An empty function is skipped, since calling it would throw. The changes are made before
        // the device receives the configuration.
        if (configure) configure(*rw);
        m_pDevice->SetRWConfig(rw);
        return m_pDevice;
    }
    // The cast is unchecked and relies on AddDevice having run, which gives the device a
    // configuration of exactly this type.
    COrvexDADRWConfig& Config() { return *static_cast<COrvexDADRWConfig*>(m_pDevice->GetRWConfig()); }

    // The dialog run modally with `identify` as its identification; the
    // script drives it.
    INT_PTR RunSetup(OrvexDADIdentify identify = {}) {
        // Every run makes a new dialog over the same device, so what OK stored in one run is where
        // the next one starts.
        COrvexDADRWConfigDlg dialog(m_pDevice, nullptr, std::move(identify));
        return dialog.DoModal();
    }

    // The status line after a click on Test; the dialog is then cancelled.
    std::wstring StatusAfterTest(OrvexDADIdentify identify) {
        std::wstring status;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, IDC_ORVEXDAD_RW_TEST);
            // Read before Cancel, because the control goes away with the dialog.
            status = SetupItem(dialog, IDC_ORVEXDAD_RW_STATUS);
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(std::move(identify)), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return status;
    }

    // Declared first, so it is ready before the constructor body makes it current and is destroyed
    // after the other members.
    AFX_MODULE_STATE m_State{TRUE};
    SetupFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
    std::size_t m_nBaseline = 0;
};

}  // namespace orvexdad_setup_test
