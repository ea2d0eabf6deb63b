// The composite control host: a control made from a dialog template hosts
// its children, runs framework data exchange on them through its helper
// window (attached only meanwhile), works in the module's state at every
// entry, and answers help, tooltips and the station's keyboard requests.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "KvoComCompositeControl.h"
#include "frame_fixture.h"
#include "frame_ids.h"
#include "kvo/base/assert.h"
#include "kvo/base/help.h"

namespace {

using frametest::Container;
using frametest::Hosted;
namespace drive = kvo::user::drive;

// The last byte keeps this id apart from that of CFrameElsewhere below, which is otherwise
// identical.
constexpr CLSID CLSID_FramePanel = {0x3c51a0e2, 0x61f4, 0x4d2b, {0x9b, 0x07, 0x5e, 0x21, 0x8a, 0x40, 0x13, 0x01}};

// The array has static lifetime, so it outlives the panels whose constructor hands it to
// m_pHelpIDs.
const DWORD kPanelHelpIDs[] = {IDC_FRAME_VALUE, 0, 0, 0};

// The control under test. Its overrides act as probes: they count calls and save what can be seen
// only while the base class is inside them, and the tests read those fields afterwards.
// ATL_NO_VTABLE means it must be created through a derived class such as CComObject, and its
// constructor must not rely on virtual calls.
class ATL_NO_VTABLE CFramePanel
    : public frametest::FrameControl<CFramePanel, CKvoComCompositeControl, &CLSID_FramePanel> {
public:
    enum { IDD = IDD_FRAME_PANEL };
    using _CreatorClass = CKvoComCompositeControl<CFramePanel>::CreatorClass;

    CFramePanel() { m_pHelpIDs = kPanelHelpIDs; }

    // ATL tries the entries in order and stops at the first that handles the message. Clicks on
    // Apply and OK therefore end in OnButton, and what these two entries don't match goes on to
    // the base class map.
    BEGIN_MSG_MAP(CFramePanel)
    COMMAND_HANDLER(IDC_FRAME_APPLY, BN_CLICKED, OnButton)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnButton)
    CHAIN_MSG_MAP(CKvoComCompositeControl<CFramePanel>)
    END_MSG_MAP()

    void InitControls() override { ++initCalls; }
    // Counting comes first, so an exchange that fails further down is counted too. The module
    // state and the window wrapper are saved here because both may be different again once
    // UpdateData returns.
    void DoDataExchange(CDataExchange* pDX) override {
        ++exchanges;
        stateInExchange = AfxGetModuleState();
        wrapperInExchange = CWnd::FromHandlePermanent(m_hWnd);
        DDX_Text(pDX, IDC_FRAME_VALUE, value);
        // The range check has to follow the DDX call for the same control. It tests the member
        // after the transfer, so when 150 is typed and saved, value already holds 150 at the
        // moment it is refused.
        DDV_MinMaxInt(pDX, value, 0, 100);
        // The hook runs last, after the transfer and the range check have passed. An empty
        // std::function would throw when called, hence the test.
        if (during) during(pDX);
    }
    // For other ids the text is left as it came in, which is how the base class can tell that
    // there is no tooltip to show.
    void GetToolTipText(UINT nID, CString& text) override {
        if (nID == IDC_FRAME_APPLY) text = L"Applies the value";
    }
    // The handled flag is left as ATL set it, so the click counts as handled and is not passed on
    // to the chained map.
    LRESULT OnButton(WORD, WORD id, HWND, BOOL&) {
        clicked.push_back(id);
        stateInHandler = AfxGetModuleState();
        return 0;
    }

    // The starting value is what the first exchange writes to the edit field, so tests that look
    // for the text 42 depend on it.
    int value = 42;
    int initCalls = 0;
    int exchanges = 0;
    // These snapshots are overwritten by later calls and hold the state of the latest one.
    AFX_MODULE_STATE* stateInExchange = nullptr;
    AFX_MODULE_STATE* stateInHandler = nullptr;
    CWnd* wrapperInExchange = nullptr;
    // A list and not a flag, so that a command delivered twice shows up as a second entry.
    std::vector<WORD> clicked;
    // Lets a test run code in the middle of an exchange, for example to throw or to start another
    // one. It stays set until it is replaced.
    std::function<void(CDataExchange*)> during;
};

class CompositeTest : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body. When the body does run, the window
    // exists and the first exchange is already done, so counters start at 1 and not at 0.
    void SetUp() override { ASSERT_EQ(host.activate(), S_OK); }
    CFramePanel& panel() { return *host.control; }
    // The child is looked up afresh on each call, so the result is also right after the window has
    // been destroyed and made again.
    HWND item(int id) { return GetDlgItem(host.window(), id); }
    // A state that is not the module's, as the station's calls come in.
    AFX_MODULE_STATE foreignState{FALSE};

    Hosted<CFramePanel> host;
};

TEST_F(CompositeTest, TheTemplateMakesTheWindowWithItsChildrenAndTheFirstExchangeFillsThem) {
    HWND hwnd = host.window();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetParent(hwnd), host.container->hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(drive::text(item(IDC_FRAME_LABEL)), L"Value");
    EXPECT_EQ(drive::text(item(IDC_FRAME_APPLY)), L"Apply");
    // InitialUpdate: the controls prepared, then loaded from the members.
    EXPECT_EQ(panel().initCalls, 1);
    EXPECT_EQ(panel().exchanges, 1);
    EXPECT_EQ(drive::text(item(IDC_FRAME_VALUE)), L"42");
    // The help context is the template, fixed at the first window.
    EXPECT_EQ(panel().m_nIDHelp, static_cast<UINT>(IDD_FRAME_PANEL));
    // The helper window object is attached only during the exchange.
    EXPECT_EQ(panel().wrapperInExchange, &panel().m_HelperDlg);
    EXPECT_EQ(panel().m_HelperDlg.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(CompositeTest, ASecondWindowKeepsTheHelpContextOfTheFirst) {
    // The control object outlives its window, since the host still holds it. That is why the
    // counters and members carry over to the second window.
    DestroyWindow(host.window());
    drive::pump();
    ASSERT_EQ(host.window(), nullptr);
    // A value different from the template id, so that a second creation writing the id again would
    // be noticed.
    panel().m_nIDHelp = 777;
    RECT pos{0, 0, 100, 100};
    HWND second = panel().CreateControlWindow(host.container->hwnd, pos);
    ASSERT_TRUE(IsWindow(second));
    EXPECT_EQ(second, host.window());
    EXPECT_EQ(panel().m_nIDHelp, 777u);
    // Preparing the controls belongs to the window and not to the object: once for the first
    // window and once for the second.
    EXPECT_EQ(panel().initCalls, 2);
    EXPECT_EQ(drive::text(item(IDC_FRAME_VALUE)), L"42");
}

TEST_F(CompositeTest, SavingTakesTheTypedValueAndARefusedValueAnswersFalse) {
    ASSERT_TRUE(drive::type(item(IDC_FRAME_VALUE), L"77"));
    EXPECT_TRUE(panel().UpdateData(TRUE));
    EXPECT_EQ(panel().value, 77);
    EXPECT_EQ(panel().m_HelperDlg.m_hWnd, nullptr);

    // Out of range: the user is told (a message box) and the exchange fails.
    drive::Script script;
    // The answer is queued before the refused exchange because the message box is modal and
    // UpdateData does not return until it is closed.
    script.answer(IDOK);
    ASSERT_TRUE(drive::type(item(IDC_FRAME_VALUE), L"150"));
    EXPECT_FALSE(panel().UpdateData(TRUE));
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(panel().m_HelperDlg.m_hWnd, nullptr);

    // The member is given a fresh value before loading, since the refused save went through it.
    // The edit field must change from 150 to 5.
    panel().value = 5;
    EXPECT_TRUE(panel().UpdateData(FALSE));
    EXPECT_EQ(drive::text(item(IDC_FRAME_VALUE)), L"5");
}

// The permanent handle map holds one CWnd for a handle, so the helper window has to displace an
// existing wrapper for the exchange and put it back afterwards.
TEST_F(CompositeTest, AWrapperThatHeldTheWindowHoldsItAgainAfterTheExchange) {
    CWnd wrapper;
    ASSERT_TRUE(wrapper.Attach(host.window()));
    EXPECT_TRUE(panel().UpdateData(FALSE));
    EXPECT_EQ(panel().wrapperInExchange, &panel().m_HelperDlg);
    EXPECT_EQ(CWnd::FromHandlePermanent(host.window()), &wrapper);

    // Also when the exchange ends by an exception, which goes on to the caller.
    panel().during = [](CDataExchange*) { throw std::runtime_error("exchange failed"); };
    // A standard exception is used, not a framework one, so the clean-up has to work for exception
    // types the exchange does not know.
    EXPECT_THROW(panel().UpdateData(FALSE), std::runtime_error);
    EXPECT_EQ(CWnd::FromHandlePermanent(host.window()), &wrapper);
    EXPECT_EQ(panel().m_HelperDlg.m_hWnd, nullptr);
    EXPECT_FALSE(panel().m_HelperDlg.m_bInDDX);
    // A CWnd destroyed while still attached would destroy the window too, and that window belongs
    // to the control.
    wrapper.Detach();
}

TEST_F(CompositeTest, AnExchangeStartedFromInsideTheExchangeIsNotForwardedAgain) {
    // Three outcomes are told apart: -1 if the hook did not run, 0 if the inner call failed, 1 if
    // it succeeded.
    int inner = -1;
    panel().during = [&](CDataExchange*) {
        panel().during = nullptr;
        inner = panel().UpdateData(FALSE) ? 1 : 0;
        // Still attached for the outer exchange.
        EXPECT_EQ(CWnd::FromHandlePermanent(host.window()), &panel().m_HelperDlg);
    };
    // Activation has already run one exchange, so the difference is compared. The count rises by
    // one although UpdateData is called twice: the inner call answers TRUE without reaching
    // DoDataExchange.
    int before = panel().exchanges;
    EXPECT_TRUE(panel().UpdateData(FALSE));
    EXPECT_EQ(panel().exchanges, before + 1);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(panel().m_HelperDlg.m_hWnd, nullptr);
}

TEST_F(CompositeTest, WithoutAWindowTheExchangeIsReportedAndFails) {
    CComObject<CFramePanel>* bare = nullptr;
    ASSERT_TRUE(SUCCEEDED(CComObject<CFramePanel>::CreateInstance(&bare)));
    // CreateInstance of CComObject returns an object with a reference count of zero. This
    // reference keeps it alive, and the Release at the end deletes it.
    bare->AddRef();
    // The capture must exist before the failing call, so that the report is collected here.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(bare->UpdateData(TRUE));
    ASSERT_EQ(asserts.count(), 1u);
    auto report = asserts.reports().front();
    EXPECT_EQ(report.source, L"AtlToKvo");
    // Source, line and expression are compared exactly, so a report with another line number fails
    // the test.
    EXPECT_EQ(report.line, 347);
    EXPECT_EQ(report.expression, L"m_HelperDlg.m_hWnd");
    // The missing window is noticed before the control's own DoDataExchange is reached.
    EXPECT_EQ(bare->exchanges, 0);
    bare->Release();
}

TEST_F(CompositeTest, EveryEntryRunsInTheModuleState) {
    // If both states were the same object, the comparisons below would pass without showing a
    // switch.
    ASSERT_NE(&foreignState, AfxGetStaticModuleState());
    {
        // The macro switches the state until the enclosing block ends, so the braces limit how
        // long the foreign state is current.
        AFX_MANAGE_STATE(&foreignState);
        ASSERT_TRUE(drive::click(item(IDC_FRAME_APPLY)));
        EXPECT_TRUE(panel().UpdateData(FALSE));
        // The caller's state is back after each entry.
        EXPECT_EQ(AfxGetModuleState(), &foreignState);
    }
    ASSERT_EQ(panel().clicked.size(), 1u);
    EXPECT_EQ(panel().stateInHandler, AfxGetStaticModuleState());
    EXPECT_EQ(panel().stateInExchange, AfxGetStaticModuleState());
}

// The station's pre-translation request (0x8300): Enter on a push button is
// its command; Enter elsewhere is the control's default command when the
// control asks for Enter; nothing else is taken.
struct ForwardCase {
    // Becomes part of the test name, so it must be unique and made of characters gtest accepts
    // there.
    const char* name;
    int target;  // control id
    UINT message;
    WPARAM key;
    bool enterStyle;
    // The result of the request: 1 when the control took the key, 0 when the sender should go on
    // with it.
    LRESULT consumed;
    WORD command;  // the command that reached the control, 0 for none
};

class ForwardTest : public CompositeTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardTest, TheRequestIsConsumedOnlyForEnter) {
    const ForwardCase& c = GetParam();
    if (c.enterStyle)
        SetWindowLongW(host.window(), GWL_EXSTYLE, GetWindowLongW(host.window(), GWL_EXSTYLE) | 0x00100000);
    // The focus and the window named in the message agree, as they would for a real key press.
    SetFocus(item(c.target));
    // The message is not posted. Its address travels in lParam, which works because SendMessageW
    // returns before this local goes out of scope.
    MSG msg{item(c.target), c.message, c.key, 0, 0, {0, 0}};
    LRESULT result = SendMessageW(host.window(), WM_KVO_PRETRANSLATE, 0, reinterpret_cast<LPARAM>(&msg));
    EXPECT_EQ(result, c.consumed);
    if (c.command) {
        // Exactly one command is expected, so a key that is both translated and passed on would
        // fail here.
        ASSERT_EQ(panel().clicked.size(), 1u);
        EXPECT_EQ(panel().clicked.front(), c.command);
    } else {
        EXPECT_TRUE(panel().clicked.empty());
    }
}

// The two edit cases differ only in the style bit: without it Enter gives 0 and no command, with
// it 1 and IDOK. On the button the bit makes no difference, and the command is the button's own
// id.
INSTANTIATE_TEST_SUITE_P(
    Keys, ForwardTest,
    ::testing::Values(
        ForwardCase{"EnterOnButton", IDC_FRAME_APPLY, WM_KEYDOWN, VK_RETURN, false, 1, IDC_FRAME_APPLY},
        ForwardCase{"EnterOnButtonWithStyle", IDC_FRAME_APPLY, WM_KEYDOWN, VK_RETURN, true, 1, IDC_FRAME_APPLY},
        ForwardCase{"EnterReleasedOnButton", IDC_FRAME_APPLY, WM_KEYUP, VK_RETURN, false, 0, 0},
        ForwardCase{"TabOnButton", IDC_FRAME_APPLY, WM_KEYDOWN, VK_TAB, false, 0, 0},
        ForwardCase{"SpaceCharOnButton", IDC_FRAME_APPLY, WM_CHAR, L' ', false, 0, 0},
        ForwardCase{"EnterInEdit", IDC_FRAME_VALUE, WM_KEYDOWN, VK_RETURN, false, 0, 0},
        ForwardCase{"EnterInEditWithStyle", IDC_FRAME_VALUE, WM_KEYDOWN, VK_RETURN, true, 1, IDOK}),
    [](const ::testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

TEST_F(CompositeTest, ARequestWithoutAMessageIsNotTaken) {
    EXPECT_EQ(SendMessageW(host.window(), WM_KVO_PRETRANSLATE, 0, 0), 0);
}

TEST_F(CompositeTest, TabLeavesTheControlFromTheLastTabStopAndEnterStaysWithIt) {
    CComPtr<IOleInPlaceActiveObject> active;
    panel().QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active));
    HWND last = item(IDC_FRAME_APPLY);
    SetFocus(last);
    MSG tab{last, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    HRESULT hr = S_OK;
    // FALSE hands Tab back to the container, as no tab stop follows the button. Enter in the edit
    // field, below, is answered TRUE and stays in the control.
    EXPECT_FALSE(panel().PreTranslateAccelerator(&tab, hr));
    MSG enter{item(IDC_FRAME_VALUE), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    SetFocus(item(IDC_FRAME_VALUE));
    EXPECT_TRUE(panel().PreTranslateAccelerator(&enter, hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(panel().m_hWndFocus, item(IDC_FRAME_VALUE));
}

TEST_F(CompositeTest, HelpAsksForTheControlsTopicOrTheGivenContext) {
    kvo::base::HelpCapture help;
    EXPECT_EQ(SendMessageW(host.window(), WM_COMMANDHELP, 0, 0), 1);
    // A context given in lParam is passed on unchanged, while the control's own topic is its
    // template id added to 0x20000.
    EXPECT_EQ(SendMessageW(host.window(), WM_COMMANDHELP, 0, 0x1234), 1);
    EXPECT_EQ(SendMessageW(host.window(), WM_COMMAND, ID_HELP, 0), 1);
    auto requests = help.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].context, 0x20000u + IDD_FRAME_PANEL);
    EXPECT_EQ(requests[0].command, kvo::base::kHelpContext);
    EXPECT_EQ(requests[1].context, 0x1234u);
    EXPECT_EQ(requests[2].context, 0x20000u + IDD_FRAME_PANEL);

    // Without a topic there is nothing to ask for.
    help.clear();
    // The three earlier requests were cleared first, so an empty list shows that this call added
    // none.
    panel().m_nIDHelp = 0;
    EXPECT_EQ(SendMessageW(host.window(), WM_COMMANDHELP, 0, 0), 0);
    EXPECT_TRUE(help.requests().empty());
}

TEST_F(CompositeTest, F1OverAWindowWithoutAnIdIsSwallowed) {
    kvo::base::HelpCapture help;
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    // An id of -1 is the usual one for static text, which has no help topic of its own.
    info.iCtrlId = -1;
    info.hItemHandle = item(IDC_FRAME_LABEL);
    EXPECT_EQ(SendMessageW(host.window(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(SendMessageW(host.window(), WM_HELP, 0, 0), 0);
    EXPECT_TRUE(help.requests().empty());
}

TEST_F(CompositeTest, TooltipsComeFromTheControlClassAndAnUnknownToolIsLeft) {
    // Zeroed, so a text pointer that is still null afterwards means that nothing was supplied.
    NMTTDISPINFOW tip{};
    tip.hdr.hwndFrom = host.window();
    tip.hdr.idFrom = IDC_FRAME_APPLY;
    tip.hdr.code = TTN_NEEDTEXTW;
    EXPECT_EQ(SendMessageW(host.window(), WM_NOTIFY, IDC_FRAME_APPLY, reinterpret_cast<LPARAM>(&tip)), 1);
    // This must stop the test, because building a wstring from a null pointer is undefined.
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_EQ(std::wstring(tip.lpszText), L"Applies the value");

    NMTTDISPINFOW none{};
    none.hdr.hwndFrom = host.window();
    none.hdr.idFrom = 0;
    none.hdr.code = TTN_NEEDTEXTW;
    EXPECT_EQ(SendMessageW(host.window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(none.lpszText, nullptr);
}

// An owner-drawn framework button draws itself when its parent, the
// control, is asked to draw it.
class CountingButton : public CButton {
public:
    // Counts without painting, so the test can leave the device context in the structure empty.
    void DrawItem(LPDRAWITEMSTRUCT) override { ++draws; }
    int draws = 0;
};

TEST_F(CompositeTest, AnOwnerDrawnFrameworkButtonDrawsItself) {
    CountingButton button;
    // Subclassing enters the button in the permanent handle map, which is how the window handle in
    // the draw request can lead back to this object.
    ASSERT_TRUE(button.SubclassDlgItem(IDC_FRAME_APPLY, CWnd::FromHandle(host.window())));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = IDC_FRAME_APPLY;
    dis.hwndItem = item(IDC_FRAME_APPLY);
    SendMessageW(host.window(), WM_DRAWITEM, IDC_FRAME_APPLY, reinterpret_cast<LPARAM>(&dis));
    EXPECT_EQ(button.draws, 1);
    // A window without a framework object is taken too, and nothing draws.
    dis.hwndItem = item(IDC_FRAME_LABEL);
    EXPECT_EQ(SendMessageW(host.window(), WM_DRAWITEM, IDC_FRAME_LABEL, reinterpret_cast<LPARAM>(&dis)), 0);
    EXPECT_EQ(button.draws, 1);
    // The button object is destroyed before the fixture's host, so it must let go of the child
    // window first.
    button.UnsubclassWindow();
}

TEST(CompositeCreation, TheObjectMapEntryRefusesAnOuterObject) {
    // No fixture is used here, so the module has to be started by the test itself.
    frametest::startModule();
    // Starts as a non-null marker, so that the refusal can be seen to reset it to null.
    IUnknown* made = reinterpret_cast<IUnknown*>(1);
    // Only the non-null address matters: aggregation is refused.
    int outer = 0;
    EXPECT_EQ(CFramePanel::_CreatorClass::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&made)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, nullptr);
    // Both errors apply here, an outer object and no place for the result, and the missing result
    // pointer wins.
    EXPECT_EQ(CFramePanel::_CreatorClass::CreateInstance(&outer, IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(CFramePanel::_CreatorClass::CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
    ASSERT_NE(made, nullptr);
    made->Release();
}

}  // namespace

namespace {

// A control whose template is not among the executable's resources: the
// framework's resource search finds it in the SDK runtime's (the property
// sheet template 105 with its tab control 2060), or nowhere.
constexpr CLSID CLSID_FrameElsewhere = {0x3c51a0e2, 0x61f4, 0x4d2b, {0x9b, 0x07, 0x5e, 0x21, 0x8a, 0x40, 0x13, 0x04}};

class ATL_NO_VTABLE CFrameElsewhere
    : public frametest::FrameControl<CFrameElsewhere, CKvoComCompositeControl, &CLSID_FrameElsewhere> {
public:
    enum { IDD = 105 };
    // Answers from a member and not from IDD, so a test can choose another template at run time.
    UINT GetDialogID() override { return dialogId; }
    void InitControls() override { ++initCalls; }
    BEGIN_MSG_MAP(CFrameElsewhere)
    CHAIN_MSG_MAP(CKvoComCompositeControl<CFrameElsewhere>)
    END_MSG_MAP()
    UINT dialogId = IDD;
    int initCalls = 0;
};

TEST(CompositeTemplate, ATemplateOfTheRuntimeIsFoundThroughTheResourceSearch) {
    Hosted<CFrameElsewhere> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(IsWindow(host.window()));
    // The tab control is a child of that particular template, so finding it shows which template
    // was used.
    EXPECT_NE(GetDlgItem(host.window(), 2060), nullptr);
    EXPECT_EQ(host.control->m_nIDHelp, 105u);
}

TEST(CompositeTemplate, WithoutATemplateTheControlStillGetsItsHelpAndReportsTheExchange) {
    Hosted<CFrameElsewhere> host;
    // Set before creation, since the id is read when the window is made.
    host.control->dialogId = 3399;  // in no resource module
    kvo::base::AssertCapture asserts;
    RECT pos{0, 0, 100, 100};
    // Called directly and not through activation, so the null window can be checked as the result
    // itself.
    EXPECT_EQ(host.control->CreateControlWindow(host.container->hwnd, pos), nullptr);
    EXPECT_EQ(host.control->m_nIDHelp, 3399u);
    // A missing window does not cut the start-up short: the controls are still prepared, and the
    // first exchange then makes the single report checked below.
    EXPECT_EQ(host.control->initCalls, 1);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"m_HelperDlg.m_hWnd");
}

}  // namespace
