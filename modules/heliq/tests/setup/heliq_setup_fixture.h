// The Heliq setup dialog over the tests' Heliq device with its scripted
// thermostat (heliq_wire_peer.h): the dialog is made as the module's factory
// makes it and run modally; the tests drive it, and the nested search list,
// owner's-text editor and message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HeliqRWConfig.h"
#include "HeliqRWConfigDlg.h"
#include "heliq_setup_ids.h"
#include "heliq_wire_peer.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "setup_dialog_fixture.h"

namespace heliq_setup_test {

namespace drive = kvo::user::drive;

using kvo::test::SetupClick;
using kvo::test::SetupEnabled;
using kvo::test::SetupItem;
using kvo::test::SetupVisible;

// The dialog's connection controls.
constexpr SetupConnectionIds kHeliqConnection{IDC_HELIQ_RW_INTERFACE, IDC_HELIQ_RW_COM_LABEL,  IDC_HELIQ_RW_COM_PORT,
                                              IDC_HELIQ_RW_IP_LABEL,  IDC_HELIQ_RW_IP_ADDRESS, IDC_HELIQ_RW_PORT_LABEL,
                                              IDC_HELIQ_RW_PORT,      IDC_HELIQ_RW_AUTODETECT};
// The controls that act on the instrument.
constexpr kvo::test::SetupActionControls kHeliqActions{IDC_HELIQ_RW_TEST, IDC_HELIQ_RW_TEST_RESULT,
                                                       IDC_HELIQ_RW_AUTODETECT, IDC_HELIQ_RW_USER_SPEC,
                                                       IDC_HELIQ_USER_SPEC_EDIT};

class HeliqSetupDialogTest : public kvo::test::SetupDialogFixture<heliq_wire::HeliqWireModule, CHeliqRWConfigDlg> {
protected:
    void SetUp() override {
        SetupDialogFixture::SetUp();
        // The LAN connection points at an address of this block where
        // nothing listens; the scripted thermostat answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 8, 250, CHeliqRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }

    CHeliqRWConfig& RW() { return *m_Module.RW(); }
    sync_frame_ref::ScriptedPeer& Script() { return m_Module.Script(); }

    // The thermostat answers identification and its texts.
    void Answering(const char* name = "HELIQ 300") {
        Script().replies[HELIQ_CMD_IDENTIFICATION] = heliq_wire::HeliqIdentPayload(name, "QX7", "HQ4711", 315);
        Script().replies[HELIQ_CMD_READ_ASPEC] = sync_frame_ref::SpecPayload("dual zone");
        Script().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("Bench 4");
        Script().replies[HELIQ_CMD_WRITE_USPEC] = {};
    }
};

}  // namespace heliq_setup_test
