// The property control's window: which standard items a user sees and may
// use, bound and unbound, read-only or not; the status display following
// the channel's state on the runtime's notice; loading and sending the
// method and the hardware configuration from the buttons; the read-only
// pages; and the layout when the station resizes the control.
#include <gtest/gtest.h>

#include <filesystem>

#include "propctl_fixture.h"

namespace {

using namespace proptest;
namespace drive = kvo::user::drive;
using kvo::sdk::test::FakeDevice;
using kvo::sdk::test::FakeROConfig;

// These are dialog item ids, as GetDlgItem takes them. ShowControls counts in role numbers
// instead: role 4, for one, is the status item 210.
constexpr int kLoad = 211, kSend = 212, kConfig = 214, kStatus = 210, kText = 213, kCaption = 1001,
              kSubject = 1000, kSpare = 1002;

// Gives the child's rectangle in the parent's client coordinates. MapWindowPoints converts from
// the screen (the null window) and takes the RECT as its two corner points, so places can be
// compared wherever the host window stands on the screen.
RECT placeIn(HWND parent, HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Each test starts with device 1 in the module and an activated control that has neither a binding
// nor a method. The tests call put_Device and giveMethod themselves, because the unbound control
// and the order of the two calls are part of what they check.
class PropertyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        device = module.addDevice(1);
        ASSERT_TRUE(device);
        ASSERT_EQ(host.activate(), S_OK);
    }
    // GetDlgItem finds direct children only. The fields on the method pages lie deeper and are
    // looked up with drive::findById.
    HWND item(int id) const { return ::GetDlgItem(host.window(), id); }
    CSubDevice* channel(long n) const { return device->GetSubDevice(n, CLSID_FakeDetector); }
    // Writing through this pointer changes the channel's state silently. The control shows the
    // change only after NotifyStateChanged and a drive::pump that lets its window handle the
    // notice.
    PropState* stateOf(long n) const { return dynamic_cast<PropState*>(channel(n)->GetState()); }
    InstrumentProtocol* protocolOf(long n) const { return dynamic_cast<InstrumentProtocol*>(channel(n)->GetProtocol()); }

    // Members are destroyed in reverse order, so the control in host goes before the module that
    // owns the devices it may be bound to.
    PropModule module;
    // Owned by module. After deleteDevice it must not be used again, and neither may channel(),
    // stateOf() and protocolOf(), which go through it.
    FakeDevice* device = nullptr;
    frametest::Hosted<CPropDetectorControl> host;
};

TEST_F(PropertyWindow, ItemsShownFollowTheBinding) {
    struct Role {
        int item;
        bool unbound;
        bool bound;
    };
    // Load, configuration, status and subject appear with a binding, and the caption shows either
    // way. The send button, the text item and the spare one stay hidden even when bound.
    const Role roles[] = {{kLoad, false, true},   {kSend, false, false},   {kConfig, false, true},
                          {kStatus, false, true}, {kText, false, false},   {kCaption, true, true},
                          {kSubject, false, true}, {kSpare, false, false}};
    // The method is given before any device, so the first pass checks a control that has its pages
    // but no binding.
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    for (const Role& r : roles) EXPECT_EQ(drive::isVisible(item(r.item)), r.unbound) << "unbound, item " << r.item;
    // The configuration button stands where the load button would be.
    EXPECT_EQ(placeIn(host.window(), item(kConfig)).left, placeIn(host.window(), item(kLoad)).left);
    EXPECT_EQ(placeIn(host.window(), item(kConfig)).top, placeIn(host.window(), item(kLoad)).top);

    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    for (const Role& r : roles) EXPECT_EQ(drive::isVisible(item(r.item)), r.bound) << "bound, item " << r.item;

    // A channel without a subdevice leaves the control unbound.
    kvo::base::AssertCapture asserts;
    // put_Device answers S_OK even though channel 9 has no subdevice. The failed binding shows
    // only in m_bFakeConfig, the null m_pDevice and the items going back to their unbound
    // visibility.
    ASSERT_EQ(host.control->put_Device(1, 9, nullptr), S_OK);
    EXPECT_TRUE(host.control->m_bFakeConfig);
    EXPECT_EQ(host.control->m_pDevice, nullptr);
    for (const Role& r : roles) EXPECT_EQ(drive::isVisible(item(r.item)), r.unbound) << "rebound, item " << r.item;
}

TEST_F(PropertyWindow, CaptionsNameTheKindAndTheDevice) {
    // Set before the method is given, because the control takes the device's texts over together
    // with a method.
    device->SetText(10000, L"Lab Detector");
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    EXPECT_EQ(drive::text(item(kLoad)), L"Get Method from Detector");
    EXPECT_EQ(drive::text(item(kSend)), L"Send Method to Detector");
    EXPECT_EQ(drive::text(item(kConfig)), L"Detector Configuration");
    EXPECT_EQ(drive::text(item(kCaption)), L"Lab Detector - Detector");
    EXPECT_EQ(drive::text(item(kSubject)), L"Detector Method");

    // A second kind of control on the same device shows which words come from the kind. It gets no
    // method, so its caption reads "Device 1" although the device already has the text "Lab
    // Detector".
    frametest::Hosted<CPropPDAControl> pda;
    ASSERT_EQ(pda.activate(), S_OK);
    ASSERT_EQ(pda.control->put_Device(1, 0, nullptr), S_OK);
    HWND pdaWindow = pda.window();
    EXPECT_EQ(drive::text(::GetDlgItem(pdaWindow, kLoad)), L"Get Method from PDA Detector");
    EXPECT_EQ(drive::text(::GetDlgItem(pdaWindow, kCaption)), L"Device 1 - PDA Detector")
        << "the device's texts come with a method; until then the device names itself";
    EXPECT_EQ(drive::text(::GetDlgItem(pdaWindow, kSubject)), L"PDA Detector Method");
}

// The load and send flags follow the channel's state; read-only disables
// the user's roles whatever the state.
TEST_F(PropertyWindow, EnabledRolesFollowTheStateAndReadOnly) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    PropState* state = stateOf(0);
    struct Case {
        const char* what;
        long state;
        bool busy;
        bool readOnly;
        bool load, send, config, text;
    };
    // Each row gives the state, busy and read-only, then the expected load, send, configuration
    // and text flags. Busy takes away only sending, state 0 takes away only loading, and read-only
    // takes away all four although state 1 alone would allow them.
    const Case cases[] = {
        {"ready", 1, false, false, true, true, true, true},
        {"busy", 1, true, false, true, false, true, true},
        {"state 0", 0, false, false, false, true, true, true},
        {"read-only", 1, false, true, false, false, false, false},
    };
    // The rows run on one control, so each sets all three inputs and thereby undoes the row
    // before. The "state 0" row, for instance, has to clear the busy flag left by "busy", or
    // sending would stay disabled.
    for (const Case& c : cases) {
        state->SetState(c.state);
        state->busy = c.busy;
        ASSERT_EQ(host.control->put_ReadOnly(c.readOnly ? 1 : 0), S_OK);
        channel(0)->NotifyStateChanged();
        drive::pump();
        EXPECT_EQ(drive::isEnabled(item(kLoad)), c.load) << c.what;
        EXPECT_EQ(drive::isEnabled(item(kSend)), c.send) << c.what;
        EXPECT_EQ(drive::isEnabled(item(kConfig)), c.config) << c.what;
        EXPECT_EQ(drive::isEnabled(item(kText)), c.text) << c.what;
        // The status item is a display and stays disabled in every row, while the caption stays
        // enabled even when the control is read-only.
        EXPECT_FALSE(drive::isEnabled(item(kStatus))) << c.what;
        EXPECT_TRUE(drive::isEnabled(item(kCaption))) << c.what;
    }
}

TEST_F(PropertyWindow, TheStatusDisplayFollowsTheChannelsNotices) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    PropState* state = stateOf(0);
    state->SetState(1);
    state->SetReady(true);
    channel(0)->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Ready");

    // The state changes here without a notice. The text must stay "Ready", which shows that the
    // control does not look at the state by itself.
    state->busy = true;
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Ready") << "nothing changes before the notice";
    channel(0)->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Busy");
    EXPECT_FALSE(drive::isEnabled(item(kSend)));

    // A message replaces the state text and leaves the buttons alone.
    state->busy = false;
    ::PostMessageW(host.window(), 0x0900, 4242, 0);
    // The channel is no longer busy at this point, yet the send button stays disabled below. The
    // message changes the text only, and the buttons wait for the next state notice.
    drive::pump();
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Message 4242");
    EXPECT_FALSE(drive::isEnabled(item(kSend)));

    // Another channel's notices do not reach this control.
    stateOf(1)->SetState(0);
    // Had this notice reached the control, the message text would have given way to a text made
    // from a state.
    channel(1)->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Message 4242");
}

TEST_F(PropertyWindow, LoadAndSendMoveTheMethodBetweenPagesAndInstrument) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    InstrumentProtocol* instrument = protocolOf(0);
    HWND range = drive::findById(host.window(), IDC_PROPCTL_RANGE);

    // The method brought 40 to the page, so a 250 in the range field after the click can only have
    // been read from the instrument.
    instrument->instrumentRange = 250.0;
    ASSERT_TRUE(drive::click(item(kLoad)));
    EXPECT_EQ(drive::text(range), L"250");
    EXPECT_TRUE(drive::isEnabled(item(kLoad))) << "the buttons come back after the transfer";

    // Role 2 is hidden by default; its command still sends, but only data
    // every page accepts.
    ASSERT_TRUE(drive::type(range, L"5000"));
    {
        // The value 5000 is refused and a message box comes up inside SendMessageW. The answer
        // must therefore be scripted beforehand, or the call would wait for a user.
        drive::Script script;
        script.answer(IDOK);
        ::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(kSend, 0), 0);
    }
    // The refusal comes before any transfer: no write is counted, and sentRange still has the -1
    // it holds while nothing has been sent.
    EXPECT_EQ(instrument->m_nWrites, 0);
    EXPECT_EQ(instrument->sentRange, -1.0);
    ASSERT_TRUE(drive::type(range, L"60"));
    ::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(kSend, 0), 0);
    EXPECT_EQ(instrument->sentRange, 60.0);

    // A notification other than a click is the sheet's, not a load.
    const int reads = instrument->m_nReads;
    ::SendMessageW(host.window(), WM_COMMAND, MAKEWPARAM(kLoad, 1), 0);
    // The high word of wParam carries the notification code. BN_CLICKED is 0, as in the send
    // commands above; the 1 here must leave the read count as it was.
    EXPECT_EQ(instrument->m_nReads, reads);
}

// Only the demo instrument takes changes made in the hardware dialog.
TEST_F(PropertyWindow, HardwareConfigurationIsCaptionedAndKeptOnlyInDemoMode) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    auto* ro = dynamic_cast<FakeROConfig*>(device->GetROConfig());
    ro->m_strSerial = L"SN-1";
    // The script plays the dialog's user: it records the title and serial number it was shown,
    // types a serial number and closes with the set answer.
    DialogScript& dialog = module.factory.dialog;

    ASSERT_TRUE(drive::click(item(kConfig)));
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.title, L"No Communication");
    EXPECT_EQ(dialog.serialSeen, L"SN-1");
    // The dialog was shown and edited, but outside demo mode the edit is dropped and the
    // configuration keeps SN-1.
    EXPECT_EQ(ro->m_strSerial, CString(L"SN-1"));

    {
        // Demo mode is set with the module's own state current. AFX_MANAGE_STATE gives the former
        // state back at the closing brace, so the clicks that follow run in the test's state
        // again.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        SetDemoMode(1);
    }
    ASSERT_TRUE(drive::click(item(kConfig)));
    EXPECT_EQ(dialog.title, L"Demo");
    EXPECT_EQ(ro->m_strSerial, CString(L"EDITED"));

    // Demo mode is still on, so only the cancel can keep the typed text out of the configuration.
    dialog.answer = IDCANCEL;
    dialog.serialTyped = L"CANCELLED";
    ASSERT_TRUE(drive::click(item(kConfig)));
    EXPECT_EQ(ro->m_strSerial, CString(L"EDITED"));
}

TEST_F(PropertyWindow, ReadOnlyPagesTakeNoTypingButKeepTheirTexts) {
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    HWND range = drive::findById(host.window(), IDC_PROPCTL_RANGE);
    HWND choice = drive::findById(host.window(), IDC_PROPCTL_CHOICE);
    HWND label = drive::findById(host.window(), IDC_PROPCTL_LABEL);
    ASSERT_TRUE(range && choice && label);

    ASSERT_EQ(host.control->put_ReadOnly(1), S_OK);
    // The edit is made read-only by its style, while the choice is disabled as a window. A test of
    // IsWindowEnabled alone would therefore miss the read-only edit.
    EXPECT_TRUE(::GetWindowLongW(range, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(drive::isEnabled(range)) << "a read-only edit stays enabled";
    EXPECT_FALSE(drive::isEnabled(choice));
    EXPECT_TRUE(drive::isEnabled(label));
    // The result of type is not checked, since the field may refuse the input. What counts is that
    // the 40 from the method tree is still there.
    drive::type(range, L"99");
    EXPECT_EQ(drive::text(range), L"40");

    ASSERT_EQ(host.control->put_ReadOnly(0), S_OK);
    EXPECT_FALSE(::GetWindowLongW(range, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(drive::isEnabled(choice));
}

// The station may make the control read-only before it hands the first
// method over: the pages made then are read-only too.
TEST_F(PropertyWindow, PagesMadeAfterReadOnlyAreReadOnly) {
    ASSERT_EQ(host.control->put_ReadOnly(1), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    HWND range = drive::findById(host.window(), IDC_PROPCTL_RANGE);
    ASSERT_TRUE(range);
    EXPECT_TRUE(::GetWindowLongW(range, GWL_STYLE) & ES_READONLY);
    // Starts at -1 so that the 0 expected below must have been written by get_Changed.
    short changed = -1;
    drive::type(range, L"99");
    ASSERT_EQ(host.control->get_Changed(&changed), S_OK);
    EXPECT_EQ(changed, 0);
}

TEST_F(PropertyWindow, GrowingTheControlGrowsTheTabsAndMovesTheButtonsDown) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    HWND window = host.window();
    HWND tabs = item(2060);
    // The page is found through a field lying on it. It is measured apart from the tab item
    // because both have to grow.
    HWND page = pageWindow(window, IDC_PROPCTL_RANGE);
    ASSERT_TRUE(tabs && page);
    const RECT tabBefore = placeIn(window, tabs);
    const RECT pageBefore = placeIn(window, page);
    const RECT loadBefore = placeIn(window, item(kLoad));
    const RECT captionBefore = placeIn(window, item(kCaption));
    RECT outer{};
    ::GetWindowRect(window, &outer);

    ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 30, outer.bottom - outer.top + 50,
                   SWP_NOMOVE | SWP_NOZORDER);
    drive::pump();

    // The window grew by 30 across and 50 down. Its frame keeps its size, so the inside gains the
    // same amounts, and the tab item must take up both with its top edge unmoved.
    const RECT tabAfter = placeIn(window, tabs);
    EXPECT_EQ(tabAfter.bottom - tabAfter.top, tabBefore.bottom - tabBefore.top + 50);
    EXPECT_EQ(tabAfter.right - tabAfter.left, tabBefore.right - tabBefore.left + 30);
    EXPECT_EQ(tabAfter.top, tabBefore.top);
    const RECT pageAfter = placeIn(window, page);
    EXPECT_EQ(pageAfter.bottom - pageAfter.top, pageBefore.bottom - pageBefore.top + 50);
    const RECT loadAfter = placeIn(window, item(kLoad));
    // The load button moves down by the full 50 and keeps its left edge and height, so the added
    // height goes to the tabs and not to the buttons.
    EXPECT_EQ(loadAfter.top, loadBefore.top + 50);
    EXPECT_EQ(loadAfter.left, loadBefore.left);
    EXPECT_EQ(loadAfter.bottom - loadAfter.top, loadBefore.bottom - loadBefore.top);
    EXPECT_EQ(placeIn(window, item(kCaption)).top, captionBefore.top) << "items above the tabs stay";
}

TEST_F(PropertyWindow, ShowControlsHandlesTheListedRolesOnly) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    HWND window = host.window();
    const RECT configBefore = placeIn(window, item(kConfig));

    // A role list ends at the first 0. From {4, 0, 1} only role 4 is hidden, and the 1 behind the
    // end has no effect.
    ShowControls(host.control, false, {4, 0, 1});
    EXPECT_FALSE(drive::isVisible(item(kStatus)));
    EXPECT_TRUE(drive::isVisible(item(kLoad))) << "nothing after 0 is read";

    ShowControls(host.control, true, {4, 0});
    EXPECT_TRUE(drive::isVisible(item(kStatus)));
    EXPECT_EQ(placeIn(window, item(kConfig)).left, configBefore.left) << "a single role moves nothing";

    // With kAllControlRoles in front, all eight items end up hidden although just one role number
    // follows it. The configuration button still takes the load button's place.
    ShowControls(host.control, false, {kvo::sdk::kAllControlRoles, 6});
    for (int id : {kLoad, kSend, kConfig, kStatus, kText, kCaption, kSubject, kSpare})
        EXPECT_FALSE(drive::isVisible(item(id))) << id;
    EXPECT_EQ(placeIn(window, item(kConfig)).left, placeIn(window, item(kLoad)).left);
}

// A control moved to another channel leaves the first one; a device
// deleted under a bound control is not touched when the control goes.
TEST_F(PropertyWindow, RebindingAndDeletedDevicesLeaveNoDanglingBinding) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    EXPECT_EQ(channel(0)->GetAttachedCount(), 1);
    {
        kvo::base::AssertCapture asserts;
        // The control goes straight from channel 0 to channel 1 without being unbound in between.
        // That raises the single assertion checked below, but the binding moves all the same, as
        // the attached counts show.
        ASSERT_EQ(host.control->put_Device(1, 1, nullptr), S_OK);
        EXPECT_EQ(expressions(asserts),
                  std::vector<std::wstring>{L"m_pSubDevice==0 || m_pSubDevice==GetSubDevice(DevNo, Channel)"});
    }
    EXPECT_EQ(channel(0)->GetAttachedCount(), 0);
    EXPECT_EQ(channel(1)->GetAttachedCount(), 1);

    // A known text from the new channel is put up first, so that a later read of the state would
    // have something to change.
    stateOf(1)->SetState(1);
    stateOf(1)->SetReady(true);
    channel(1)->NotifyStateChanged();
    drive::pump();
    ASSERT_EQ(drive::text(item(kStatus)), L"Fixture Status: Ready");

    module.deleteDevice(1);
    // The device and its channels are gone while the control is still bound. From here on the test
    // goes through the window only.
    device = nullptr;
    ::PostMessageW(host.window(), 0x0900, 0, 0);
    drive::pump();
    EXPECT_EQ(drive::text(item(kStatus)), L"Fixture Status: Ready") << "no state is read from a deleted channel";
}

TEST_F(PropertyWindow, AControlBoundBeforeItsWindowGetsTheNotices) {
    frametest::Hosted<CPropDetectorControl> late;
    // Bound before activate, when the control has no window for notices yet. The subscription must
    // still work once the window exists.
    ASSERT_EQ(late.control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_EQ(late.activate(), S_OK);
    ASSERT_EQ(giveMethod(late.control, methodTree(40.0, 5.0).get()), S_OK);
    stateOf(1)->SetState(1);
    stateOf(1)->SetReady(true);
    channel(1)->NotifyStateChanged();
    drive::pump();
    EXPECT_EQ(drive::text(::GetDlgItem(late.window(), kStatus)), L"Fixture Status: Ready");
}

}  // namespace

namespace {

// The snapshot of a bound control: the status item is painted in the look
// of the channel's state, the tab area holds the page.
TEST_F(PropertyWindow, TheSnapshotShowsTheStateLookInTheStatusItem) {
    ASSERT_EQ(host.control->put_Device(1, 0, nullptr), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    struct Case {
        const char* what;
        bool busy;
        CStatusDisplay::Look look;
    };
    // Two looks are tried on the same control, so the second turn also shows that the item is
    // repainted after a notice.
    for (const Case& c : {Case{"ready", false, CStatusDisplay::LOOK_READY}, Case{"busy", true, CStatusDisplay::LOOK_BUSY}}) {
        stateOf(0)->SetState(1);
        stateOf(0)->SetReady(true);
        stateOf(0)->busy = c.busy;
        channel(0)->NotifyStateChanged();
        drive::pump();
        const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / "propctl_status.png";
        ASSERT_TRUE(kvo::user::snapshot(host.window(), png)) << c.what;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << c.what;
        const RECT status = placeIn(host.window(), item(kStatus));
        // Two pixels in from the corner, to sample the item's fill and not its outermost edge.
        const POINT inside{status.left + 2, status.top + 2};
        EXPECT_EQ(kvo::user::pixel(host.window(), inside), CStatusDisplay::GetLookColor(c.look)) << c.what;
        // If both looks had the same colour, the pixel check would pass with the wrong look shown.
        EXPECT_NE(CStatusDisplay::GetLookColor(CStatusDisplay::LOOK_READY),
                  CStatusDisplay::GetLookColor(CStatusDisplay::LOOK_BUSY));
    }
}

}  // namespace

namespace {

// A client site whose ambient properties answer the container's background
// colour, as the station's does.
class AmbientSite : public frametest::Site, public IDispatch {
public:
    explicit AmbientSite(HWND window) : frametest::Site(window) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Only IDispatch is answered here; other interfaces and a null ppv go to the base site.
        if (ppv && IsEqualIID(riid, IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return frametest::Site::QueryInterface(riid, ppv);
    }
    // The class inherits IUnknown through both bases. Passing both calls to Site keeps one
    // reference count, whichever interface a caller holds.
    ULONG AddRef() override { return frametest::Site::AddRef(); }
    ULONG Release() override { return frametest::Site::Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // The control asks by dispatch id. Ids other than the background colour get
        // DISP_E_MEMBERNOTFOUND, as from a container without that property.
        if (id != DISPID_AMBIENT_BACKCOLOR || !result) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(colour);
        return S_OK;
    }
    COLORREF colour = RGB(10, 120, 200);
};

TEST_F(PropertyWindow, TheBackgroundFollowsTheContainersAmbientColour) {
    frametest::Hosted<CPropDetectorControl> hosted;
    // The site is exchanged before activate, so the control is activated with the one that answers
    // the colour. The host's former site is released first.
    auto* site = new AmbientSite(hosted.container->hwnd);
    hosted.site->Release();
    hosted.site = site;
    ASSERT_EQ(hosted.activate(), S_OK);
    ASSERT_EQ(giveMethod(hosted.control, methodTree(40.0, 5.0).get()), S_OK);
    IOleControl* ole = hosted.control;
    const POINT blank{550, 32};  // right of the captions, above the tabs

    ASSERT_EQ(ole->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR), S_OK);
    ASSERT_TRUE(kvo::user::snapshot(hosted.window(), std::filesystem::path(::testing::TempDir()) / "propctl_ambient.png"));
    EXPECT_EQ(kvo::user::pixel(hosted.window(), blank), RGB(10, 120, 200));

    // Another ambient property leaves the colour as it is.
    site->colour = RGB(200, 30, 30);
    // The site already answers the new colour, so an unchanged pixel proves that a notice for
    // another property does not make the control fetch it.
    ASSERT_EQ(ole->OnAmbientPropertyChange(DISPID_AMBIENT_FORECOLOR), S_OK);
    ASSERT_TRUE(kvo::user::snapshot(hosted.window(), std::filesystem::path(::testing::TempDir()) / "propctl_ambient.png"));
    EXPECT_EQ(kvo::user::pixel(hosted.window(), blank), RGB(10, 120, 200));
    ASSERT_EQ(ole->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR), S_OK);
    ASSERT_TRUE(kvo::user::snapshot(hosted.window(), std::filesystem::path(::testing::TempDir()) / "propctl_ambient.png"));
    EXPECT_EQ(kvo::user::pixel(hosted.window(), blank), RGB(200, 30, 30));
}

}  // namespace
