// The Ubra configuration dialogs over a device of the module's own factory
// (its default configurations, the runtime's serial pipe), with an
// application of the test's own. The tests run the dialogs modally and drive
// them through a script; no serial port exists unless a test makes one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "CtrlApp.h"
#include "Pipe.h"
#include "UbraDevice.h"
#include "UbraFactory.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "UbraRWConfigDlg.h"
#include "kvo/base/help.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "ubra_setup_ids.h"

namespace ubra_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring UbraSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool UbraSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool UbraSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
inline bool UbraSetupChecked(HWND dialog, int id) {
    return drive::checkState(::GetDlgItem(dialog, id)) == static_cast<UINT>(BST_CHECKED);
}

// Whether the device's line is open now.
inline bool UbraLineOpen(CDevice& device) {
    CPipeProxy* proxy = device.GetPipeProxy(0);
    IPipe* pipe = proxy ? proxy->GetPipe() : nullptr;
    return pipe && pipe->IsOpen();
}

// The context help asked for over control `id` of `dialog`: the help id
// and its text, or (0, "") when none was asked for.
inline std::pair<DWORD_PTR, std::wstring> UbraHelpOver(HWND dialog, int id) {
    kvo::base::HelpCapture help;
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = ::GetDlgItem(dialog, id);
    ::SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    const auto requests = help.requests();
    if (requests.size() != 1 || requests[0].command != kvo::base::kHelpContextPopup) return {0, L""};
    return {requests[0].context, requests[0].text};
}

class UbraSetupTest : public ::testing::Test {
protected:
    UbraSetupTest() : m_pState(AfxGetStaticModuleState()), m_Scope(m_pState) {
        m_pApp = new CCtrlApp(L"UbraSetupTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<CUbraDevice*>(m_Factory.CreateDevice(1)));
    }
    ~UbraSetupTest() override {
        SetDemoMode(0);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    void SetUp() override { m_nWindows = kvo::user::windowCount(); }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    CUbraDevice* Device() { return m_pDevice.get(); }
    CUbraRWConfig& RW() { return *m_pDevice->GetRWConfig(); }
    CUbraROConfig& RO() { return *m_pDevice->GetROConfig(); }

    // The setup dialog run modally; the script drives it.
    INT_PTR RunSetup() {
        CUbraRWConfigDlg dialog(m_pDevice.get(), nullptr);
        return dialog.DoModal();
    }

    // The status line after a click on Test; the dialog is then closed with
    // `close`.
    std::wstring StatusAfterTest(int close = IDCANCEL) {
        std::wstring status;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            UbraSetupClick(dialog, IDC_UBRA_RW_TEST);
            status = UbraSetupItem(dialog, IDC_UBRA_RW_TEST_RESULT);
            UbraSetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(), close);
        EXPECT_TRUE(script.finished());
        return status;
    }

    AFX_MODULE_STATE* m_pState;
    AFX_MAINTAIN_STATE2 m_Scope;
    CUbraFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CUbraDevice> m_pDevice;
    std::size_t m_nWindows = 0;
};

}  // namespace ubra_setup_test
