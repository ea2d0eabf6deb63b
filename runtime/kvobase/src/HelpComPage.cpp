/*
 * Moves data between members and controls as a tab page comes and goes: reactivation reloads the
 * controls, and leaving an editable page saves them through UpdateData. F1 is turned into a
 * WM_HELP record that the base dialog answers. The caption needs no window, since the template
 * resource can supply it.
 */
#include "HelpComPage.h"

#include "kvo/win/resource.h"

IMPLEMENT_DYNAMIC(CHelpComPage, CHelpDlg)

CHelpComPage::CHelpComPage(UINT nIDTemplate, UINT nIDHelp, CWnd* pParentWnd)
    : CHelpDlg(nIDTemplate, pParentWnd), m_nIDPageTemplate(nIDTemplate) {
    // Overrides the template id set by the base constructor; with 0, OnCommandHelp(0, 0) requests
    // no topic.
    m_nIDHelp = nIDHelp;
}

CHelpComPage::~CHelpComPage() = default;

BOOL CHelpComPage::OnSetActive() {
    if (!GetSafeHwnd()) return FALSE;
    // The first activation follows OnInitDialog, which loaded the controls.
    if (m_bActivated) UpdateData(FALSE);
    m_bActivated = true;
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CHelpComPage::OnKillActive() {
    if (!GetSafeHwnd() || m_bReadOnly) return TRUE;
    return UpdateData(TRUE);
}

BOOL CHelpComPage::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1 && GetSafeHwnd() &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        HWND focus = ::GetFocus();
        // Focus may be null or outside the page; the key message's own window then stands in.
        HWND about = focus && ::IsChild(m_hWnd, focus) ? focus : pMsg->hwnd;
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        // Id 0 ends every help table, so F1 on the page itself falls through to its topic.
        info.iCtrlId = about == m_hWnd ? 0 : ::GetDlgCtrlID(about);
        info.hItemHandle = about;
        SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return TRUE;
    }
    return CHelpDlg::PreTranslateMessage(pMsg);
}

CString CHelpComPage::GetCaption() const {
    CString caption;
    if (GetSafeHwnd()) {
        GetWindowText(caption);
        return caption;
    }
    auto found = kvo::res::findResource(AfxGetResourceHandle(), kvo::res::ResId(static_cast<WORD>(m_nIDPageTemplate)),
                                        kvo::res::ResId(RT_DIALOG));
    if (!found) return caption;
    try {
        auto parsed = kvo::res::DialogTemplate::parse(kvo::res::resourceBytes(found->resource));
        caption = parsed.caption.c_str();
    } catch (const kvo::res::ResourceError&) {
        // A damaged template has no caption to show; the tab stays empty.
    }
    return caption;
}
