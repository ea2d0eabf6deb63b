// The monitor control over the runtime's test device model: connecting to a
// channel, the compact state and its refresh on the runtime's notice, the
// window size, switching on and off, and the status button's hardware
// configuration dialog (scripted through the modal responder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>

#include "COMBaseMonitor.h"
#include "CtrlApp.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "model_fixture.h"
#include "monitor_ids.h"

namespace {

using kvo::sdk::test::CLSID_FakeDetector;
using kvo::sdk::test::FakeROConfig;
namespace drive = kvo::user::drive;

KVO_DEFINE_GUID(LIBID_MonTest, 0x6d0c4e10, 0x21a7, 0x4c3b, 0x9f, 0x42, 0x5e, 0x17, 0x80, 0x3a, 0x66, 0x01);
KVO_DEFINE_GUID(CLSID_MonTestMonitor, 0x6d0c4e10, 0x21a7, 0x4c3b, 0x9f, 0x42, 0x5e, 0x17, 0x80, 0x3a, 0x66, 0x02);
constexpr TCHAR kszMonTest[] = L"MonTest";
constexpr long kDevNo = 5;

// A state whose answers the test sets.
class ScriptState : public kvo::sdk::test::FakeState {
public:
    bool IsReady() override { return ready; }
    bool IsBusy() override { return busy; }
    bool GetError(long* pSeverity, long* pCode) override {
        if (pSeverity) *pSeverity = severity;
        if (pCode) *pCode = 7;
        return error;
    }
    void GetStateText(CString& t) override { t = text; }

    bool ready = true;
    bool busy = false;
    bool error = false;
    long severity = 0;
    CString text = L"Ready";
};

// The module's hardware dialog: its caption is the title the control
// gives it, its field the serial number of its configuration copy.
class ScriptRODialog : public CDialog, public CROConfigDlg {
public:
    ScriptRODialog(CDevice* device, CWnd* parent) : CDialog(IDD_MONTEST_RO_CONFIG, parent), CROConfigDlg(device) {}
    INT_PTR DoModal() override { return CDialog::DoModal(); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(GetTitle());
        if (auto* config = dynamic_cast<FakeROConfig*>(m_pConfig))
            SetDlgItemText(IDC_MONTEST_SERIAL_EDIT, config->m_strSerial);
        return TRUE;
    }
    void OnOK() override {
        if (auto* config = dynamic_cast<FakeROConfig*>(m_pConfig)) GetDlgItemText(IDC_MONTEST_SERIAL_EDIT, config->m_strSerial);
        CDialog::OnOK();
    }
};

class MonitorFactory : public kvo::sdk::test::FakeFactory {
public:
    MonitorFactory() : FakeFactory("montest") {}
    IState* CreateState(REFCLSID kind) override { return kind == CLSID_FakeDetector ? new ScriptState : nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override {
        ++dialogsMade;
        return makeDialogs ? new ScriptRODialog(device, parent) : nullptr;
    }
    bool makeDialogs = true;
    int dialogsMade = 0;
};

// A panel that counts the control's calls and shows the state text.
class TestMonitor : public COMBaseMonitor<TestMonitor, &LIBID_MonTest, &CLSID_MonTestMonitor, &CLSID_FakeDetector,
                                          kszMonTest, 7> {
public:
    enum { IDD = IDD_MONTEST_PANEL };

    void InitControls() override {
        ++resets;
        if (m_hWnd) ::SetDlgItemInt(m_hWnd, IDC_MONTEST_RESETS, static_cast<UINT>(resets), FALSE);
    }
    void DoDataExchange(CDataExchange* pDX) override {
        ++exchanges;
        CString text = L"-";
        if (IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr) state->GetStateText(text);
        DDX_Text(pDX, IDC_MONTEST_STATE, text);
    }
    void UpdateView() override { ++views; }
    void OnTurnOnOff(bool on) override { turns.push_back(on); }

    int resets = 0;
    int exchanges = 0;
    int views = 0;
    std::vector<bool> turns;
};

void startAtlModule() {
    static const bool started = [] {
        static CComModule module;
        static _ATL_OBJMAP_ENTRY none[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
        module.Init(none, AfxGetInstanceHandle());
        return true;
    }();
    (void)started;
}

struct Flags {
    SHORT ready = -5, run = -5, error = -5, p1 = -5, p2 = -5;
    std::wstring comment;
};

class MonitorControl : public ::testing::Test {
protected:
    void SetUp() override {
        startAtlModule();
        m_pApp = new CCtrlApp(L"montest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        CDevice* device = m_Factory.CreateDevice(kDevNo);
        ASSERT_EQ(RegisterDevice(device), 0);
        device->EnsureSubDevices();
        m_pDevice = device;
        ASSERT_NE(Channel(0), nullptr);
        m_Parent = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_EQ(TestMonitor::_CreatorClass::CreateInstance(nullptr, IID_IMonitor, reinterpret_cast<void**>(&m_pItf)),
                  S_OK);
        m_pMonitor = static_cast<TestMonitor*>(m_pItf);
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        if (m_pItf) m_pItf->Release();
        if (::IsWindow(m_Parent)) ::DestroyWindow(m_Parent);
        SetDemoMode(0);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    HWND CreateWindow() {
        RECT r{0, 0, 300, 60};
        return m_pMonitor->CreateControlWindow(m_Parent, r);
    }
    CSubDevice* Channel(long n) const { return m_pDevice->GetSubDevice(n, CLSID_FakeDetector); }
    ScriptState& State(long n) const { return *dynamic_cast<ScriptState*>(Channel(n)->GetState()); }
    Flags Current() {
        Flags f;
        BSTR text = nullptr;
        EXPECT_EQ(m_pItf->GetCurrentState(&f.ready, &f.run, &f.error, &f.p1, &f.p2, &text), S_OK);
        f.comment = text ? text : L"";
        ::SysFreeString(text);
        return f;
    }
    std::wstring PanelText() const { return drive::text(drive::findById(m_pMonitor->m_hWnd, IDC_MONTEST_STATE)); }
    HWND StatusButton() const { return drive::findById(m_pMonitor->m_hWnd, IDC_MONTEST_STATUS_BUTTON); }

    MonitorFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    CDevice* m_pDevice = nullptr;
    HWND m_Parent = nullptr;
    IMonitor* m_pItf = nullptr;
    TestMonitor* m_pMonitor = nullptr;
};

// Before any connection the station sees "no state": an error with the
// runtime's text; the flags are 1 or 0, never -1.
TEST_F(MonitorControl, UnconnectedReportsNoState) {
    const Flags f = Current();
    EXPECT_EQ(f.ready, 0);
    EXPECT_EQ(f.run, 0);
    EXPECT_EQ(f.error, 1);
    EXPECT_EQ(f.p1, 0);
    EXPECT_EQ(f.p2, 0);
    EXPECT_EQ(f.comment, L"Not Connected");
    // A missing out-value is refused before anything is written.
    SHORT ready = -5;
    EXPECT_EQ(m_pItf->GetCurrentState(&ready, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(ready, -5);
}

TEST_F(MonitorControl, ConnectHandsTheWindowToTheChannelAndShowsIt) {
    const HWND hWnd = CreateWindow();
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(m_pMonitor->resets, 0) << "window creation alone resets nothing";
    EXPECT_EQ(m_pMonitor->exchanges, 0);
    EXPECT_EQ(drive::text(StatusButton()), L"HW Status");

    EXPECT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    EXPECT_EQ(Channel(0)->GetAttachedCount(), 1);
    EXPECT_EQ(m_pMonitor->resets, 1);
    EXPECT_EQ(PanelText(), L"Ready");
    const Flags f = Current();
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(f.comment, L"; Ready");
}

// A device the runtime does not hold: both lookups report it, the control
// stays unconnected, and the panel is still reset.
TEST_F(MonitorControl, ConnectToAnUnknownDeviceFailsAndStillResets) {
    CreateWindow();
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(m_pItf->ConnectDevice(99, 0), E_INVALIDARG);
    std::vector<std::wstring> expressions;
    for (const auto& r : asserts.reports()) expressions.push_back(r.expression);
    EXPECT_EQ(expressions, (std::vector<std::wstring>{L"pDev", L"pDev", L"false"}));
    EXPECT_EQ(m_pMonitor->resets, 1);
    EXPECT_EQ(Current().comment, L"Not Connected");
    EXPECT_EQ(m_pItf->ConnectDevice(kDevNo, 9), E_INVALIDARG) << "no such channel";
}

// A control bound again leaves its earlier channel, also when the new
// binding fails: the earlier channel must not post to it any more.
TEST_F(MonitorControl, ReconnectLeavesTheEarlierChannel) {
    CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 1), S_OK);
    EXPECT_EQ(Channel(0)->GetAttachedCount(), 0);
    EXPECT_EQ(Channel(1)->GetAttachedCount(), 1);
    kvo::base::AssertCapture quiet;
    EXPECT_EQ(m_pItf->ConnectDevice(kDevNo, 7), E_INVALIDARG);
    EXPECT_EQ(Channel(1)->GetAttachedCount(), 0);
}

// Connected before its window exists, the control registers the window and
// shows the channel once the window is made.
TEST_F(MonitorControl, ConnectedBeforeTheWindowShowsTheChannelWhenItIsMade) {
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    EXPECT_EQ(m_pMonitor->exchanges, 0);
    CreateWindow();
    EXPECT_EQ(m_pMonitor->resets, 1);
    EXPECT_EQ(PanelText(), L"Ready");
    Channel(0)->NotifyStateChanged();
    const int before = m_pMonitor->exchanges;
    drive::pump();
    EXPECT_GT(m_pMonitor->exchanges, before) << "the notice reached the window made after the connection";
}

// The runtime's notice recomputes the state and refreshes the panel; which
// severities count as an error.
TEST_F(MonitorControl, NoticeRefreshesStateAndPanel) {
    CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    struct Case {
        bool error;
        long severity;
        SHORT isError;
    } cases[] = {{true, 5, 0}, {true, 3, 0}, {true, 12, 1}, {true, 0, 1}, {false, 12, 0}};
    for (const Case& c : cases) {
        ScriptState& s = State(0);
        s.error = c.error;
        s.severity = c.severity;
        s.busy = true;
        s.ready = false;
        s.text.Format(L"state %d/%ld", c.error ? 1 : 0, c.severity);
        Channel(0)->NotifyStateChanged();
        drive::pump();
        const Flags f = Current();
        EXPECT_EQ(f.error, c.isError) << c.error << " " << c.severity;
        EXPECT_EQ(f.run, 1);
        EXPECT_EQ(f.ready, 0);
        EXPECT_EQ(f.comment, L"; " + std::wstring(s.text));
        EXPECT_EQ(PanelText(), std::wstring(s.text));
    }
    EXPECT_GE(m_pMonitor->views, 6);
}

// The subdevice is told of a change of the compact state, once; a refresh
// that finds the same state tells nothing. Letter case is a change.
TEST_F(MonitorControl, OnlyAChangedStateIsAnnounced) {
    const HWND hWnd = CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    drive::pump();
    EXPECT_FALSE(kvo::user::isMessageQueued(hWnd, WM_KVO_STATUS_NOTICE));
    m_pMonitor->Refresh();
    EXPECT_FALSE(kvo::user::isMessageQueued(hWnd, WM_KVO_STATUS_NOTICE)) << "same state";
    State(0).text = L"READY";
    m_pMonitor->Refresh();
    EXPECT_TRUE(kvo::user::isMessageQueued(hWnd, WM_KVO_STATUS_NOTICE));
    drive::pump();
    EXPECT_FALSE(kvo::user::isMessageQueued(hWnd, WM_KVO_STATUS_NOTICE)) << "no echo of the echo";
}

TEST_F(MonitorControl, TurnOnAndOffReachTheHook) {
    EXPECT_EQ(m_pItf->TurnOn(), S_OK);
    EXPECT_EQ(m_pItf->TurnOff(), S_OK);
    EXPECT_EQ(m_pMonitor->turns, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_pItf->get_Implemented(), S_OK);
}

TEST_F(MonitorControl, WindowSizeIsThePanelsOuterSize) {
    LONG height = -3;
    LONG width = -3;
    {
        kvo::base::AssertCapture asserts;
        EXPECT_EQ(m_pItf->GetWindowSize(&height, nullptr), E_INVALIDARG);
        EXPECT_EQ(asserts.count(), 1u);
    }
    EXPECT_EQ(height, -3);
    // Asked before the control has a parent (from the template) and after.
    EXPECT_EQ(m_pItf->GetWindowSize(&height, &width), S_OK);
    EXPECT_EQ(width, kvo::user::dialogUnitsToPixelsX(200));
    EXPECT_EQ(height, kvo::user::dialogUnitsToPixelsY(40));
    // The extent the container is told is the same panel in HIMETRIC.
    SIZEL pixels{kvo::user::dialogUnitsToPixelsX(200), kvo::user::dialogUnitsToPixelsY(40)};
    SIZEL expected{};
    AtlPixelToHiMetric(&pixels, &expected);
    IOleObject* ole = nullptr;
    ASSERT_EQ(m_pItf->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    SIZEL extent{};
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    ole->Release();
    EXPECT_EQ(extent.cx, expected.cx);
    EXPECT_EQ(extent.cy, expected.cy);
    CreateWindow();
    height = width = 0;
    EXPECT_EQ(m_pItf->GetWindowSize(&height, &width), S_OK);
    EXPECT_EQ(width, kvo::user::dialogUnitsToPixelsX(200));
    EXPECT_EQ(height, kvo::user::dialogUnitsToPixelsY(40));
}

// The status button opens the instrument's read-only configuration titled
// as the connection stands; only the demo instrument takes what the user
// changed there.
TEST_F(MonitorControl, StatusButtonShowsTheHardwareConfiguration) {
    CreateWindow();
    drive::click(StatusButton());
    EXPECT_EQ(m_Factory.dialogsMade, 0) << "nothing before a connection";
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    auto* ro = dynamic_cast<FakeROConfig*>(m_pDevice->GetROConfig());
    ASSERT_NE(ro, nullptr);
    ro->m_strSerial = L"SN-1";

    struct Case {
        bool demo;
        const wchar_t* caption;
        const wchar_t* serialAfter;
    } cases[] = {{false, L"No Communication", L"SN-1"}, {true, L"Demo", L"SN-2"}};
    for (const Case& c : cases) {
        SetDemoMode(c.demo ? 1 : 0);
        std::wstring caption;
        std::wstring shownSerial;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            caption = drive::text(dialog);
            HWND edit = drive::findById(dialog, IDC_MONTEST_SERIAL_EDIT);
            shownSerial = drive::text(edit);
            drive::type(edit, L"SN-2");
            drive::click(drive::findById(dialog, IDOK));
        });
        drive::click(StatusButton());
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(shownSerial, L"SN-1");
        EXPECT_EQ(std::wstring(ro->m_strSerial), c.serialAfter);
    }
    EXPECT_EQ(m_Factory.dialogsMade, 2);

    // A factory that makes no dialog is reported; nothing else happens.
    m_Factory.makeDialogs = false;
    kvo::base::AssertCapture asserts;
    drive::click(StatusButton());
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"pDlg.get()");
}

// Only a click of the status button opens the dialog; other notifications
// of it go on to the composite control.
TEST_F(MonitorControl, StatusButtonNotificationOtherThanClickIsNotTaken) {
    const HWND hWnd = CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDC_MONTEST_STATUS_BUTTON, BN_SETFOCUS),
                   reinterpret_cast<LPARAM>(StatusButton()));
    EXPECT_EQ(m_Factory.dialogsMade, 0);
}

TEST_F(MonitorControl, DestroyedWindowLeavesTheChannel) {
    const HWND hWnd = CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    ASSERT_EQ(Channel(0)->GetAttachedCount(), 1);
    ::DestroyWindow(hWnd);
    EXPECT_EQ(Channel(0)->GetAttachedCount(), 0);
}

// The station deletes the device under a connected monitor: the next
// refresh finds it gone and reports "no state" instead of reading it.
TEST_F(MonitorControl, DeviceDeletedUnderTheMonitorIsForgotten) {
    const HWND hWnd = CreateWindow();
    ASSERT_EQ(m_pItf->ConnectDevice(kDevNo, 0), S_OK);
    DeleteDevice(kDevNo);
    m_pDevice = nullptr;
    ::SendMessageW(hWnd, WM_KVO_STATUS_NOTICE, 0, 0);
    EXPECT_EQ(Current().comment, L"Not Connected");
    EXPECT_EQ(Current().error, 1);
    drive::click(StatusButton());
    EXPECT_EQ(m_Factory.dialogsMade, 0);
}

}  // namespace
