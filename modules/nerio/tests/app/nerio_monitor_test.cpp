// The collector's monitor panel (template 1101) as the monitor control hosts
// it, over the module's device and collector: the lamps follow the box's
// debounced inputs (active while low) with the inputs' names and the
// collector's status; outside demo mode they are bare icons and clicks do
// nothing; in demo mode they are buttons that toggle the inputs as the
// box's edges would, with the collector's recycle intervals and fractions
// during a run.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NerioMonitorPanel.h"
#include "kvo/base/assert.h"
#include "nerio_fixture.h"
#include "nerio_shell_ids.h"
#include "panel_host.h"

namespace {

namespace nmdrive = kvo::user::drive;
using NerioPanelHost = kvo::test::PanelHost<CNerioMonitorPanel, IDD_NERIO_FRC_MONITOR>;

class NerioMonitorTest : public nerio_test::NerioModuleTest {
protected:
    ~NerioMonitorTest() override { Close(); }

    NerioPanelHost& Open(bool demo, bool bound = true) {
        Close();
        // The station's input notifications go to the collector's sink.
        m_pDevice->BindDigIO(NERIO_CLSID_FRC);
        m_pApp->SetDemoValue(demo ? 1 : 0);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        m_pHost = std::make_unique<NerioPanelHost>();
        CDevice* device = bound ? m_pDevice.get() : nullptr;
        CSubDevice* collector = bound ? m_pCollector : nullptr;
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, device, collector);
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Close() {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        m_Station = nullptr;
        nmdrive::pump();
        CWnd::DeleteTempMap();
        m_pApp->SetDemoValue(0);
    }
    void Click(int input) {
        ASSERT_TRUE(nmdrive::click(m_pHost->Item(IDC_NERIO_MON_INPUT1 + input))) << input;
        m_pHost->UpdateData(FALSE);
    }
    std::vector<bool> Lamps() const {
        std::vector<bool> lamps;
        for (const CDigInOutButton& input : m_pHost->m_Panel.m_Inputs) lamps.push_back(input.GetState());
        return lamps;
    }
    // The inputs the station was told of: (pin, level).
    std::vector<std::pair<long, long>> Notified() const {
        std::vector<std::pair<long, long>> inputs;
        for (const auto& i : m_Sink.Inputs()) inputs.emplace_back(i[1], i[2]);
        return inputs;
    }

    HWND m_Station = nullptr;
    std::unique_ptr<NerioPanelHost> m_pHost;
};

TEST_F(NerioMonitorTest, LampsNamesAndStatusFollowTheDevice) {
    RW()->m_strDigitalInput[1] = L"Valve";
    m_pDevice->SetFilteredSignals(0x5);  // input 2 low
    NerioPanelHost& host = Open(false);
    EXPECT_EQ(Lamps(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(host.Text(IDC_NERIO_MON_INPUT_NAME1), L"Start Input");
    EXPECT_EQ(host.Text(IDC_NERIO_MON_INPUT_NAME2), L"Valve");
    EXPECT_EQ(host.Text(IDC_NERIO_MON_INPUT_NAME3), L"Collect Input");
    CString status;
    m_pCollector->GetStatusText(status);
    EXPECT_EQ(host.Text(IDC_NERIO_MON_STATUS), status.IsEmpty() ? L"---" : status.GetString());
    EXPECT_FALSE(host.Visible(IDC_NERIO_MON_HIDDEN));

    m_pDevice->SetFilteredSignals(0x2);  // inputs 1 and 3 low
    m_pHost->UpdateData(FALSE);
    EXPECT_EQ(Lamps(), (std::vector<bool>{true, false, true}));
}

TEST_F(NerioMonitorTest, OutsideDemoModeTheLampsAreBareAndClicksChangeNothing) {
    NerioPanelHost& host = Open(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(host.m_Panel.m_Inputs[i].IsClickable()) << i;
        EXPECT_TRUE(host.Enabled(IDC_NERIO_MON_INPUT1 + i)) << i;
        Click(i);
    }
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x7);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 2500.0);
    EXPECT_TRUE(Notified().empty());
}

TEST_F(NerioMonitorTest, DemoToggleOutsideARunMovesOnlyTheInputs) {
    NerioPanelHost& host = Open(true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(host.m_Panel.m_Inputs[i].IsClickable()) << i;
    Click(2);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x3);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 0.0);
    EXPECT_EQ(Lamps(), (std::vector<bool>{false, false, true}));
    Click(2);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x7);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 2500.0);
    Click(0);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x6);
    EXPECT_EQ(Notified(), (std::vector<std::pair<long, long>>{{2, 0}, {2, 1}, {0, 0}}));
    EXPECT_FALSE(m_pCollector->IsFractionOpen());
    EXPECT_FALSE(m_pCollector->IsRecycling());
    EXPECT_TRUE(m_Sink.Events().empty());
}

TEST_F(NerioMonitorTest, DemoTogglesDuringARunDriveRecyclingAndFractions) {
    Open(true);
    StartRun();
    At(1.0);
    Click(2);  // input 3 low: a fraction starts
    EXPECT_TRUE(m_pCollector->IsFractionOpen());
    At(2.0);
    Click(2);  // high again: it ends
    EXPECT_FALSE(m_pCollector->IsFractionOpen());
    EXPECT_EQ(m_pCollector->GetFractionCount(), 1);
    Click(1);  // input 2 low: recycling starts
    EXPECT_TRUE(m_pCollector->IsRecycling());
    Click(1);
    EXPECT_FALSE(m_pCollector->IsRecycling());
    EndRun();
}

TEST_F(NerioMonitorTest, DemoToggleWithoutItsObjectsIsReportedAndChangesNothing) {
    NerioPanelHost& host = Open(true, false);
    // Before a device is bound the read-outs keep the template's texts.
    EXPECT_EQ(host.Text(IDC_NERIO_MON_INPUT_NAME1), L"Digital Input 1");
    EXPECT_EQ(host.Text(IDC_NERIO_MON_STATUS), L"----");
    const struct {
        int input;
        const wchar_t* expression;
    } cases[] = {{0, L"pD!=0"}, {2, L"pD!=0"}};
    for (const auto& c : cases) {
        kvo::base::AssertCapture asserts;
        m_pHost->m_Panel.OnInputClicked(c.input);
        ASSERT_EQ(asserts.reports().size(), 1u) << c.input;
        EXPECT_EQ(asserts.reports()[0].expression, c.expression);
    }
    // A device without its collector: input 1 still toggles, 2 and 3 do not.
    m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_pDevice.get(), nullptr);
    kvo::base::AssertCapture asserts;
    m_pHost->m_Panel.OnInputClicked(1);
    ASSERT_EQ(asserts.reports().size(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"pSD!=0");
    m_pHost->m_Panel.OnInputClicked(0);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x6);
}

}  // namespace
