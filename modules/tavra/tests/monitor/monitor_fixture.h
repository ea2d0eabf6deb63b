// The Tavra monitor panels as the monitor controls host them: each panel in
// a child dialog of its template (1101 Detector, 1102 PDA) whose data
// exchange is the panel's and whose button clicks go to the panel first,
// over a Tavra device of the test module (two Detector channels, both math
// channels and the PDA, an instrument with both lamps). Refresh() is what
// the control does on the runtime's notice.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <afxwin.h>

#include "TavraAllData.h"
#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_Detector.h"
#include "Tavra_DetectorMonitorPanel.h"
#include "Tavra_PDADetectorMonitorPanel.h"
#include "kvo/user/drive.h"
#include "monitor_ids.h"
#include "panel_host.h"
#include "tavra_sockets.h"
#include "tavra_test_module.h"

namespace monitor_test {

namespace drive = kvo::user::drive;

// Each panel in its dialog, as the monitor control hosts it.
template <class Panel, UINT Id>
using PanelHost = kvo::test::PanelHost<Panel, Id>;

using DetectorHost = PanelHost<CTavra_DetectorMonitorPanel, IDD_TAVRA_DETECTOR_MONITOR>;
using PDAHost = PanelHost<CTavra_PDADetectorMonitorPanel, IDD_TAVRA_PDA_MONITOR>;

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pDevice = m_Module.addDevice(1, [this](CTavraRWConfig& config) { Configure(config); });
        ASSERT_NE(m_pDevice, nullptr);
        m_pDevice->GetROConfig()->m_Capabilities.IsSecLamp = true;
        m_pDetector = dynamic_cast<CTavra_Detector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_DETECTOR));
        ASSERT_NE(m_pDetector, nullptr);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(m_Station, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        m_pDetectorHost.reset();
        m_pPDAHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
    }

    virtual void Configure(CTavraRWConfig& config) {
        config.m_nChannels = 2;
        config.m_nMathChannels = 2;
        config.m_bEnablePDA = true;
    }

    // The Detector panel as a connection leaves it: bound, reset, refreshed.
    DetectorHost& OpenDetector() {
        m_pDetectorHost = std::make_unique<DetectorHost>();
        m_pDetectorHost->m_Panel.Bind(nullptr, m_pDevice, m_pDetector);
        EXPECT_TRUE(m_pDetectorHost->Open(m_Station));
        m_pDetectorHost->m_Panel.Bind(m_pDetectorHost->m_hWnd, m_pDevice, m_pDetector);
        m_pDetectorHost->m_Panel.InitControls();
        m_pDetectorHost->UpdateData(FALSE);
        return *m_pDetectorHost;
    }
    PDAHost& OpenPDA() {
        m_pPDAHost = std::make_unique<PDAHost>();
        m_pPDAHost->m_Panel.Bind(m_pDevice);
        EXPECT_TRUE(m_pPDAHost->Open(m_Station));
        m_pPDAHost->m_Panel.InitControls();
        m_pPDAHost->UpdateData(FALSE);
        return *m_pPDAHost;
    }
    void Refresh() {
        if (m_pDetectorHost) m_pDetectorHost->UpdateData(FALSE);
        if (m_pPDAHost) m_pPDAHost->UpdateData(FALSE);
    }
    void Record(const std::function<void(TAVRA_ALL_DATA&)>& change) { m_pDevice->WithAllData(change); }
    CTavraCommonDetectorMethod& Common() {
        return *dynamic_cast<CTavraCommonDetectorMethod*>(m_pDetector->GetMethod()->GetCommon());
    }

    tavra_test::SocketsStarted m_Sockets;
    tavra_test::TavraTestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.state()};
    CTavraDevice* m_pDevice = nullptr;
    CTavra_Detector* m_pDetector = nullptr;
    HWND m_Station = nullptr;
    std::unique_ptr<DetectorHost> m_pDetectorHost;
    std::unique_ptr<PDAHost> m_pPDAHost;
};

}  // namespace monitor_test
