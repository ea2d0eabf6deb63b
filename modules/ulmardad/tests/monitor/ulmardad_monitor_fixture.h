// The UlmarDAD detector's status panel as the monitor control hosts it
// (template 1101, the panel's data exchange and clicks) over a device of the
// tests' module, bound to its first channel. The panel shows what a test
// stores in the channel's state and methods; communication is not started.
// With a PeerLink the device's line ends at the scripted detector
// (tests/support/ulmardad_line_peer.h), so that the buttons' lines can be
// read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <afxwin.h>

#include "UlmarDADMonitorPanel.h"
#include "UlmarDAD_Detector/UlmarDAD_DetectorState.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "panel_host.h"
#include "ulmardad_line_peer.h"
#include "ulmardad_monitor_ids.h"

namespace ulmardad_monitor_test {

namespace drive = kvo::user::drive;
using UlmarDADMonitorHost = kvo::test::PanelHost<CUlmarDADMonitorPanel, IDD_ULMARDAD_DETECTOR_MONITOR>;

// The panel over `Device()`, which the deriving fixture provides; construct
// the fixture inside the module's state.
class UlmarDADPanelTest : public ::testing::Test {
protected:
    UlmarDADPanelTest() {
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~UlmarDADPanelTest() override {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        drive::pump();
        CWnd::DeleteTempMap();
    }
    virtual CUlmarDADDevice& Device() = 0;

    ulmardad_test::TakenDetector* Channel(long i) { return ulmardad_test::Channel(Device(), i); }
    CUlmarDAD_DetectorState& State() { return *dynamic_cast<CUlmarDAD_DetectorState*>(Channel(0)->GetState()); }
    ulmardad_test::FieldsMethod& Method(long i) {
        return *static_cast<ulmardad_test::FieldsMethod*>(Channel(i)->m_pMethod);
    }

    // The panel as the monitor leaves it after opening: bound, refreshed.
    UlmarDADMonitorHost& OpenPanel() {
        m_pHost = std::make_unique<UlmarDADMonitorHost>();
        m_pHost->m_Panel.Bind(nullptr, &Device(), Channel(0));
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, &Device(), Channel(0));
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    // The runtime's state notice, as the monitor control receives it.
    void Notice() { ::SendMessageW(m_pHost->m_hWnd, 0x0900, 0, 0); }
    void Click(int id) { ASSERT_TRUE(drive::click(m_pHost->Item(id))) << id; }
    // A click that reaches the panel whether the button is enabled or not.
    void Command(int id) { m_pHost->m_Panel.OnCommand(static_cast<UINT>(id), BN_CLICKED); }
    std::wstring Text(int id) const { return m_pHost->Text(id); }
    bool Enabled(int id) const { return m_pHost->Enabled(id); }
    // The boxes shown so far: (caption, text).
    static std::vector<std::pair<std::wstring, std::wstring>> Boxes() {
        std::vector<std::pair<std::wstring, std::wstring>> boxes;
        for (const auto& box : kvo::user::messageBoxLog()) boxes.emplace_back(box.caption, box.text);
        return boxes;
    }

    HWND m_Station = nullptr;
    std::unique_ptr<UlmarDADMonitorHost> m_pHost;
};

}  // namespace ulmardad_monitor_test
