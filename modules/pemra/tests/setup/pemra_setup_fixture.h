// The Pemra setup dialog over the wire tests' Pemra device: the device's
// pipe always reaches the test's scripted collector (whatever the edited
// connection says), so the dialog's exchanges are answered on the test's
// thread. The dialog is made as the module's factory makes it and run
// modally; the tests drive it, and the nested search list, owner's-text
// editor and message boxes, through a script.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KeyNode.h"
#include "PemraRWConfig.h"
#include "PemraRWConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "pemra_setup_ids.h"
#include "pemra_wire_peer.h"
#include "setup_dialog_fixture.h"

namespace pemra_setup_test {

namespace drive = kvo::user::drive;

using kvo::test::SetupClick;
using kvo::test::SetupEnabled;
using kvo::test::SetupItem;
using kvo::test::SetupVisible;

// The dialog's connection controls.
constexpr SetupConnectionIds kPemraConnection{IDC_PEMRA_RW_INTERFACE, IDC_PEMRA_RW_COM_LABEL,  IDC_PEMRA_RW_COM_PORT,
                                              IDC_PEMRA_RW_IP_LABEL,  IDC_PEMRA_RW_IP_ADDRESS, IDC_PEMRA_RW_PORT_LABEL,
                                              IDC_PEMRA_RW_PORT,      IDC_PEMRA_RW_AUTODETECT};
// The controls that act on the instrument.
constexpr kvo::test::SetupActionControls kPemraActions{IDC_PEMRA_RW_TEST, IDC_PEMRA_RW_TEST_RESULT,
                                                       IDC_PEMRA_RW_AUTODETECT, IDC_PEMRA_RW_USER_SPEC,
                                                       IDC_PEMRA_USER_SPEC_EDIT};

class PemraSetupDialogTest : public kvo::test::SetupDialogFixture<pemra_wire::PemraWireModule, CPemraRWConfigDlg> {
protected:
    void SetUp() override {
        SetupDialogFixture::SetUp();
        RW().SetDefault();
        // Nothing listens here; the scripted collector answers the pipe.
        RW().m_TCPPipeConfig.SetAddress(127, 0, 5, 170, CPemraRWConfig::kTcpPort);
        m_Module.Device()->ClosePipe();
    }
    void TearDown() override {
        m_Module.SetDemo(false);
        SetupDialogFixture::TearDown();
    }

    CPemraRWConfig& RW() { return *dynamic_cast<CPemraRWConfig*>(m_Module.Device()->GetRWConfig()); }
    pemra_wire::PemraPeer& Peer() { return m_Module.Peer(); }

    // The collector answers identification and its texts.
    void Answering(const char* name = "Pemra96") {
        Peer().replies[PEMRA_CMD_IDENTIFICATION] =
            pemra_wire::PemraIdentPayload(name, "QX8", "SN-4711", 115, 2018, 1, 1);
        Peer().replies[PEMRA_CMD_READ_ASPEC] = pemra_wire::PemraSpecPayload("FC 2x48");
        Peer().replies[PEMRA_CMD_READ_USPEC] = pemra_wire::PemraSpecPayload("Bench 4");
        Peer().replies[PEMRA_CMD_WRITE_USPEC] = {};
    }
};

}  // namespace pemra_setup_test
