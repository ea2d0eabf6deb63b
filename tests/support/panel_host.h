// A monitor panel as its monitor control hosts it, for the modules' panel
// tests: dialog `Id` as a child of a station window, its data exchange the
// panel's, its button clicks handed to the panel first, and the runtime's
// notice (0x0900) refreshing it as the control does; and PanelTest, the
// base of the panel tests' fixtures: the station window, the hosted panel
// and what a test does with it. Test code only; used on the test's (window)
// thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <afxwin.h>

#include "kvo/sdk/messages.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

class CDevice;
class CSubDevice;

namespace kvo::test {

template <class Panel, UINT Id>
class PanelHost : public CDialog {
public:
    PanelHost() : CDialog(Id) {}
    ~PanelHost() override {
        if (GetSafeHwnd()) DestroyWindow();
    }
    // Shown without activation, as the monitor control shows its panel.
    bool Open(HWND parent) {
        if (!Create(Id, CWnd::FromHandle(parent))) return false;
        ShowWindow(SW_SHOWNOACTIVATE);
        return true;
    }
    void DoDataExchange(CDataExchange* pDX) override { m_Panel.DoDataExchange(pDX); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if constexpr (requires(Panel& p) { p.OnCommand(0u, 0u); }) {
            if (m_Panel.OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == 0x0900) {
            ++m_nNotices;
            UpdateData(FALSE);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    // Cancel and OK of a child panel close nothing.
    void OnOK() override {}
    void OnCancel() override {}
    std::wstring Text(int id) const { return kvo::user::drive::text(kvo::user::drive::findById(m_hWnd, id)); }
    bool Enabled(int id) const { return kvo::user::drive::isEnabled(kvo::user::drive::findById(m_hWnd, id)); }
    bool Visible(int id) const { return kvo::user::drive::isVisible(kvo::user::drive::findById(m_hWnd, id)); }
    HWND Item(int id) const { return kvo::user::drive::findById(m_hWnd, id); }

    Panel m_Panel;
    int m_nNotices = 0;
};

// The fixture's base: a station window that hosts panel `Id` with a fresh
// message box log. The fixture's destructor calls ClosePanel() first, while
// the device the panel is bound to still lives.
template <class Panel, UINT Id>
class PanelTest : public ::testing::Test {
protected:
    using Host = PanelHost<Panel, Id>;

    PanelTest() {
        m_Station = ::CreateWindowExW(0, L"STATIC", L"station", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        kvo::user::clearMessageBoxLog();
    }
    ~PanelTest() override { ClosePanel(); }

    void ClosePanel() {
        m_pHost.reset();
        if (::IsWindow(m_Station)) ::DestroyWindow(m_Station);
        m_Station = nullptr;
        kvo::user::drive::pump();
        CWnd::DeleteTempMap();
    }
    // The panel as the monitor leaves it after opening: bound, initialised,
    // refreshed.
    Host& OpenPanelOn(CDevice* device, CSubDevice* subDevice) {
        m_pHost = std::make_unique<Host>();
        m_pHost->m_Panel.Bind(nullptr, device, subDevice);
        EXPECT_TRUE(m_pHost->Open(m_Station));
        m_pHost->m_Panel.Bind(m_pHost->m_hWnd, device, subDevice);
        m_pHost->m_Panel.InitControls();
        m_pHost->UpdateData(FALSE);
        return *m_pHost;
    }
    void Refresh() { m_pHost->UpdateData(FALSE); }
    void Click(int id) { ASSERT_TRUE(kvo::user::drive::click(m_pHost->Item(id))) << id; }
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
    // The operator actions the panel filed with the station: (kind, string
    // id); the kind is the runtime's severity field of the message.
    static std::vector<std::pair<long, long>> Actions(const kvo::sdk::MessageCapture& capture) {
        std::vector<std::pair<long, long>> actions;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) actions.emplace_back(m.severity, m.code);
        return actions;
    }

    HWND m_Station = nullptr;
    std::unique_ptr<Host> m_pHost;
};

}  // namespace kvo::test
