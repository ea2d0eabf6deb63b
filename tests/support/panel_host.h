// A monitor panel as its monitor control hosts it, for the modules' panel
// tests: dialog `Id` as a child of a station window, its data exchange the
// panel's, its button clicks handed to the panel first, and the runtime's
// notice (0x0900) refreshing it as the control does. Test code only; used on
// the test's (window) thread.
#pragma once

#include <string>

#include <afxwin.h>

#include "kvo/user/drive.h"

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

}  // namespace kvo::test
