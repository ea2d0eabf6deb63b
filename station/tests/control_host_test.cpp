// Hosting a module's composite control the OLE way: site and verb, the
// ambient back colour, keyboard forwarding and the default command.
#include <algorithm>

#include "control_host_support.h"

namespace kvo::station::testing {
namespace {

// Drives a ControlHost and the fixture's control from both ends. Apart from the refusal and class
// information tests, each one first calls host(m_control), since the control's window and its
// child windows are looked up through the host afterwards. Keys and colours then go in through the
// host or as a window message. The outcome is read from counters the control keeps, through
// read(), and from what the host recorded, such as containerCommands(), which sawCommand searches
// for an exact wParam and lParam pair.
bool sawCommand(const std::vector<ControlHost::Command>& commands, WPARAM wParam, LPARAM lParam) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const ControlHost::Command& c) { return c.wParam == wParam && c.lParam == lParam; });
}

TEST_F(ControlHostTest, ActivatesTheControlInTheContainerWindowAndClosesIt) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    HWND control = m_host->controlWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), m_host->containerWindow());
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_NE(GetDlgItem(control, IDC_APPLY), nullptr);
    EXPECT_NE(kvo::user::drive::findById(control, IDC_PAGE_EDIT), nullptr);  // the page inside
    RECT r{};
    GetWindowRect(control, &r);
    POINT corner{r.left, r.top};
    // GetWindowRect answers in screen coordinates while kControlPosition is relative to the
    // container's client area, so the corner is converted first. The width is a difference (408 -
    // 8 = 400) and needs no conversion.
    ScreenToClient(m_host->containerWindow(), &corner);
    EXPECT_EQ(corner.x, kControlPosition.left);
    EXPECT_EQ(corner.y, kControlPosition.top);
    EXPECT_EQ(r.right - r.left, kControlPosition.right - kControlPosition.left);

    // The control answers as the framework's controls answer.
    IOleControl* oleControl = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&oleControl)), S_OK);
    CONTROLINFO info{};
    info.cb = sizeof info;
    EXPECT_EQ(oleControl->GetControlInfo(&info), E_NOTIMPL);
    // A reference left here would keep the control alive, and TearDown expects the module to
    // unload.
    oleControl->Release();
    EXPECT_EQ(m_host->host(m_control), E_UNEXPECTED);  // one control per host

    m_host->close();
    // The handle was saved before close(), because controlWindow() answers null afterwards.
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(m_host->controlWindow(), nullptr);
}

TEST_F(ControlHostTest, RefusesWhatIsNoControl) {
    EXPECT_EQ(m_host->host(nullptr), E_POINTER);
    struct Plain : IUnknown {
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        // The object lives on the stack, so the counts are fixed numbers and Release never
        // deletes.
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } plain;
    EXPECT_EQ(m_host->host(&plain), E_NOINTERFACE);
    EXPECT_EQ(m_host->host(m_control), S_OK);  // the host is still free for a control
}

TEST_F(ControlHostTest, TheControlReadsTheAmbientBackColourThroughInvoke) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    // Hosting alone causes the first read; the count runs on, so the colour change below makes it
    // 2.
    EXPECT_EQ(m_host->backColorReads(), 1);
    EXPECT_EQ(read(&ITestControl::GetBackColor), static_cast<LONG>(kStationBack));

    m_host->setBackColor(RGB(1, 2, 3));
    EXPECT_EQ(m_host->backColorReads(), 2);
    EXPECT_EQ(read(&ITestControl::GetBackColor), static_cast<LONG>(RGB(1, 2, 3)));
}

TEST_F(ControlHostTest, EnterForwardedOverAButtonIsThatButtonsCommand) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    HWND apply = GetDlgItem(m_host->controlWindow(), IDC_APPLY);
    SetFocus(apply);
    MSG enter{apply, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    // SendMessageW returns only after the message is handled, so the pointer to the local MSG
    // stays valid throughout.
    EXPECT_EQ(SendMessageW(m_host->controlWindow(), kForwardMessage, 0, reinterpret_cast<LPARAM>(&enter)), 1);
    EXPECT_EQ(read(&ITestControl::GetLastCommand), IDC_APPLY);
    EXPECT_EQ(read(&ITestControl::GetCommandCount), 1);

    EXPECT_TRUE(m_host->forwardKey(enter));
    EXPECT_EQ(read(&ITestControl::GetCommandCount), 2);

    // Enter over a window that is no button belongs to the container.
    HWND status = GetDlgItem(m_host->controlWindow(), IDC_STATUS);
    MSG other{status, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    // Focus was last set to Apply, yet the key is not taken: the window named in the message
    // decides. The count therefore stays at 2.
    EXPECT_FALSE(m_host->forwardKey(other));
    EXPECT_EQ(read(&ITestControl::GetCommandCount), 2);
    EXPECT_TRUE(m_host->containerCommands().empty());
}

TEST_F(ControlHostTest, TabForwardedMovesFocusInsideTheControl) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    HWND apply = GetDlgItem(m_host->controlWindow(), IDC_APPLY);
    HWND reset = GetDlgItem(m_host->controlWindow(), IDC_RESET);
    SetFocus(apply);
    EXPECT_TRUE(m_host->pressKey(VK_TAB));
    EXPECT_EQ(GetFocus(), reset);
    EXPECT_EQ(read(&ITestControl::GetCommandCount), 0);
}

TEST_F(ControlHostTest, EnterOnAPageSendsIdokToTheContainerWindow) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    // GetDlgItem searches direct children only, and this edit sits deeper, on the page inside the
    // control.
    HWND edit = kvo::user::drive::findById(m_host->controlWindow(), IDC_PAGE_EDIT);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    EXPECT_TRUE(m_host->pressKey(VK_RETURN));
    EXPECT_TRUE(sawCommand(m_host->containerCommands(), IDOK, 0));
    EXPECT_EQ(read(&ITestControl::GetCommandCount), 0);  // not one of the control's buttons
}

TEST_F(ControlHostTest, ClassInformationComesFromTheRegisteredTypeLibrary) {
    // Registration comes first because GetClassInfo finds the type library through the registry.
    ASSERT_EQ(m_module->registerServer(), S_OK);
    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(m_control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
    ITypeInfo* type = nullptr;
    ASSERT_EQ(info->GetClassInfo(&type), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_TestControl));
    // The attributes belong to the type info and must be handed back before it is released.
    type->ReleaseTypeAttr(attr);
    type->Release();
    GUID source{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);  // no event interface
    info->Release();
    EXPECT_EQ(m_module->unregisterServer(), S_OK);
}

}  // namespace
}  // namespace kvo::station::testing
