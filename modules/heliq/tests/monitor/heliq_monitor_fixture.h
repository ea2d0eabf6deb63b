// The Heliq thermostat's monitor panel as the monitor control hosts it
// (template 1101, the panel's data exchange and clicks) over the module's
// device and thermostat with the scripted thermostat behind the pipe
// (tests/support/heliq_wire_peer.h). Every request the panel's protocols
// send is answered from the script on the test's thread, and the thermostat
// keeps the requests seen. Communication is not started: the status record
// the panel shows is the one a test stores in the thermostat's state.
#pragma once

#include <gtest/gtest.h>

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
using heliq_wire::Bytes;

class HeliqMonitorTest : public kvo::test::PanelTest<CHeliqMonitorPanel, IDD_HELIQ_THERMOSTAT_MONITOR> {
protected:
    HeliqMonitorTest() : m_Scope(m_Module.State()) {}
    ~HeliqMonitorTest() override { ClosePanel(); }

    Host& OpenPanel() { return OpenPanelOn(m_Module.Device(), m_Module.Thermostat()); }

    // What the poll would have stored.
    void SetStatus(const ThermostatStatus& status) { m_Module.HeliqState()->SetStatusRecord(status); }
    // A run in progress, as the thermostat marks it.
    void SetRunning(bool running) { m_Module.HeliqState()->SetBusy(running); }
    void SetUserUnit(long unit) {
        m_Module.RW()->m_Heliq_ThermostatConfig.at(0).m_Units.m_nUnits[CUserUnits::TEMPERATURE] = unit;
    }
    std::vector<unsigned short> Codes() { return m_Module.Codes(); }
    std::vector<Bytes> Sent(unsigned short code) { return m_Module.Sent(code); }

    heliq_wire::HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

}  // namespace heliq_monitor_test
