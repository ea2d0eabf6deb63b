// Composite controls as a container drives them: activation through the
// client site, the ambient back colour, extents, the keyboard rules of the
// control's pre-translation and the answers of the control interfaces.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atl_test_support.h"

namespace {

using namespace atltest;
namespace drive = kvo::user::drive;

// CComCoClass below takes this id, and the interface test expects GetUserClassID to hand the same
// value back.
constexpr CLSID CLSID_TestComposite = {0x5D1E2A40, 0x7C11, 0x4F0B, {0x9A, 0x3E, 0x21, 0x44, 0x0B, 0x6C, 0x7D, 0x01}};

// The control under test is the framework's own implementation templates put together, with two
// additions: a switchable GetControlInfo and a record of button clicks. The tests drive it through
// QueryInterface as a container would, and read its public members to see the state behind the
// answers.
class ATL_NO_VTABLE CTestComposite : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCompositeControl<CTestComposite>,
                                     public IOleControlImpl<CTestComposite>,
                                     public IOleObjectImpl<CTestComposite>,
                                     public IOleInPlaceActiveObjectImpl<CTestComposite>,
                                     public IViewObjectExImpl<CTestComposite>,
                                     public IOleInPlaceObjectWindowlessImpl<CTestComposite>,
                                     public IPersistStreamInitImpl<CTestComposite>,
                                     public IQuickActivateImpl<CTestComposite>,
                                     public IDataObjectImpl<CTestComposite>,
                                     public CComCoClass<CTestComposite, &CLSID_TestComposite> {
public:
    // The base class finds its dialog template through IDD, in the image that testModule()
    // registers. That has to happen before an object is constructed, because the constructor
    // already measures the template.
    enum { IDD = IDD_PANEL };
    DECLARE_OLEMISC_STATUS(OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT)
    DECLARE_VIEW_STATUS(VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE)

    CTestComposite() {
        // Rules out windowless activation, so going in-place active has to create a real window,
        // which the tests then inspect.
        m_bWindowOnly = TRUE;
        // Gives the control its natural size before a container asks. Without it GetExtent on a
        // fresh control could not match the template size that the extent test computes.
        CalcExtent(m_sizeExtent);
    }

    // QueryInterface answers from this table. IOleWindow is a base of both the in-place object and
    // the active object, so a plain cast would be ambiguous; the ENTRY2 form names the branch to
    // go through.
    BEGIN_COM_MAP(CTestComposite)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY(IViewObject2)
    COM_INTERFACE_ENTRY(IViewObject)
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceObject)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
    COM_INTERFACE_ENTRY(IOleControl)
    COM_INTERFACE_ENTRY(IOleObject)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
    COM_INTERFACE_ENTRY(IQuickActivate)
    COM_INTERFACE_ENTRY(IDataObject)
    END_COM_MAP()

    // The mnemonics the control lists (none: the framework's E_NOTIMPL).
    HACCEL m_accel = nullptr;
    // Kept apart from the handle so that a test can report an empty list (handle set, count 0) as
    // well as no list at all (handle null).
    USHORT m_accelCount = 0;
    // The handle alone picks the answer. While it is null the base class replies E_NOTIMPL; once
    // it is set the reply is S_OK, even with a count of 0. The pre-translation treats the two
    // differently: without a list each mnemonic goes to the dialog, with one just the listed Alt
    // keys do.
    STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) override {
        if (!m_accel) return IOleControlImpl<CTestComposite>::GetControlInfo(pCI);
        pCI->hAccel = m_accel;
        pCI->cAccel = m_accelCount;
        pCI->dwFlags = 0;
        return S_OK;
    }

    // Control ids of the BN_CLICKED notifications in order of arrival. The keyboard tests use it
    // to tell a key that really pressed a button from one that was merely reported as consumed.
    std::vector<WORD> commands;
    LRESULT OnButton(WORD, WORD id, HWND, BOOL&) {
        commands.push_back(id);
        return 0;
    }
    // The click handler matches on the notification code, so it serves both buttons of the panel
    // and learns from the id which one it was. Whatever it does not match goes on to the composite
    // base class's map.
    BEGIN_MSG_MAP(CTestComposite)
    COMMAND_CODE_HANDLER(BN_CLICKED, OnButton)
    CHAIN_MSG_MAP(CComCompositeControl<CTestComposite>)
    END_MSG_MAP()
};

using Control = CComObject<CTestComposite>;

// Gives each test a container window, a control and a site of its own. Control and site are raw
// pointers on which the fixture holds one reference each, given back in TearDown.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        testModule();
        // Taken before the container exists, so the container's window also has to be gone by the
        // time TearDown compares.
        m_baseline = kvo::user::windowCount();
        m_container = std::make_unique<Container>();
        ASSERT_TRUE(SUCCEEDED(Control::CreateInstance(&m_control)));
        // CreateInstance hands out an object with a reference count of zero. Without this
        // reference the first interface pointer to be released would delete the control.
        m_control->AddRef();
        // A new site starts with a count of one, and that reference belongs to the fixture; the
        // control adds its own when it is given the site.
        m_site = new TestSite(m_container->hwnd);
    }
    // The order matters. Close takes down the control's window while its parent still exists, and
    // clearing the client site drops the control's reference to the site. After that the fixture
    // gives up its own references, destroys the container and counts windows.
    void TearDown() override {
        CComPtr<IOleObject> ole;
        m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
        // Released by hand because the smart pointer would otherwise keep the control alive until
        // the function ends, past the window count below.
        ole.Release();
        m_control->Release();
        m_site->Release();
        m_container.reset();
        drive::pump();
        EXPECT_EQ(kvo::user::windowCount(), m_baseline) << "windows leaked by the test";
    }
    // Sets the site first, since the verb needs it to ask for permission and placement. A failure
    // there is returned as it is, otherwise the result is that of the verb. It may be called again
    // on an active control.
    HRESULT activate() {
        CComPtr<IOleObject> ole;
        m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
        HRESULT hr = ole->SetClientSite(m_site);
        if (FAILED(hr)) return hr;
        return ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site, 0, m_container->hwnd, &m_site->position);
    }
    // A key as the container hands it to the active object.
    HRESULT translate(HWND target, UINT message, WPARAM key) {
        CComPtr<IOleInPlaceActiveObject> active;
        m_control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active));
        MSG msg{target, message, key, 0, 0, {0, 0}};
        // S_OK means the control consumed the key, S_FALSE that the container should deal with it.
        // The message carries no modifier state, so a test that wants Shift sets it through
        // setKeyDown.
        return active->TranslateAccelerator(&msg);
    }

    std::unique_ptr<Container> m_container;
    Control* m_control = nullptr;
    TestSite* m_site = nullptr;
    std::size_t m_baseline = 0;
};

// Follows one control through activation, a repeated activation and deactivation, checking the
// window as well as the calls the site received.
TEST_F(ControlTest, InPlaceActivationCreatesTheDialogInTheContainerWithTheAmbientBackColour) {
    ASSERT_EQ(activate(), S_OK);
    HWND hwnd = m_control->m_hWnd;
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetParent(hwnd), m_container->hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_NE(GetDlgItem(hwnd, IDC_EDIT), nullptr);
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT origin{r.left, r.top};
    // GetWindowRect reports screen coordinates while the site's position is relative to the
    // container's client area, so the corner is converted before it is compared with (10, 20).
    ScreenToClient(m_container->hwnd, &origin);
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
    // The site's rectangle runs from x = 10 to x = 310, which is 300 pixels and also the width of
    // the panel template.
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(m_site->activations, 1);
    EXPECT_EQ(m_site->shown, 1);
    EXPECT_EQ(m_site->backColorReads, 1);
    // The colour is the TestSite default, so it can have come from the ambient property alone; the
    // count above shows that it was fetched once.
    EXPECT_EQ(m_control->m_clrBackground, RGB(10, 20, 30));
    EXPECT_NE(m_control->m_hbrBackground, nullptr);
    // The dialog has to paint with the very brush made from the ambient colour, so the handles are
    // compared and not merely tested for null.
    EXPECT_EQ(SendMessageW(hwnd, WM_CTLCOLORDLG, 0, 0), reinterpret_cast<LRESULT>(m_control->m_hbrBackground));

    // Activating again keeps the window; deactivating destroys it.
    ASSERT_EQ(activate(), S_OK);
    EXPECT_EQ(m_control->m_hWnd, hwnd);
    CComPtr<IOleInPlaceObject> ipo;
    m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo));
    HWND reported = nullptr;
    EXPECT_EQ(ipo->GetWindow(&reported), S_OK);
    EXPECT_EQ(reported, hwnd);
    EXPECT_EQ(ipo->InPlaceDeactivate(), S_OK);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(m_site->deactivations, 1);
    // After deactivation the control has no window to report, and says so with an error instead of
    // S_OK and a stale handle.
    EXPECT_EQ(ipo->GetWindow(&reported), E_UNEXPECTED);
}

// S_FALSE is a success code, so passing it on would look like an activation that worked; the
// control turns it into E_FAIL. A real error such as E_UNEXPECTED comes back unchanged.
TEST_F(ControlTest, SiteThatDeclinesActivationGetsNoWindow) {
    m_site->canActivate = S_FALSE;
    EXPECT_EQ(activate(), E_FAIL);
    EXPECT_EQ(m_control->m_hWnd, nullptr);
    m_site->canActivate = E_UNEXPECTED;
    EXPECT_EQ(activate(), E_UNEXPECTED);
}

TEST_F(ControlTest, ExtentsAreTheTemplateSizeInHimetricAndFollowTheRules) {
    // 200 x 100 dialog units = 300 x 163 pixels at 96 dpi.
    SIZEL calc{};
    ASSERT_TRUE(m_control->CalcExtent(calc));
    // An inch is 2540 HIMETRIC units. 300 * 2540 / 96 is 7937.5, which MulDiv rounds to 7938; the
    // height, 163 * 2540 / 96, gives 4313.
    EXPECT_EQ(calc.cx, MulDiv(300, 2540, 96));
    EXPECT_EQ(calc.cy, MulDiv(163, 2540, 96));
    SIZEL px{};
    // Converting back has to land on the same pixels despite the rounding: 7938 * 96 / 2540 is
    // 300.02 and 4313 * 96 / 2540 is 163.01.
    AtlHiMetricToPixel(&calc, &px);
    EXPECT_EQ(px.cx, 300);
    EXPECT_EQ(px.cy, 163);

    CComPtr<IOleObject> ole;
    m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    SIZEL got{};
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &got), S_OK);
    EXPECT_EQ(got.cx, calc.cx);
    // The rows run in order on one control. The first stores 1000 x 500 and the later ones are
    // refused, so "after" stays the same: a refused call must leave the extent alone.
    struct Case {
        DWORD aspect;
        bool withSize;
        bool autoSize;
        SIZEL size;
        HRESULT want;
        SIZEL after;
    };
    const Case cases[] = {
        {DVASPECT_CONTENT, true, false, {1000, 500}, S_OK, {1000, 500}},
        {DVASPECT_ICON, true, false, {7, 7}, DV_E_DVASPECT, {1000, 500}},
        {DVASPECT_CONTENT, false, false, {}, E_POINTER, {1000, 500}},
        {DVASPECT_CONTENT, true, true, {1, 1}, E_FAIL, {1000, 500}},  // a fixed-size control
    };
    for (const Case& c : cases) {
        // Written for each row, so the fixed-size setting of one row cannot carry over into
        // another.
        m_control->m_bAutoSize = c.autoSize ? 1 : 0;
        SIZEL s = c.size;
        EXPECT_EQ(ole->SetExtent(c.aspect, c.withSize ? &s : nullptr), c.want);
        ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &got), S_OK);
        EXPECT_EQ(got.cx, c.after.cx);
        EXPECT_EQ(got.cy, c.after.cy);
    }
    m_control->m_bAutoSize = 0;
    EXPECT_EQ(ole->GetExtent(DVASPECT_ICON, &got), E_FAIL);
    CComPtr<IViewObject2> view;
    m_control->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view));
    // The view interface has to report the size that was stored through IOleObject, not the
    // template's natural size.
    EXPECT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &got), S_OK);
    EXPECT_EQ(got.cx, 1000);
}

TEST_F(ControlTest, KeyboardStaysInsideUntilItWouldWrapAndEnterBelongsToTheContainer) {
    ASSERT_EQ(activate(), S_OK);
    HWND first = GetDlgItem(m_control->m_hWnd, IDC_FIRST);
    HWND edit = GetDlgItem(m_control->m_hWnd, IDC_EDIT);
    HWND last = GetDlgItem(m_control->m_hWnd, IDC_LAST);

    SetFocus(first);
    EXPECT_EQ(translate(first, WM_KEYDOWN, VK_TAB), S_OK);  // consumed: focus moved on
    EXPECT_EQ(GetFocus(), edit);
    // The control remembers which child has the focus, and the remembered child has to follow a
    // move made by Tab.
    EXPECT_EQ(m_control->m_hWndFocus, edit);

    SetFocus(last);
    EXPECT_EQ(translate(last, WM_KEYDOWN, VK_TAB), S_FALSE);  // the last stop lets focus leave
    EXPECT_EQ(GetFocus(), last);
    // Shift is simulated as a key state. It is released again below, or the later checks would run
    // with Shift held.
    kvo::user::setKeyDown(VK_SHIFT, true);
    SetFocus(first);
    EXPECT_EQ(translate(first, WM_KEYDOWN, VK_TAB), S_FALSE);  // Shift+Tab on the first child too
    kvo::user::setKeyDown(VK_SHIFT, false);

    SetFocus(first);
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE), WPARAM(VK_CANCEL), WPARAM(VK_EXECUTE)})
        EXPECT_EQ(translate(first, WM_KEYDOWN, key), S_FALSE) << key;
    // The focus was on a push button during the loop, so an Enter handled by the dialog would have
    // left a click here.
    EXPECT_TRUE(m_control->commands.empty());
    EXPECT_EQ(translate(first, WM_PAINT, 0), S_FALSE);  // not a keyboard or mouse message

    // Mnemonics go to the dialog manager when the control lists none (its
    // GetControlInfo answers E_NOTIMPL): Alt+F clicks "&First".
    EXPECT_EQ(translate(edit, WM_SYSCHAR, L'f'), S_OK);
    // The edit had the focus, so the click shows that the mnemonic was looked up across the whole
    // dialog and reached the button through its normal notification.
    ASSERT_EQ(m_control->commands.size(), 1u);
    EXPECT_EQ(m_control->commands[0], IDC_FIRST);
}

TEST(OleColour, SystemColoursAndRgbValuesTranslate) {
    struct Case {
        OLE_COLOR in;
        HRESULT want;
        COLORREF out;
    };
    const Case cases[] = {
        {RGB(1, 2, 3), S_OK, RGB(1, 2, 3)},
        {0x80000000u | COLOR_BTNFACE, S_OK, GetSysColor(COLOR_BTNFACE)},
        {0x80000000u | COLOR_WINDOWTEXT, S_OK, GetSysColor(COLOR_WINDOWTEXT)},
        {0x02000000u | RGB(9, 8, 7), S_OK, RGB(9, 8, 7)},  // palette-relative: its RGB
        {0x800000FFu, E_INVALIDARG, 0xDEAD},                // no such system colour
        {0x40000000u, E_INVALIDARG, 0xDEAD},                // no such kind
    };
    for (const Case& c : cases) {
        // Refilled before each call. For the two invalid rows the expected output is this same
        // marker, which shows that a failed translation leaves the caller's variable untouched.
        COLORREF out = 0xDEAD;
        EXPECT_EQ(OleTranslateColor(c.in, nullptr, &out), c.want) << std::hex << c.in;
        EXPECT_EQ(out, c.out) << std::hex << c.in;
    }
}

TEST_F(ControlTest, MnemonicsReachTheDialogOnlyWhenTheControlListsThem) {
    ASSERT_EQ(activate(), S_OK);
    HWND edit = GetDlgItem(m_control->m_hWnd, IDC_EDIT);
    SetFocus(edit);
    // The two entries differ in kind: F is a character combined with Alt, L is a virtual key
    // without Alt. A mnemonic needs the Alt flag, so L is present in the table and still does not
    // count.
    ACCEL table[] = {{FALT, L'F', 1}, {FVIRTKEY, L'L', 2}};
    m_control->m_accel = CreateAcceleratorTableW(table, 2);
    m_control->m_accelCount = 2;

    EXPECT_EQ(translate(edit, WM_SYSCHAR, L'f'), S_OK);  // listed with Alt, either case
    EXPECT_EQ(m_control->commands, std::vector<WORD>{IDC_FIRST});
    EXPECT_EQ(translate(edit, WM_SYSCHAR, L'l'), S_FALSE);  // listed, but not as an Alt key
    EXPECT_EQ(translate(edit, WM_SYSCHAR, L'x'), S_FALSE);  // not listed
    EXPECT_EQ(m_control->commands.size(), 1u);

    m_control->m_accelCount = 0;  // an empty list: no mnemonics at all
    // The handle is still set, so GetControlInfo succeeds and reports zero entries. With a null
    // handle the same key would have clicked the button.
    EXPECT_EQ(translate(edit, WM_SYSCHAR, L'f'), S_FALSE);
    DestroyAcceleratorTable(m_control->m_accel);
    // Cleared along with the table so that GetControlInfo cannot hand out a destroyed handle
    // during teardown.
    m_control->m_accel = nullptr;
}

// Runs on a control that was never activated and has no client site, so these answers must not
// depend on either.
TEST_F(ControlTest, ControlInterfacesAnswerAsTheFrameworkDoes) {
    CComPtr<IOleControl> control;
    m_control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control));
    CONTROLINFO ci{};
    ci.cb = sizeof ci;
    EXPECT_EQ(control->GetControlInfo(&ci), E_NOTIMPL);
    EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR), S_OK);
    EXPECT_EQ(control->FreezeEvents(TRUE), S_OK);
    EXPECT_EQ(m_control->m_nFreezeEvents, 1);
    // One freeze is followed by two thaws: the count goes 1, 0 and then stays at 0. Were it to
    // reach -1, the next freeze would bring it to 0 and events would not be frozen.
    control->FreezeEvents(FALSE);
    control->FreezeEvents(FALSE);  // never below zero
    EXPECT_EQ(m_control->m_nFreezeEvents, 0);

    CComPtr<IOleObject> ole;
    m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    CLSID clsid{};
    EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_TestComposite));
    DWORD misc = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
    EXPECT_EQ(misc, static_cast<DWORD>(OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT));
    EXPECT_EQ(ole->DoVerb(-99, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(ole->Unadvise(3), OLE_E_NOCONNECTION);

    CComPtr<IViewObjectEx> view;
    m_control->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view));
    RECT bounds{0, 0, 100, 50};
    // Shares the corner from (90, 40) to (100, 50) with the bounds, which is enough for a hit; the
    // next rectangle starts beyond both edges.
    RECT overlapping{90, 40, 200, 200};
    RECT apart{150, 150, 200, 200};
    // Starts with a value that is neither of the expected results, so a call that wrote nothing
    // would be noticed.
    DWORD hit = 99;
    EXPECT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &overlapping, 0, &hit), S_OK);
    EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
    // A miss is a valid answer: the call still returns S_OK and the result is in the out
    // parameter. An aspect that is not supported fails instead, as with the icon aspect below.
    EXPECT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &apart, 0, &hit), S_OK);
    EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_OUTSIDE));
    EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{5, 5}, 0, &hit), S_OK);
    EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
    EXPECT_EQ(view->QueryHitPoint(DVASPECT_ICON, &bounds, POINT{5, 5}, 0, &hit), E_FAIL);
    DWORD status = 0;
    EXPECT_EQ(view->GetViewStatus(&status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(VIEWSTATUS_SOLIDBKGND | VIEWSTATUS_OPAQUE));

    CComPtr<IDataObject> data;
    m_control->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    FORMATETC fmt{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(&fmt, &medium), DATA_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(&fmt), E_NOTIMPL);
}

TEST_F(ControlTest, QuickActivateSetsTheSiteAndTrustsTheCallersSizeOnlyAsFarAsItKnows) {
    CComPtr<IQuickActivate> quick;
    m_control->QueryInterface(IID_IQuickActivate, reinterpret_cast<void**>(&quick));
    // A caller's record shorter than ours: bytes past its size stay untouched.
    struct {
        QACONTROL control;
        // Sits directly behind the record, so a write past the end of QACONTROL, or a full-size
        // clear of more than it holds, changes the pattern.
        DWORD guard;
    } shortRecord;
    std::memset(&shortRecord, 0xAB, sizeof shortRecord);
    // Eight bytes cover the size field and dwMiscStatus, so the status is still expected to be
    // filled in.
    shortRecord.control.cbSize = 8;
    QACONTAINER container{};
    container.cbSize = sizeof container;
    container.pClientSite = m_site;
    EXPECT_EQ(quick->QuickActivate(&container, &shortRecord.control), S_OK);
    EXPECT_EQ(shortRecord.guard, 0xABABABABu);
    EXPECT_EQ(m_control->m_spClientSite.p, static_cast<IOleClientSite*>(m_site));
    EXPECT_EQ(shortRecord.control.dwMiscStatus, static_cast<DWORD>(OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT));

    // A caller claiming more than the record holds.
    QACONTROL big{};
    big.cbSize = 4096;
    EXPECT_EQ(quick->QuickActivate(&container, &big), S_OK);
    // The caller's size field has to survive the call, even where the control clears or fills the
    // rest of the record.
    EXPECT_EQ(big.cbSize, 4096u);
    EXPECT_EQ(quick->QuickActivate(nullptr, &big), E_POINTER);
}

// A view sink that counts what it is told.
class CountingSink : public IAdviseSink {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAdviseSink)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the test keeps the sink on the stack. The count is there so
    // that the test can see whether every reference was given back.
    ULONG Release() override { return --refs; }
    void OnDataChange(FORMATETC*, STGMEDIUM*) override { ++dataChanges; }
    void OnViewChange(DWORD aspect, LONG) override { viewChanges.push_back(aspect); }
    void OnRename(IMoniker*) override {}
    void OnSave() override { ++saves; }
    void OnClose() override {}
    ULONG refs = 1;
    int dataChanges = 0;
    int saves = 0;
    std::vector<DWORD> viewChanges;
};

TEST_F(ControlTest, ViewChangesRepaintAnActiveControlAndTellTheSinkOtherwise) {
    CountingSink sink;
    CComPtr<IViewObjectEx> view;
    m_control->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view));
    EXPECT_EQ(view->SetAdvise(DVASPECT_CONTENT, 0, &sink), S_OK);
    m_control->FireViewChange();  // not active: the sink hears of it
    ASSERT_EQ(sink.viewChanges.size(), 1u);
    EXPECT_EQ(sink.viewChanges[0], static_cast<DWORD>(DVASPECT_CONTENT));

    ASSERT_EQ(activate(), S_OK);
    // Taken after the activation, so notifications sent while activating are not held against the
    // FireViewChange below.
    std::size_t before = sink.viewChanges.size();
    // Lets the new window finish its first paint. Otherwise the update region found below could be
    // left over from the activation.
    drive::pump();
    m_control->FireViewChange();  // active: the window is invalidated instead
    EXPECT_EQ(sink.viewChanges.size(), before);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(m_control->m_hWnd, &update, FALSE));

    CComPtr<IOleObject> ole;
    m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    DWORD cookie = 0;
    EXPECT_EQ(ole->Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    EXPECT_EQ(ole->Close(OLECLOSE_SAVEIFDIRTY), S_OK);  // saves and tells the advised sinks
    EXPECT_EQ(sink.saves, 1);
    EXPECT_EQ(ole->Unadvise(cookie), S_OK);
    EXPECT_EQ(ole->Unadvise(cookie), OLE_E_NOCONNECTION);
    // Both connections have to be cut before the sink goes out of scope, since TearDown still
    // closes the control afterwards. The count of 1 then shows that neither holder kept a
    // reference.
    view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    EXPECT_EQ(sink.refs, 1u);
}

}  // namespace
