// The PDA monitor's panel in its dialog over a Qor device whose stream took
// a spectrum line: what it draws in which state, its ranges, band, lines,
// summary line and overlay.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <afxwin.h>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "../stream/qor_line_writer.h"
#include "COMQor_PDADetectorMonitor.h"
#include "CtrlApp.h"
#include "QorDevice.h"
#include "QorFactory.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTexts.h"
#include "Qor_PDADetectorMonitorPanel.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "qor_pda_monitor_ids.h"

namespace {

namespace drive = kvo::user::drive;

// Dialog 1102 as the monitor control holds it, with the panel's exchange.
class QorPdaPanelHost : public CDialog {
public:
    // The dialog is made by Create rather than DoModal, so the test keeps control after it opens
    // and can refresh the panel as often as it likes.
    QorPdaPanelHost() : CDialog(IDD_QOR_PDA_MONITOR) {}
    // The window goes here, in the derived destructor, because m_Panel is still alive at this
    // point. By the time the CDialog destructor runs the panel has already been destroyed.
    ~QorPdaPanelHost() override {
        if (GetSafeHwnd()) DestroyWindow();
    }
    bool Open(HWND parent) { return Create(IDD_QOR_PDA_MONITOR, CWnd::FromHandle(parent)) != FALSE; }
    std::wstring Summary() { return drive::text(::GetDlgItem(m_hWnd, IDC_QOR_PDA_SUMMARY)); }
    // UpdateData ends up here, so each refresh in these tests is one run of the panel's own
    // exchange. The host adds no fields of its own to it.
    void DoDataExchange(CDataExchange* pDX) override { m_Panel.DoDataExchange(pDX); }

    CQor_PDADetectorMonitorPanel m_Panel;
};

// Fixture with an application, one device and a bare parent window. A test usually feeds a line
// with Spectrum, opens the panel with Open, then changes the record's state and calls Refresh to
// see the panel drawn again.
class QorPdaMonitor : public ::testing::Test {
protected:
    QorPdaMonitor() {
        // MFC records the application object in whichever module state is current, so the
        // fixture's own state has to be active before CCtrlApp is constructed. The other methods
        // that touch MFC windows switch to it in the same way.
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorPdaMonitorTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice = std::make_unique<CQorDevice>();
        m_pDevice->Init(1);
        auto* rw = new CQorRWConfig;
        auto* ro = new CQorROConfig;
        rw->SetDefault();
        ro->SetDefault();
        // This range is what the graph spans as long as no spectrum is drawn. The setup test
        // expects exactly 190 to 700 on its x axis.
        ro->m_nWLMin = 190;
        ro->m_nWLMax = 700;
        m_pDevice->SetRWConfig(rw);
        m_pDevice->SetROConfig(ro);
        const int wavelengths[4] = {230, 254, 280, 320};
        Stream().SetWavelengths(wavelengths);
        Stream().SetPdaRange(240, 260);
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
    }
    ~QorPdaMonitor() override {
        AFX_MANAGE_STATE(&m_State);
        // The panel holds a plain pointer to the device, so the host must go before the device
        // does. The messages left over from both windows are pumped while the device still exists.
        m_pHost.reset();
        ::DestroyWindow(m_Station);
        drive::pump();
        m_pDevice.reset();
        // One test switches the demo mode on. Resetting it here keeps the DEMO overlay out of the
        // tests that follow.
        SetDemoMode(0);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    CQorStream& Stream() { return m_pDevice->GetQorRecord().m_Stream; }
    // A spectrum line from `first` nm in `step` nm steps, and the device's state.
    void Spectrum(unsigned first, const std::vector<double>& values, int state, unsigned step = 1,
                  unsigned status = 0) {
        // Every point gets the same status. Four values from 250 in steps of 2 give items at 250,
        // 252, 254 and 256.
        std::vector<qor_lines::Point> points;
        for (double v : values) points.push_back({v, status});
        const std::string line = qor_lines::saLine(first, step, points, 3, static_cast<unsigned>(state));
        QorStreamOutput out;
        Stream().Take(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()), 1000.0, out);
        // A failed ASSERT only leaves this helper, not the calling test. The state below would
        // then stay unset and the test would go on with the old one.
        ASSERT_TRUE(out.Taken);
        m_pDevice->GetQorRecord().m_nState = state;
    }
    // Bind comes before the window is created because CDialog already runs an exchange while it
    // initialises, and the panel needs its device for that. The explicit UpdateData afterwards
    // fills the graph that InitControls has set up.
    QorPdaPanelHost& Open() {
        AFX_MANAGE_STATE(&m_State);
        m_pHost = std::make_unique<QorPdaPanelHost>();
        m_pHost->m_Panel.Bind(m_pDevice.get());
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() {
        AFX_MANAGE_STATE(&m_State);
        m_pHost->UpdateData(FALSE);
    }
    CSimpleGraph& Graph() { return m_pHost->m_Panel.m_Graph; }
    // True only if all the lines are visible. A false result means that at least one is hidden,
    // not that every one of them is.
    bool LinesShown() {
        bool shown = true;
        for (unsigned i = 0; i < CQor_PDADetectorMonitorPanel::kLines; ++i) shown = shown && Graph().GetVLine(i)->m_bVisible;
        return shown;
    }

    // Declared first and so destroyed last, after the members that were created under it.
    AFX_MODULE_STATE m_State{TRUE};
    CQorFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CQorDevice> m_pDevice;
    HWND m_Station = nullptr;
    std::unique_ptr<QorPdaPanelHost> m_pHost;
};

}  // namespace

TEST_F(QorPdaMonitor, TheGraphIsSetUpOverTheInstrumentsRange) {
    Open();
    GraphPlot* plot = Graph().GetPlot(0);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->m_strName, CString(L"Abs scan"));
    // A COLORREF holds its bytes as 0x00BBGGRR, so 0xC00000 is a dark blue, not a red. The band's
    // 0xC0FFFF below is a light yellow for the same reason.
    EXPECT_EQ(plot->m_crColor, static_cast<COLORREF>(0xC00000));
    EXPECT_EQ(Graph().GetPlot(1), nullptr);
    for (unsigned i = 0; i < 4; ++i) {
        GraphVLine* line = Graph().GetVLine(i);
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(line->m_strName, CString(L"wl-line"));
        EXPECT_EQ(line->m_crColor, static_cast<COLORREF>(0xC0C0C0));
    }
    EXPECT_EQ(Graph().GetVLine(4), nullptr);
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({190.0, 700.0, -0.1, 0.1}));
    ASSERT_NE(Graph().GetBand(0), nullptr);
    EXPECT_EQ(Graph().GetBand(0)->m_crColor, static_cast<COLORREF>(0xC0FFFF));
    EXPECT_FALSE(Graph().IsLegendShown());

    // A second connection builds the same graph, not a second set.
    m_pHost->m_Panel.InitControls();
    EXPECT_EQ(Graph().GetPlot(1), nullptr);
    EXPECT_EQ(Graph().GetVLine(4), nullptr);
    EXPECT_EQ(Graph().GetBand(1), nullptr);
}

TEST_F(QorPdaMonitor, AStreamingInstrumentsSpectrumIsDrawnWithItsLinesAndBand) {
    Spectrum(250, {-2.0, 10.0, 150.0, 40.0}, QOR_STATE_CONT_SCAN);
    QorPdaPanelHost& host = Open();
    EXPECT_EQ(host.Summary(), L"Wavelength [nm]: 250 - 253, Abs [mAU]: min -2.0; max 150.0");
    GraphPlot* plot = Graph().GetPlot(0);
    ASSERT_EQ(plot->m_Y.size(), 4u);
    EXPECT_DOUBLE_EQ(plot->m_X[0], 250.0);
    EXPECT_DOUBLE_EQ(plot->m_X[3], 253.0);
    EXPECT_DOUBLE_EQ(plot->m_Y[2], 150.0);
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x0, 250.0);
    EXPECT_DOUBLE_EQ(x1, 253.0);
    // The margin is a twentieth of the span on each side: 150 - (-2) = 152, and 152 / 20 = 7.6.
    EXPECT_NEAR(y0, -2.0 - 7.6, 1e-9);
    EXPECT_NEAR(y1, 150.0 + 7.6, 1e-9);
    EXPECT_DOUBLE_EQ(Graph().GetBand(0)->m_dFrom, 240.0) << "the PDA's scan range";
    EXPECT_DOUBLE_EQ(Graph().GetBand(0)->m_dTo, 260.0);
    EXPECT_TRUE(LinesShown());
    // 320 lies outside the drawn 250 to 253. Visibility here is the line's own flag and does not
    // depend on whether its position falls within the axis.
    EXPECT_DOUBLE_EQ(Graph().GetVLine(3)->m_dPosition, 320.0);
    EXPECT_EQ(std::wstring(Graph().GetMessageText()), L"") << "measuring: no overlay";
}

// A line whose items lie 2 nm apart is drawn over every nm it covers (the
// points between its items interpolated), each point with its status.
TEST_F(QorPdaMonitor, PointsCoverTheLinesRangeWithTheirStatus) {
    Spectrum(250, {1.0, 2.0, 3.0, 4.0}, QOR_STATE_CONT_SCAN, 2, 1);
    Open();
    GraphPlot* plot = Graph().GetPlot(0);
    // Four items 2 nm apart reach from 250 to 256, which is seven points at 1 nm. Point 1 at 251
    // is halfway between 1.0 and 2.0, hence 1.5.
    ASSERT_EQ(plot->m_X.size(), 7u);
    EXPECT_DOUBLE_EQ(plot->m_X[6], 256.0);
    EXPECT_DOUBLE_EQ(plot->m_Y[1], 1.5);
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x1, 256.0);
    EXPECT_EQ(plot->m_Flags, std::vector<int>(7, 1));
}

// Below 100 mAU the range still reaches 100 plus the margin.
TEST_F(QorPdaMonitor, LowValuesStillShowUpTo100) {
    Spectrum(300, {0.0, 20.0, 40.0}, QOR_STATE_CONT_SCAN);
    Open();
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    // The top is raised from 40 to 100 before the margin is taken, so the span is 100 and a
    // twentieth of it is 5 on each side.
    EXPECT_NEAR(y0, -5.0, 1e-9);
    EXPECT_NEAR(y1, 105.0, 1e-9);
}

TEST_F(QorPdaMonitor, OnlyAStreamingStateDrawsTheSpectrum) {
    struct Case {
        int state;
        bool drawn;
        const wchar_t* overlay;
    } cases[] = {
        {QOR_STATE_MEASURING, false, L""},         {QOR_STATE_CONT_SCAN, true, L""},
        {QOR_STATE_AUTOZERO, true, L"Autozero"},   {QOR_STATE_IDLE, false, L"Lamp is OFF"},
        {-1, false, L"Lamp is OFF"},               {QOR_STATE_FACTORY_CAL, false, L"Service"},
        {QOR_STATE_INIT_LAMP, false, L"Lamp is Not Ready"},
    };
    // The line is taken once, before the loop. The cases change only the state, so a spectrum that
    // disappears or comes back does so because of the state and not because of new data.
    Spectrum(250, {1.0, 2.0, 3.0}, QOR_STATE_CONT_SCAN);
    QorPdaPanelHost& host = Open();
    for (const Case& c : cases) {
        m_pDevice->GetQorRecord().m_nState = c.state;
        Refresh();
        EXPECT_EQ(Graph().GetPlot(0)->m_Y.size(), c.drawn ? 3u : 0u) << c.state;
        EXPECT_EQ(LinesShown(), c.drawn) << c.state;
        EXPECT_EQ(host.Summary().empty(), !c.drawn) << c.state;
        EXPECT_EQ(std::wstring(Graph().GetMessageText()), c.overlay) << c.state;
    }
}

TEST_F(QorPdaMonitor, TheDemoInstrumentSaysSoWhileItMeasures) {
    {
        AFX_MANAGE_STATE(&m_State);
        SetDemoMode(1);
    }
    Open();
    m_pDevice->GetQorRecord().m_nState = QOR_STATE_MEASURING;
    Refresh();
    // Without the demo mode the measuring state has an empty overlay. A lamp message takes
    // precedence over DEMO, as the idle state shows next.
    EXPECT_EQ(std::wstring(Graph().GetMessageText()), L"DEMO");
    m_pDevice->GetQorRecord().m_nState = QOR_STATE_IDLE;
    Refresh();
    EXPECT_EQ(std::wstring(Graph().GetMessageText()), L"Lamp is OFF");
}

TEST_F(QorPdaMonitor, WithoutADeviceThePanelIsReportedAndKeepsWhatItShows) {
    Spectrum(250, {1.0, 2.0}, QOR_STATE_CONT_SCAN);
    QorPdaPanelHost& host = Open();
    // The capture starts after Open, so the single report expected below comes from the refresh
    // without a device.
    kvo::base::AssertCapture reports;
    host.m_Panel.Bind(nullptr);
    Refresh();
    EXPECT_EQ(reports.count(), 1u);
    EXPECT_EQ(Graph().GetPlot(0)->m_Y.size(), 2u);
}

// The control the station creates holds dialog 1102 with the graph window.
TEST_F(QorPdaMonitor, TheControlShowsThePanelsDialog) {
    // This control brings its own dialog and has no part in the fixture's host, so m_pHost stays
    // null and the teardown has no panel to release.
    frametest::Hosted<COMQor_PDADetectorMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    HWND graph = ::GetDlgItem(host.window(), IDC_QOR_PDA_GRAPH);
    ASSERT_NE(graph, nullptr);
    wchar_t name[32] = {};
    ::GetClassNameW(graph, name, 32);
    EXPECT_EQ(std::wstring(name), SIMPLEGRAPH_CLASSNAME);
    EXPECT_NE(::GetDlgItem(host.window(), IDC_QOR_PDA_SUMMARY), nullptr);
    EXPECT_EQ(host.control->GetDialogID(), 1102u);
}
