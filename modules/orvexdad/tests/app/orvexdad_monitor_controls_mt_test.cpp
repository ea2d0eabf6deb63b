// The two OrvexDAD monitor controls hosted as the station hosts them and
// connected to a registered device: the channel monitor shows its panel,
// draws its command buttons in the monitors' look and routes a click to the
// panel, whose command reaches the instrument over the in-process serial
// pair; the spectral monitor shows the stream's spectrum span in its dialog.
#include <map>
#include <string>
#include <vector>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../wire/orvexdad_wire_link.h"
#include "COMOrvexDAD_DetectorMonitor.h"
#include "COMOrvexDAD_PDADetectorMonitor.h"
#include "CtrlApp.h"
#include "OrvexDADDevice.h"
#include "OrvexDADFactory.h"
#include "OrvexDADRWConfig.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/settings.h"
#include "orvexdad_app_fixture.h"
#include "orvexdad_monitor_ids.h"
#include "orvexdad_pda_monitor_ids.h"

namespace {

namespace drive = kvo::user::drive;

class OrvexDADMonitorControls : public ::testing::Test {
protected:
    static constexpr int kPort = 76;
    static constexpr const char* kPair = "orvexwire-monitor-pair";

    OrvexDADMonitorControls()
        : m_pState(AfxGetStaticModuleState()),
          m_Setting("KVO_COM" + std::to_string(kPort)),
          m_Endpoint(std::make_unique<orvexdad_wire::ScriptedDetector>(), kPair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + kPair);
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"OrvexDADMonitorControls");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        frametest::startModule();
        m_pDevice = RegisterOrvexDADDevice(m_Factory, kPort);
    }
    ~OrvexDADMonitorControls() override {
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
            static_cast<orvexdad_wire::ScriptedDetector&>(m).m_Replies = std::move(replies);
        });
    }
    std::vector<std::string> Sent() {
        std::vector<std::string> requests;
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            requests = static_cast<orvexdad_wire::ScriptedDetector&>(m).m_Requests;
        });
        return requests;
    }
    void SetStream(int state, std::initializer_list<double> values) {
        m_pDevice->GetOrvexDADStream().Modify([&](CStreamScan& scan) {
            scan.m_nState = state;
            scan.m_nStart = 220;
            scan.m_nCount = static_cast<int>(values.size());
            int i = 0;
            for (double v : values) scan.m_dValue[i++] = v;
        });
    }

    AFX_MODULE_STATE* m_pState;
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    COrvexDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    COrvexDADDevice* m_pDevice = nullptr;
};

}  // namespace

TEST_F(OrvexDADMonitorControls, ChannelMonitorShowsItsPanelAndItsButtonsReachTheInstrument) {
    SetStream(0, {});
    frametest::Hosted<COMOrvexDAD_DetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    const HWND window = host.control->m_hWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(host.control->GetDialogID(), 1102u);
    EXPECT_EQ(drive::text(drive::findById(window, IDC_ORVEXDAD_MON_STATE)), L"Lamp is off");
    EXPECT_EQ(drive::text(drive::findById(window, IDC_ORVEXDAD_MON_LAMP)), L"Turn Lamp On");
    for (int i = 0; i < COMOrvexDAD_DetectorMonitor::BUTTON_COUNT; ++i)
        EXPECT_EQ(host.control->m_Buttons[i].GetSafeHwnd(),
                  drive::findById(window, COMOrvexDAD_DetectorMonitor::kButtonIds[i]))
            << "button " << i << " is drawn by the control";

    // The lamp is off: the click switches it on (answered, so the request
    // has arrived when the click returns), nothing else is sent.
    Script({{"#LPwT\n", "LPw\n"}});
    EXPECT_TRUE(drive::click(drive::findById(window, IDC_ORVEXDAD_MON_LAMP)));
    EXPECT_EQ(Sent(), std::vector<std::string>{"#LPwT\n"});

    // Decoding sends nothing and shows the error bits in their box.
    EXPECT_TRUE(drive::click(drive::findById(window, IDC_ORVEXDAD_MON_DECODE)));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    EXPECT_EQ(Sent().size(), 1u);
}

// A further scan button of the template has no command: the click is not
// the panel's and reaches no instrument.
TEST_F(OrvexDADMonitorControls, ChannelMonitorLeavesOtherClicksToTheBase) {
    frametest::Hosted<COMOrvexDAD_DetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    EXPECT_FALSE(host.control->OnPanelClick(IDC_ORVEXDAD_MON_ABS_SCAN));
    EXPECT_FALSE(host.control->OnPanelClick(IDC_ORVEXDAD_MON_INT_SCAN));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(OrvexDADMonitorControls, SpectralMonitorShowsTheStreamsSpan) {
    SetStream(9, {-2.0, 5.0, 40.0, 12.0});
    frametest::Hosted<COMOrvexDAD_PDADetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    const HWND window = host.control->m_hWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(host.control->GetDialogID(), 1101u);
    EXPECT_EQ(host.control->GetControlId(2), 214u);
    EXPECT_EQ(host.control->GetControlId(1), 0u);
    EXPECT_NE(drive::findById(window, IDC_ORVEXDAD_PDA_GRAPH), nullptr);
    EXPECT_EQ(drive::text(drive::findById(window, IDC_ORVEXDAD_PDA_RANGE)),
              L"Wavelength [nm]: 220 - 223, Absorbance [mAU]: -2.0 to 40.0");
}
