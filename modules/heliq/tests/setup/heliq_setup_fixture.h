// The Heliq setup dialog over the tests' Heliq device with its scripted
// thermostat (heliq_wire_peer.h): the dialog is made as the module's factory
// makes it and run modally; the tests drive it, and the nested search list,
// owner's-text editor and message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HeliqRWConfig.h"
#include "HeliqRWConfigDlg.h"
#include "heliq_setup_ids.h"
#include "heliq_wire_peer.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace heliq_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring HeliqSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool HeliqSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool HeliqSetupVisible(HWND dialog, int id) { return drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool HeliqSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }

class HeliqSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
        // The LAN connection points at an address of this block where
        // nothing listens; the scripted thermostat answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 8, 250, CHeliqRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    CHeliqRWConfig& RW() { return *m_Module.RW(); }
    sync_frame_ref::ScriptedPeer& Script() { return m_Module.Script(); }

    // The setup dialog as the factory makes it, run modally; `prepare`
    // adjusts it before the run.
    INT_PTR RunSetup(const std::function<void(CHeliqRWConfigDlg&)>& prepare = {}) {
        CHeliqRWConfigDlg dialog(m_Module.Device(), nullptr);
        if (prepare) prepare(dialog);
        return dialog.DoModal();
    }

    // The thermostat answers identification and its texts.
    void Answering(const char* name = "HELIQ 300") {
        Script().replies[HELIQ_CMD_IDENTIFICATION] = heliq_wire::HeliqIdentPayload(name, "QX7", "HQ4711", 315);
        Script().replies[HELIQ_CMD_READ_ASPEC] = sync_frame_ref::SpecPayload("dual zone");
        Script().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("Bench 4");
        Script().replies[HELIQ_CMD_WRITE_USPEC] = {};
    }

    heliq_wire::HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::size_t m_nWindows = 0;
};

}  // namespace heliq_setup_test
