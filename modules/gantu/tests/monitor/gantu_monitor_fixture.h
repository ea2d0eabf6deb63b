// The Gantu pump's monitor panel as the monitor control hosts it (template
// 1101, the panel's data exchange and clicks) over the module's own device
// and channels with the scripted pump behind the pipe
// (tests/support/gantu_device_module.h). Every request the panel's
// protocols send is answered from the script on the test's thread, and the
// pump keeps the requests seen. Communication is not started: the status
// record the panel shows is the one a test stores in the master's state.
#pragma once

#include <gtest/gtest.h>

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
using Bytes = std::vector<BYTE>;

class GantuMonitorTest : public kvo::test::PanelTest<CGantuMonitorPanel, IDD_GANTU_LC_MONITOR> {
protected:
    // A pump with `channels` channels A...
    explicit GantuMonitorTest(int channels = GANTU_CHANNELS) : m_Scope(m_Module.State()) { m_Module.Build(channels); }
    ~GantuMonitorTest() override { ClosePanel(); }

    // On channel `index` (A by default).
    Host& OpenPanel(int index = 0) { return OpenPanelOn(m_Module.Device(), m_Module.Channel(index)); }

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

    gantu_device_test::GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

}  // namespace gantu_monitor_test
