// The UlmarDAD monitor control hosted as the station hosts it and connected
// to a registered device whose line ends at a scripted detector on the
// in-process serial pair: the control's refresh and the runtime's notices
// fill its panel from the channel's state, its buttons are the panel's and
// their clicks reach the panel, and a click that is no panel command stays
// the base's.
#include <map>
#include <string>
#include <vector>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "COMUlmarDAD_DetectorMonitor.h"
#include "CtrlApp.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADFactory.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector/UlmarDAD_DetectorState.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/settings.h"
#include "scripted_line_peer.h"
#include "ulmardad_monitor_ids.h"

namespace {

namespace drive = kvo::user::drive;
using Peer = kvo::test::ScriptedLinePeer;

class UlmarDADMonitorControl : public ::testing::Test {
protected:
    static constexpr int kPort = 77;
    static constexpr const char* kPair = "ulmardad-monitor-control-pair";

    UlmarDADMonitorControl()
        : m_pState(AfxGetStaticModuleState()),
          m_Setting("KVO_COM" + std::to_string(kPort)),
          m_Endpoint(std::make_unique<Peer>(), kPair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + kPair);
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"UlmarDADMonitorControl");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        frametest::startModule();
        // Device 1 as the station's AddDev leaves it, on the pair's COM port.
        auto* device = static_cast<CUlmarDADDevice*>(m_Factory.CreateDevice(1));
        auto* rw = static_cast<CUlmarDADRWConfig*>(m_Factory.CreateRWConfig(nullptr));
        rw->m_SerialPipeConfig.m_nPort = kPort;
        device->SetRWConfig(rw);
        device->SetROConfig(m_Factory.CreateROConfig(nullptr));
        if (RegisterDevice(device) != 0) {
            delete device;
            return;
        }
        device->EnsureSubDevices();
        m_pDevice = device;
    }
    ~UlmarDADMonitorControl() override {
        AFX_MANAGE_STATE(m_pState);
        if (m_pDevice) {
            m_pDevice->StopCommunication();
            m_pDevice->ClosePipe();
        }
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
        kvo::win::setSetting(m_Setting, std::nullopt);
    }
    void SetUp() override {
        ASSERT_NE(m_pDevice, nullptr);
        AFX_MANAGE_STATE(m_pState);
        ASSERT_TRUE(m_pDevice->InitComm());
        kvo::user::clearMessageBoxLog();
    }
    void Script(std::map<std::string, std::string> replies) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& peer = static_cast<Peer&>(m);
            peer.m_Replies = std::move(replies);
            peer.m_Requests.clear();
        });
    }
    std::vector<std::string> Sent() {
        std::vector<std::string> requests;
        m_Endpoint.withModel(
            [&](kvo::sim::Model& m, kvo::sim::Session&) { requests = static_cast<Peer&>(m).m_Requests; });
        return requests;
    }
    CUlmarDAD_DetectorState& State() {
        return *dynamic_cast<CUlmarDAD_DetectorState*>(
            m_pDevice->GetSubDevice(0, ULMARDAD_CLSID_DETECTOR)->GetState());
    }

    AFX_MODULE_STATE* m_pState;
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    CUlmarDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CUlmarDADDevice* m_pDevice = nullptr;
};

}  // namespace

TEST_F(UlmarDADMonitorControl, RefreshesAndClicksGoToThePanel) {
    State().SetDeviceState(2);
    State().SetErrorBits(1u << 9);
    frametest::Hosted<COMUlmarDAD_DetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    const HWND window = host.control->m_hWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(host.control->GetDialogID(), 1101u);
    // The first refresh is the panel's: its texts and enabling from the
    // channel's state.
    const auto item = [&](int id) { return drive::findById(window, id); };
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_LAMP_STATE)), L"Lamp is on");
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_LAMP)), L"Turn Lamp Off");
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_ERROR_WORD)), L"0x00020000");
    EXPECT_TRUE(drive::isEnabled(item(IDC_ULMARDAD_MON_INTENSITY)));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(host.control->m_Panel.m_Buttons[i].GetSafeHwnd(),
                  item(static_cast<int>(CUlmarDADMonitorPanel::kButtonIds[i])))
            << "button " << i << " is the panel's";

    // The runtime's notice refreshes the panel again.
    State().SetDeviceState(0);
    State().SetErrorBits(0);
    ::SendMessageW(window, 0x0900, 0, 0);
    drive::pump();
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_LAMP_STATE)), L"Lamp is off");
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_LAMP)), L"Turn Lamp On");
    EXPECT_EQ(drive::text(item(IDC_ULMARDAD_MON_ERROR_WORD)), L"----");
    EXPECT_FALSE(drive::isEnabled(item(IDC_ULMARDAD_MON_INTENSITY)));

    // A click of the panel's Decode reaches the panel: the error word's box,
    // and nothing on the line.
    Script({});
    EXPECT_TRUE(drive::click(item(IDC_ULMARDAD_MON_DECODE)));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    EXPECT_EQ(boxes[0].text, L"No error.");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UlmarDADMonitorControl, OtherClicksStayTheBases) {
    frametest::Hosted<COMUlmarDAD_DetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    EXPECT_FALSE(host.control->OnPanelClick(IDC_ULMARDAD_MON_LAMP_STATE));
    EXPECT_FALSE(host.control->OnPanelClick(IDC_ULMARDAD_MON_ABSORBANCE_A));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}
