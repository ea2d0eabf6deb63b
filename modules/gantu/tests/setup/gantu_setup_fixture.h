// The Gantu "Pump Setup" dialog over the tests' Gantu device with its
// scripted pump (gantu_device_module.h): the dialog is made as the module's
// factory makes it and run modally; the tests drive it, and the nested
// search list, owner's-text editor and message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GantuRWConfig.h"
#include "GantuRWConfigDlg.h"
#include "gantu_device_module.h"
#include "gantu_setup_ids.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace gantu_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring GantuSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool GantuSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool GantuSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
inline UINT GantuSetupChecked(HWND dialog, int id) { return drive::checkState(::GetDlgItem(dialog, id)); }

class GantuSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
        m_Module.Build(4);
        // The LAN connection points at an address of this block where
        // nothing listens; the scripted pump answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 6, 179, CGantuRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    CGantuRWConfig& RW() { return *m_Module.RW(); }
    gantu_device_test::GantuScriptedPeer& Peer() { return m_Module.Peer(); }

    // The setup dialog run modally; `prepare` adjusts it before the run.
    INT_PTR RunSetup(const std::function<void(CGantuRWConfigDlg&)>& prepare = {}) {
        CGantuRWConfigDlg dialog(m_Module.Device(), nullptr);
        if (prepare) prepare(dialog);
        return dialog.DoModal();
    }

    // The pump answers identification, its texts and its gradient
    // configuration (three channels, two cycles).
    void Answering(const char* name = "GANTU P-2") {
        Peer().replies[0x000] = gantu_device_test::GantuDeviceIdent(name, "PX01", "SN77", 564);
        Peer().replies[0x004] = sync_frame_ref::SpecPayload("quaternary");
        Peer().replies[0x006] = sync_frame_ref::SpecPayload("bench 2");
        Peer().replies[0x007] = {};
        Peer().replies[0x162] = {1, 0x07, 2};
    }

    gantu_device_test::GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::size_t m_nWindows = 0;
};

}  // namespace gantu_setup_test
