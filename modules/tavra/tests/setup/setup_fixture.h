// The setup area's dialogs over a Tavra device of the test module: the
// factory makes them as the station's configuration calls do, and the
// tests drive them through modal runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SDKDialogs.h"
#include "TavraFactory.h"
#include "TavraRWConfig.h"
#include "TavraRWConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "setup_ids.h"
#include "tavra_test_module.h"

namespace setup_test {

namespace drive = kvo::user::drive;

// "a.b.c.d" as the configuration holds it.
inline DWORD Address(BYTE a, BYTE b, BYTE c, BYTE d) {
    return static_cast<DWORD>(a) << 24 | static_cast<DWORD>(b) << 16 | static_cast<DWORD>(c) << 8 | d;
}

inline std::wstring Item(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool Enabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool Visible(HWND dialog, int id) { return drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool Click(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }

// A dialog step: clicks `button`, reads `label` into `text`, then closes the
// dialog with `close` (0: leaves it open).
inline std::function<void(HWND)> ClickAndRead(int button, int label, std::wstring& text, int close = IDCANCEL) {
    return [button, label, close, &text](HWND dialog) {
        Click(dialog, button);
        text = Item(dialog, label);
        if (close) Click(dialog, close);
    };
}

// Texts of the module's string table.
inline std::wstring ModuleText(UINT id) {
    CString text;
    text.LoadString(id);
    return text.GetString();
}

class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nBaseline = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nBaseline) << "windows left behind";
    }

    // Device 1; the LAN address points at a loopback address where no
    // instrument listens, so the identification that OK runs ends at once.
    CTavraDevice* AddDevice(const std::function<void(CTavraRWConfig&)>& configure = {}, long devNo = 1) {
        m_pDevice = m_Module.addDevice(devNo, [&](CTavraRWConfig& config) {
            config.m_TCPPipeConfig.SetAddress(127, 0, 0, 37, CTavraRWConfig::kTcpPort);
            if (configure) configure(config);
        });
        return m_pDevice;
    }
    CTavraRWConfig& Config() { return *m_pDevice->GetRWConfig(); }

    // The setup dialog as the factory makes it, run modally; the script
    // drives it (its first step is the dialog's).
    INT_PTR RunSetup() {
        std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(m_pDevice, nullptr));
        return dialog ? dialog->DoModal() : -2;
    }

    tavra_test::TavraTestModule m_Module;
    CTavraFactory m_Factory;
    CTavraDevice* m_pDevice = nullptr;
    std::size_t m_nBaseline = 0;
};

}  // namespace setup_test
