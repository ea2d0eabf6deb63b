// The setup dialog the factory makes, its Test against the OrvexDAD
// simulator at the far end of an in-process serial pair (COM83): the
// identification the factory wires in reads what the instrument says, the
// status line shows it and the model list takes the instrument's model; an
// instrument of another type is not found.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "Device.h"
#include "OrvexDADFactory.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDADRWConfigDlg.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/orvexdad_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/user/drive.h"
#include "kvo/win/settings.h"
#include "orvexdad_config_ids.h"

namespace {

namespace drive = kvo::user::drive;

constexpr long kOrvexShellComPort = 83;
constexpr const char* kOrvexShellComSetting = "KVO_COM83";

class OrvexDADSetupSimTest : public ::testing::Test {
protected:
    OrvexDADSetupSimTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"OrvexDADSetupSimTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~OrvexDADSetupSimTest() override {
        AFX_MANAGE_STATE(&m_State);
        if (m_pEndpoint) m_pEndpoint->stop();
        kvo::win::setSetting(kOrvexShellComSetting, std::nullopt);
        delete m_pDevice;
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The instrument `options` describe on COM83, and a device configured
    // for it.
    void Connect(const kvo::sim::orvexdad::Options& options, const char* pair) {
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(
            std::make_unique<kvo::sim::OrvexDadModel>(options), pair);
        kvo::win::setSetting(kOrvexShellComSetting, std::string("pair:") + pair);
        m_pDevice = m_Factory.CreateDevice(1);
        auto* rw = static_cast<COrvexDADRWConfig*>(m_Factory.CreateRWConfig(nullptr));
        rw->m_SerialPipeConfig.m_nPort = kOrvexShellComPort;
        m_pDevice->SetRWConfig(rw);
        m_pDevice->SetROConfig(m_Factory.CreateROConfig(nullptr));
    }

    // Test clicked in the factory's dialog: the status line and the model
    // chosen; the dialog is then cancelled.
    std::pair<std::wstring, std::wstring> TestInSetupDialog() {
        std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(m_pDevice, nullptr));
        std::wstring status, model;
        drive::Script script;
        script.dialog([&](HWND window) {
            drive::click(::GetDlgItem(window, IDC_ORVEXDAD_RW_TEST));
            status = drive::text(::GetDlgItem(window, IDC_ORVEXDAD_RW_STATUS));
            model = drive::selectionText(::GetDlgItem(window, IDC_ORVEXDAD_RW_MODEL));
            drive::click(::GetDlgItem(window, IDCANCEL));
        });
        EXPECT_EQ(dialog->DoModal(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return {status, model};
    }

    AFX_MODULE_STATE m_State{TRUE};
    COrvexDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
};

TEST_F(OrvexDADSetupSimTest, TestShowsWhatTheSimulatedInstrumentSays) {
    AFX_MANAGE_STATE(&m_State);
    kvo::sim::orvexdad::Options options;
    options.model = 'I';
    options.serial = "ODA-2211";
    options.firmware = 0x0203;
    options.lampHours100 = 81225;
    Connect(options, "orvexshell-setup-com83-i");
    const auto [status, model] = TestInSetupDialog();
    EXPECT_EQ(status, L"ULMARDAD-I, sw: 2.03, sn: ODA-2211, lamp: 812.25 hr");
    EXPECT_EQ(model, L"OrvexDAD400 4ch (Model I)");
}

TEST_F(OrvexDADSetupSimTest, AnInstrumentOfAnotherTypeIsNotFound) {
    AFX_MANAGE_STATE(&m_State);
    kvo::sim::orvexdad::Options options;
    options.deviceType = "OTHERDAD";
    Connect(options, "orvexshell-setup-com83-other");
    const auto [status, model] = TestInSetupDialog();
    EXPECT_EQ(status, L"Device not found.");
    EXPECT_EQ(model, L"OrvexDAD800 4ch (Model H)");
}

}  // namespace
