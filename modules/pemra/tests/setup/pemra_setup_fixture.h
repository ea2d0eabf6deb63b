// The Pemra setup dialog over the wire tests' Pemra device: the device's
// pipe always reaches the test's scripted collector (whatever the edited
// connection says), so the dialog's exchanges are answered on the test's
// thread. The dialog is made as the module's factory makes it and run
// modally; the tests drive it, and the nested search list, owner's-text
// editor and message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KeyNode.h"
#include "PemraRWConfig.h"
#include "PemraRWConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "pemra_setup_ids.h"
#include "pemra_wire_peer.h"

namespace pemra_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring PemraSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool PemraSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool PemraSetupVisible(HWND dialog, int id) { return drive::isVisible(::GetDlgItem(dialog, id)); }
inline bool PemraSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }

class PemraSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
        RW().SetDefault();
        // Nothing listens here; the scripted collector answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 5, 170, CPemraRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }
    void TearDown() override {
        m_Module.SetDemo(false);
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    CPemraRWConfig& RW() { return *dynamic_cast<CPemraRWConfig*>(m_Module.Device()->GetRWConfig()); }
    pemra_wire::PemraPeer& Peer() { return m_Module.Peer(); }

    // The setup dialog run modally; `prepare` adjusts it before the run.
    INT_PTR RunSetup(const std::function<void(CPemraRWConfigDlg&)>& prepare = {}) {
        CPemraRWConfigDlg dialog(m_Module.Device(), nullptr);
        if (prepare) prepare(dialog);
        return dialog.DoModal();
    }

    // The collector answers identification and its texts.
    void Answering(const char* name = "Pemra96") {
        Peer().replies[PEMRA_CMD_IDENTIFICATION] = pemra_wire::PemraIdentPayload(name, "QX8", "SN-4711", 115, 2018, 1, 1);
        Peer().replies[PEMRA_CMD_READ_ASPEC] = pemra_wire::PemraSpecPayload("FC 2x48");
        Peer().replies[PEMRA_CMD_READ_USPEC] = pemra_wire::PemraSpecPayload("Bench 4");
        Peer().replies[PEMRA_CMD_WRITE_USPEC] = {};
    }

    pemra_wire::PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::size_t m_nWindows = 0;
};

}  // namespace pemra_setup_test
