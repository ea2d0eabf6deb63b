// The Qor setup dialog over a Qor device of the test's own module: the
// application with a factory that makes the device, its configurations and
// the pipes (the TCP pipe or the handshake serial pipe, with the Qor line
// layer); the tests drive the dialog through modal runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CtrlApp.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorRWConfigDlg.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "qor_link_module.h"
#include "qor_setup_ids.h"

namespace qor_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring SetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool SetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool SetupVisible(HWND dialog, int id) { return drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool SetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
inline UINT SetupCheck(HWND dialog, int id) { return drive::checkState(::GetDlgItem(dialog, id)); }

// The link tests' factory with the Qor device and configurations.
class SetupFactory : public qor_test::LinkFactory {
public:
    CDevice* CreateDevice(long devNo) override {
        auto* device = new CQorDevice;
        device->Init(devNo);
        return device;
    }
    CRWConfig* CreateRWConfig(CKeyNode*) override {
        auto* config = new CQorRWConfig;
        config->SetDefault();
        return config;
    }
    CROConfig* CreateROConfig(CKeyNode*) override {
        auto* config = new CQorROConfig;
        config->SetDefault();
        return config;
    }
};

class QorSetupDialogTest : public ::testing::Test {
protected:
    QorSetupDialogTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorSetupTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~QorSetupDialogTest() override {
        AFX_MANAGE_STATE(&m_State);
        if (m_pDevice) m_pDevice->StopCommunication();
        delete m_pDevice;
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    void SetUp() override {
        m_nBaseline = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nBaseline) << "windows left behind";
    }

    // The device with the configurations' defaults, LAN at `host`:`port` (a
    // loopback address where nothing listens unless the test starts the
    // simulator there), changed by `configure`.
    CQorDevice* AddDevice(BYTE host, long port, const std::function<void(CQorRWConfig&)>& configure = {}) {
        m_pDevice = static_cast<CQorDevice*>(m_Factory.CreateDevice(1));
        auto* rw = static_cast<CQorRWConfig*>(m_Factory.CreateRWConfig(nullptr));
        rw->m_nInterface = CQorRWConfig::INTERFACE_LAN;
        rw->m_TCPPipeConfig.SetAddress(127, 0, 0, host, port);
        if (configure) configure(*rw);
        m_pDevice->SetRWConfig(rw);
        m_pDevice->SetROConfig(m_Factory.CreateROConfig(nullptr));
        return m_pDevice;
    }
    CQorRWConfig& Config() { return *m_pDevice->GetRWConfig(); }

    // The dialog run modally; the script drives it.
    INT_PTR RunSetup() {
        CQorRWConfigDlg dialog(m_pDevice, nullptr);
        return dialog.DoModal();
    }

    AFX_MODULE_STATE m_State{TRUE};
    SetupFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CQorDevice* m_pDevice = nullptr;
    std::size_t m_nBaseline = 0;
};

}  // namespace qor_setup_test
