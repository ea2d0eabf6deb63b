// The Ubra pump's monitor panel as the monitor control hosts it (template
// 1200, the panel's data exchange and clicks) over the module's own device
// and pump with the scripted line pump behind the pipe
// (tests/support/ubra_device_module.h). Every line the panel's protocols
// send is answered from the script on the test's thread, and the pump keeps
// the lines seen. Communication is not started: what the panel shows is
// what a test stores in the pump's state.
#pragma once

#include <gtest/gtest.h>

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
using Lines = std::vector<std::string>;
// An operator action as the station got it: (kind, string id).
using Action = std::pair<long, long>;

class UbraMonitorTest : public kvo::test::PanelTest<CUbraMonitorPanel, IDD_UBRA_LC_MONITOR> {
protected:
    UbraMonitorTest() : m_Scope(m_Module.State()) { m_Module.Build(); }
    ~UbraMonitorTest() override { ClosePanel(); }

    Host& OpenPanel() { return OpenPanelOn(m_Module.Device(), m_Module.Pump()); }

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

    ubra_test::UbraDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

}  // namespace ubra_monitor_test
