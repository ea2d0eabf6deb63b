// The Heliq thermostat's monitor panel as the monitor control hosts it
// (template 1101, the panel's data exchange and clicks) over the module's
// device and thermostat with the scripted thermostat behind the pipe
// (tests/support/heliq_wire_peer.h). Every request the panel's protocols
// send is answered from the script on the test's thread, and the thermostat
// keeps the requests seen. Communication is not started: the status record
// the panel shows is the one a test stores in the thermostat's state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "HeliqMonitorPanel.h"
#include "heliq_monitor_ids.h"
#include "heliq_wire_peer.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"

namespace heliq_monitor_test {

namespace drive = kvo::user::drive;
using HeliqMonitorHost = kvo::test::PanelHost<CHeliqMonitorPanel, IDD_HELIQ_THERMOSTAT_MONITOR>;
using heliq_wire::Bytes;

class HeliqMonitorTest : public ::testing::Test {
protected:
    HeliqMonitorTest() : m_Scope(m_Module.State()) {
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~HeliqMonitorTest() override {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed.
    HeliqMonitorHost& OpenPanel() {
        m_pHost = std::make_unique<HeliqMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_Module.Device(), m_Module.Thermostat());
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), m_Module.Thermostat());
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

    // What the poll would have stored.
    void SetStatus(const ThermostatStatus& status) { m_Module.HeliqState()->SetStatusRecord(status); }
    // A run in progress, as the thermostat marks it.
    void SetRunning(bool running) { m_Module.HeliqState()->SetBusy(running); }
    void SetUserUnit(long unit) {
        m_Module.RW()->m_Heliq_ThermostatConfig.at(0).m_Units.m_nUnits[CUserUnits::TEMPERATURE] = unit;
    }
    std::vector<unsigned short> Codes() { return m_Module.Codes(); }
    std::vector<Bytes> Sent(unsigned short code) { return m_Module.Sent(code); }
    // The boxes shown so far: (caption, text).
    static std::vector<std::pair<std::wstring, std::wstring>> Boxes() {
        std::vector<std::pair<std::wstring, std::wstring>> boxes;
        for (const auto& box : kvo::user::messageBoxLog()) boxes.emplace_back(box.caption, box.text);
        return boxes;
    }

    heliq_wire::HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    HWND m_Station = nullptr;
    std::unique_ptr<HeliqMonitorHost> m_pHost;
};

}  // namespace heliq_monitor_test
