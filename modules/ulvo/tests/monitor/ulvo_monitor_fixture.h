// The Ulvo detector's monitor panel as the monitor control hosts it
// (template 1101, the panel's data exchange and clicks) over the tests' Ulvo
// device and detector (tests/support). The instrument is the simulator's Ulvo
// model in process: every request frame the panel's protocols send goes to
// UlvoModel::answer on the test's thread, and the wire peer keeps the
// requests seen. Communication is not started, so the status record the
// panel shows is the one a test puts into the state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "UlvoCommonDetectorMethod.h"
#include "Ulvo_DetectorMonitorPanel.h"
#include "kvo/sim/ulvo_model.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"
#include "ulvo_detector_support.h"
#include "ulvo_monitor_ids.h"

namespace ulvo_monitor_test {

using namespace std::chrono_literals;
namespace drive = kvo::user::drive;
using UlvoMonitorHost = kvo::test::PanelHost<CUlvo_DetectorMonitorPanel, IDD_ULVO_DETECTOR_MONITOR>;

class UlvoMonitorTest : public ::testing::Test {
protected:
    explicit UlvoMonitorTest(kvo::sim::ulvo::Options options = FastInstrument())
        : m_Scope(m_Module.State()), m_Model(options, kvo::sim::Clock::now() - 60s) {
        m_Module.Peer().forward = [this](const ulvo_wire::Bytes& request) {
            std::optional<kvo::sim::Bytes> answer = m_Model.answer(request, kvo::sim::Clock::now());
            return answer ? ulvo_wire::Bytes(answer->begin(), answer->end()) : ulvo_wire::Bytes{};
        };
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~UlvoMonitorTest() override {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }

    // Lamps lit at once, scans and autozero finish at once; lamps going off
    // take their time, so a wait for them is seen.
    static kvo::sim::ulvo::Options FastInstrument() {
        kvo::sim::ulvo::Options o;
        o.lampInit = 0ms;
        o.lampOff = 300ms;
        o.scan = 0ms;
        o.autozero = 0ms;
        o.setWavelength = 0ms;
        return o;
    }

    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed.
    UlvoMonitorHost& OpenPanel() {
        m_pHost = std::make_unique<UlvoMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, m_Module.Device(), m_Module.Detector());
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), m_Module.Detector());
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() { m_pHost->UpdateData(FALSE); }
    void Click(int id) { ASSERT_TRUE(drive::click(m_pHost->Item(id))) << id; }
    // What the state holds as the poll would have stored it.
    void SetStatus(const CUlvoStatus& status) { m_Module.State2()->SetStatus(status); }
    CUlvoCommonDetectorMethod& Common() { return *m_Module.Detector()->GetCommonMethod(); }
    std::vector<WORD> Codes() { return m_Module.Peer().Codes(); }
    void ForgetRequests() { m_Module.Peer().seen.clear(); }

    ulvo_detector_test::UlvoDetectorModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    kvo::sim::UlvoModel m_Model;
    HWND m_Station = nullptr;
    std::unique_ptr<UlvoMonitorHost> m_pHost;
};

}  // namespace ulvo_monitor_test
