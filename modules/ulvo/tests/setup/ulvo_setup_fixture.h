// The Ulvo setup dialog over the tests' Ulvo device (ulvo_detector_support.h):
// the dialog is made as the module's factory will make it and run modally;
// the tests drive it, and the nested search list, owner's-text editor and
// message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "UlvoRWConfig.h"
#include "UlvoRWConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "setup_dialog_fixture.h"
#include "ulvo_detector_support.h"
#include "ulvo_setup_ids.h"

namespace ulvo_setup_test {

namespace drive = kvo::user::drive;

using kvo::test::SetupClick;
using kvo::test::SetupEnabled;
using kvo::test::SetupItem;
using kvo::test::SetupVisible;

// The dialog's connection controls.
constexpr SetupConnectionIds kUlvoConnection{IDC_ULVO_RW_INTERFACE, IDC_ULVO_RW_COM_LABEL,  IDC_ULVO_RW_COM_PORT,
                                             IDC_ULVO_RW_IP_LABEL,  IDC_ULVO_RW_IP_ADDRESS, IDC_ULVO_RW_PORT_LABEL,
                                             IDC_ULVO_RW_PORT,      IDC_ULVO_RW_AUTODETECT};
// The controls that act on the instrument.
constexpr kvo::test::SetupActionControls kUlvoActions{IDC_ULVO_RW_TEST, IDC_ULVO_RW_TEST_RESULT, IDC_ULVO_RW_AUTODETECT,
                                                      IDC_ULVO_RW_USER_SPEC, IDC_ULVO_USER_SPEC_EDIT};

inline std::wstring UlvoSetupString(UINT id) {
    CString text;
    text.LoadString(id);
    return text.GetString();
}

class UlvoSetupDialogTest
    : public kvo::test::SetupDialogFixture<ulvo_detector_test::UlvoDetectorModule, CUlvoRWConfigDlg> {
protected:
    void SetUp() override {
        SetupDialogFixture::SetUp();
        // The device's LAN connection points at an address of this block
        // where nothing listens; the scripted instrument answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 4, 50, CUlvoRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }

    CUlvoRWConfig& RW() { return *m_Module.RW(); }
    ulvo_wire::UlvoPeer& Peer() { return m_Module.Peer(); }

    // The instrument answers identification and its texts.
    void Answering(const char* name = "Ulvo UV-VIS") {
        Peer().replies[ULVO_CMD_IDENTIFICATION] = ulvo_wire::UlvoIdentPayload(name, "U200", "SN4711", 117, 2016, 1, 1);
        Peer().replies[ULVO_CMD_READ_ASPEC] = ulvo_wire::UlvoSpecPayload("UV-VIS 190-800 nm");
        Peer().replies[ULVO_CMD_READ_USPEC] = ulvo_wire::UlvoSpecPayload("Bench 4");
        Peer().replies[ULVO_CMD_WRITE_USPEC] = {};
    }
};

}  // namespace ulvo_setup_test
