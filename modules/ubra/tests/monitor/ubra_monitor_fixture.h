// The Ubra pump's monitor panel as the monitor control hosts it (template
// 1200, the panel's data exchange and clicks) over the module's own device
// and pump with the scripted line pump behind the pipe
// (tests/support/ubra_device_module.h). Every line the panel's protocols
// send is answered from the script on the test's thread, and the pump keeps
// the lines seen. Communication is not started: what the panel shows is
// what a test stores in the pump's state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <afxwin.h>

#include "UbraMonitorPanel.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"
#include "ubra_device_module.h"
#include "ubra_monitor_ids.h"

namespace ubra_monitor_test {

namespace drive = kvo::user::drive;
using UbraMonitorHost = kvo::test::PanelHost<CUbraMonitorPanel, IDD_UBRA_LC_MONITOR>;
using Lines = std::vector<std::string>;
// An operator action as the station got it: (kind, string id).
using Action = std::pair<long, long>;

class UbraMonitorTest : public ::testing::Test {
protected:
    UbraMonitorTest() : m_Scope(m_Module.State()) {
        m_Module.Build();
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~UbraMonitorTest() override {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed.
    UbraMonitorHost& OpenPanel() {
        m_pHost = std::make_unique<UbraMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_Module.Device(), m_Module.Pump());
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), m_Module.Pump());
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

    CUbra_LCState* State() { return m_Module.PumpState(); }
    // What the poll would have stored.
    void SetSnapshot(long pumpState, double flow, double pressure, BYTE input1 = 1) {
        State()->SetPumpState(pumpState);
        State()->SetFlow(flow);
        State()->SetPressure(pressure);
        State()->SetInput1(input1);
    }
    // A run in progress, as the pump layer marks it.
    void SetRunning(bool running) { State()->SetExtraFlag(running); }
    void SetAuxiliaryPump(bool aux) { m_Module.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = aux ? 1 : 0; }
    CUserUnits& Units() { return m_Module.RW()->m_Ubra_LCConfig[0].m_Units; }
    ubra_test::UbraLinePeer& Peer() { return m_Module.Peer(); }

    static std::vector<Action> Actions(const kvo::sdk::MessageCapture& capture) {
        std::vector<Action> actions;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) actions.emplace_back(m.severity, m.code);
        return actions;
    }
    static std::vector<std::pair<std::wstring, std::wstring>> Boxes() {
        std::vector<std::pair<std::wstring, std::wstring>> boxes;
        for (const auto& box : kvo::user::messageBoxLog()) boxes.emplace_back(box.caption, box.text);
        return boxes;
    }

    ubra_test::UbraDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    HWND m_Station = nullptr;
    std::unique_ptr<UbraMonitorHost> m_pHost;
};

}  // namespace ubra_monitor_test
