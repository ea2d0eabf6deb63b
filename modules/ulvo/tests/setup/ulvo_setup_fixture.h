// The Ulvo setup dialog over the tests' Ulvo device (ulvo_detector_support.h):
// the dialog is made as the module's factory will make it and run modally;
// the tests drive it, and the nested search list, owner's-text editor and
// message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UlvoRWConfig.h"
#include "UlvoRWConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "ulvo_detector_support.h"
#include "ulvo_setup_ids.h"

namespace ulvo_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring UlvoSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool UlvoSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool UlvoSetupVisible(HWND dialog, int id) { return drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool UlvoSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }

inline std::wstring UlvoSetupString(UINT id) {
    CString text;
    text.LoadString(id);
    return text.GetString();
}

class UlvoSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
        // The device's LAN connection points at an address of this block
        // where nothing listens; the scripted instrument answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 4, 50, CUlvoRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    CUlvoRWConfig& RW() { return *m_Module.RW(); }
    ulvo_wire::UlvoPeer& Peer() { return m_Module.Peer(); }

    // The setup dialog run modally; `prepare` adjusts it before the run.
    INT_PTR RunSetup(const std::function<void(CUlvoRWConfigDlg&)>& prepare = {}) {
        CUlvoRWConfigDlg dialog(m_Module.Device(), nullptr);
        if (prepare) prepare(dialog);
        return dialog.DoModal();
    }

    // The instrument answers identification and its texts.
    void Answering(const char* name = "Ulvo UV-VIS") {
        Peer().replies[ULVO_CMD_IDENTIFICATION] = ulvo_wire::UlvoIdentPayload(name, "U200", "SN4711", 117, 2016, 1, 1);
        Peer().replies[ULVO_CMD_READ_ASPEC] = ulvo_wire::UlvoSpecPayload("UV-VIS 190-800 nm");
        Peer().replies[ULVO_CMD_READ_USPEC] = ulvo_wire::UlvoSpecPayload("Bench 4");
        Peer().replies[ULVO_CMD_WRITE_USPEC] = {};
    }

    ulvo_detector_test::UlvoDetectorModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::size_t m_nWindows = 0;
};

}  // namespace ulvo_setup_test
