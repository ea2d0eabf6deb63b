// The Qor Detector monitor panel as the monitor control hosts it (template
// 1101, the panel's data exchange and commands) over a Qor device that the
// module's own factory makes and registers, as the station's AddDev does:
// its channels, their states and pool methods are the module's. The device
// has the configurations' defaults (a series-18, four-channel model) unless
// a test changes them. Refresh() is what the control does on the runtime's
// notice.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <afxwin.h>

#include "CtrlApp.h"
#include "QorClassIds.h"
#include "QorCommonDetectorMethod.h"
#include "QorDevice.h"
#include "QorFactory.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "Qor_Detector.h"
#include "Qor_DetectorMonitorPanel.h"
#include "Qor_DetectorState.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"
#include "qor_monitor_ids.h"

namespace qor_monitor_test {

namespace drive = kvo::user::drive;

using QorMonitorHost = kvo::test::PanelHost<CQor_DetectorMonitorPanel, IDD_QOR_DETECTOR_MONITOR>;

// The station's event sink of every channel: a channel with one counts as
// active, so that the runtime polls it. What reaches the station is read
// from the runtime's message capture, not here.
class QorMonitorEvents : public ICOMDetectorEvents {
public:
    void OnError(long, long, long, long, LPCTSTR, long) override {}
    void OnStart(long, long, long, long, long, long) override {}
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long, long, long) override {}
    void OnStateChanged(long, long, long, long) override {}
    void OnData(long, long, long, long) override {}
    void OnDriverStarted(long, long) override {}
    void OnEndData(long, long, long, long) override {}
};

class QorMonitorTest : public ::testing::Test {
protected:
    QorMonitorTest() {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"KvoVakuQorMonitorTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        SetDemoMode(0);
    }
    ~QorMonitorTest() override {
        AFX_MANAGE_STATE(m_pState);
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    void SetUp() override {
        m_pDevice = dynamic_cast<CQorDevice*>(m_Factory.CreateDevice(1));
        ASSERT_NE(m_pDevice, nullptr);
        ConfigureDevice(*m_pDevice->GetRWConfig(), *m_pDevice->GetROConfig());
        ASSERT_EQ(RegisterDevice(m_pDevice), 0);
        m_pDevice->EnsureSubDevices();
        for (int i = 0; i < m_pDevice->GetSubDeviceCount(); ++i) m_pDevice->GetSubDeviceAt(i)->SetEvents(&m_Events);
        m_pDetector = dynamic_cast<CQor_Detector*>(m_pDevice->GetSubDevice(0, QOR_CLSID_DETECTOR));
        ASSERT_NE(m_pDetector, nullptr);
        ASSERT_NE(m_pDetector->GetMethod(), nullptr);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(m_Station, nullptr);
        kvo::user::clearMessageBoxLog();
    }

    // The configurations before the channels are made.
    virtual void ConfigureDevice(CQorRWConfig& rw, CQorROConfig&) {
        rw.m_nChannels = 4;
        rw.m_bEnablePDA = false;
    }

    // The panel as a connection leaves it: bound, initialised, refreshed.
    QorMonitorHost& OpenPanel() {
        m_pHost = std::make_unique<QorMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_pDevice, m_pDetector);
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_pDevice, m_pDetector);
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() { m_pHost->UpdateData(FALSE); }
    CQorDeviceRecord& Record() { return m_pDevice->GetQorRecord(); }
    CQorCommonDetectorMethod& Common() {
        return *dynamic_cast<CQorCommonDetectorMethod*>(m_pDetector->GetMethod()->GetCommon());
    }
    CQor_DetectorState& State() { return *dynamic_cast<CQor_DetectorState*>(m_pDetector->GetState()); }

    AFX_MODULE_STATE* m_pState = AfxGetStaticModuleState();
    AFX_MAINTAIN_STATE2 m_Scope{m_pState};
    CQorFactory m_Factory;
    QorMonitorEvents m_Events;
    CCtrlApp* m_pApp = nullptr;
    CQorDevice* m_pDevice = nullptr;  // the application's
    CQor_Detector* m_pDetector = nullptr;
    HWND m_Station = nullptr;
    std::unique_ptr<QorMonitorHost> m_pHost;
};

}  // namespace qor_monitor_test
