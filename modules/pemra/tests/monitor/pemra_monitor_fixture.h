// The Pemra collector's monitor panel as the monitor control hosts it
// (template 1101, the panel's data exchange and clicks) over the wire tests'
// Pemra device with the test collector subdevice. The collector is the
// test's scripted peer (tests/support/pemra_wire_peer.h): every request the
// panel's protocols send is answered from its replies on the test's thread,
// and the peer keeps the requests seen. Communication is not started, so the
// status record the panel shows is the one a test puts into the device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "PemraMonitorPanel.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"
#include "pemra_monitor_ids.h"
#include "pemra_test_collector.h"
#include "pemra_wire_peer.h"

namespace pemra_monitor_test {

namespace drive = kvo::user::drive;
using PemraMonitorHost = kvo::test::PanelHost<CPemraMonitorPanel, IDD_PEMRA_FRC_MONITOR>;

class PemraMonitorTest : public ::testing::Test {
protected:
    PemraMonitorTest() : m_Scope(m_Module.State()) {
        CPemraDevice* device = m_Module.Device();
        if (!device->GetROConfig()) {
            auto* ro = new CPemraROConfig;
            ro->SetDefault();
            device->SetROConfig(ro);
        }
        if (!device->GetRWConfig()) {
            auto* rw = new CPemraRWConfig;
            rw->SetDefault();
            device->SetRWConfig(rw);
        }
        m_Collector.Init(device);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~PemraMonitorTest() override {
        m_pHost.reset();
        m_Module.SetDemo(false);
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed.
    PemraMonitorHost& OpenPanel(CSubDevice* subDevice = nullptr) {
        if (!subDevice) subDevice = &m_Collector;
        m_pHost = std::make_unique<PemraMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_Module.Device(), subDevice);
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), subDevice);
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() { m_pHost->UpdateData(FALSE); }
    void Click(int id) { ASSERT_TRUE(drive::click(m_pHost->Item(id))) << id; }
    std::wstring Text(int id) const { return m_pHost->Text(id); }
    bool Enabled(int id) const { return m_pHost->Enabled(id); }

    // What the device holds as the poll would have stored it.
    void SetStatus(const PEMRA_STATUS& status) { m_Module.Device()->SetStatus(status); }
    void SetRunActive(bool active) { m_Collector.m_State.SetRunActive(active); }
    std::vector<WORD> Codes() { return m_Module.Peer().CommandCodes(); }
    pemra_wire::PemraPeer& Peer() { return m_Module.Peer(); }
    // The string ids of the operator actions recorded.
    static std::vector<long> Actions(const kvo::sdk::MessageCapture& capture) {
        std::vector<long> ids;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) ids.push_back(m.code);
        return ids;
    }

    pemra_wire::PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    pemra_worker_test::PemraTestCollector m_Collector;
    HWND m_Station = nullptr;
    std::unique_ptr<PemraMonitorHost> m_pHost;
};

}  // namespace pemra_monitor_test
