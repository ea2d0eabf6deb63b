// The Gantu pump's monitor panel as the monitor control hosts it (template
// 1101, the panel's data exchange and clicks) over the module's own device
// and channels with the scripted pump behind the pipe
// (tests/support/gantu_device_module.h). Every request the panel's
// protocols send is answered from the script on the test's thread, and the
// pump keeps the requests seen. Communication is not started: the status
// record the panel shows is the one a test stores in the master's state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "GantuMonitorPanel.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "gantu_device_module.h"
#include "gantu_monitor_ids.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"

namespace gantu_monitor_test {

namespace drive = kvo::user::drive;
using GantuMonitorHost = kvo::test::PanelHost<CGantuMonitorPanel, IDD_GANTU_LC_MONITOR>;
using Bytes = std::vector<BYTE>;

class GantuMonitorTest : public ::testing::Test {
protected:
    // A pump with `channels` channels A...
    explicit GantuMonitorTest(int channels = GANTU_CHANNELS) : m_Scope(m_Module.State()) {
        m_Module.Build(channels);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~GantuMonitorTest() override {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed; on channel `index` (A by default).
    GantuMonitorHost& OpenPanel(int index = 0) {
        CSubDevice* channel = m_Module.Channel(index);
        m_pHost = std::make_unique<GantuMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_Module.Device(), channel);
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), channel);
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() { m_pHost->UpdateData(FALSE); }
    void Click(int id) { ASSERT_TRUE(drive::click(m_pHost->Item(id))) << id; }
    // A click that reaches the panel whether the button is enabled or not.
    void Command(int id) { m_pHost->m_Panel.OnCommand(static_cast<UINT>(id), BN_CLICKED); }
    std::wstring Text(int id) const { return m_pHost->Text(id); }
    bool Enabled(int id) const { return m_pHost->Enabled(id); }

    CGantu_LCState* State() { return dynamic_cast<CGantu_LCState*>(m_Module.Channel(0)->GetState()); }
    // What the poll would have stored.
    void SetStatus(const PumpStatus& status) { State()->StoreStatus(status); }
    // A run in progress, as the channel marks it.
    void SetRunning(bool running) {
        for (int i = 0; i < m_Module.Device()->GetSubDeviceCount(); ++i)
            dynamic_cast<CLCState*>(m_Module.Channel(i)->GetState())->SetExtraFlag(running);
    }
    gantu_device_test::GantuScriptedPeer& Peer() { return m_Module.Peer(); }
    std::vector<unsigned short> Codes() { return m_Module.Peer().Codes(); }
    // The payloads of the requests of `code`, in order.
    std::vector<Bytes> Sent(unsigned short code) {
        std::vector<Bytes> out;
        for (const auto& r : m_Module.Peer().seen)
            if (r.code == code) out.push_back(r.payload);
        return out;
    }
    void Acknowledge(std::initializer_list<unsigned short> codes) {
        for (unsigned short code : codes) Peer().replies[code] = {};
    }
    // The operator actions recorded: (kind, string id); the kind is the
    // runtime's severity field of the message.
    static std::vector<std::pair<long, long>> Actions(const kvo::sdk::MessageCapture& capture) {
        std::vector<std::pair<long, long>> actions;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) actions.emplace_back(m.severity, m.code);
        return actions;
    }

    gantu_device_test::GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    HWND m_Station = nullptr;
    std::unique_ptr<GantuMonitorHost> m_pHost;
};

}  // namespace gantu_monitor_test
