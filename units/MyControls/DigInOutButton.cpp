#include "DigInOutButton.h"

BEGIN_MESSAGE_MAP(CDigInOutButton, CMonitorButton)
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSELEAVE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// The screen's resolution, 96 until a screen context says otherwise.
struct ScreenDpi {
    int x = 96, y = 96;
    ScreenDpi() {
        if (HDC dc = ::GetDC(nullptr)) {
            x = ::GetDeviceCaps(dc, LOGPIXELSX);
            y = ::GetDeviceCaps(dc, LOGPIXELSY);
            ::ReleaseDC(nullptr, dc);
        }
    }
};

constexpr DWORD kOwnerDrawType = 0x000B;
// Resource ids in the order of the icon table: off, on, alternative off, on.
constexpr WORD kIconIds[4] = {108, 107, 110, 109};

}  // namespace

CSize CDigInOutButton::ScaleSizeForDpi(CSize size, int dpiX, int dpiY) {
    return CSize(::MulDiv(size.cx, dpiX, 96), ::MulDiv(size.cy, dpiY, 96));
}

CSize CDigInOutButton::IconSize() {
    const ScreenDpi dpi;
    return ScaleSizeForDpi(CSize(48, 16), dpi.x, dpi.y);
}

CDigInOutButton::CDigInOutButton() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    m_bState = m_bAltIcons = m_bPressed = false;
    const CSize size = IconSize();
    // The module carries no such icons: they come from a library of the
    // resource chain, the one that holds the first of them.
    HINSTANCE holder = AfxFindResourceHandle(MAKEINTRESOURCE(kIconIds[0]), RT_GROUP_ICON);
    for (int i = 0; i < 4; ++i)
        m_hIcons[i] = static_cast<HICON>(
            ::LoadImage(holder, MAKEINTRESOURCE(kIconIds[i]), IMAGE_ICON, size.cx, size.cy, LR_DEFAULTCOLOR));
}

CDigInOutButton::~CDigInOutButton() {
    for (HICON& icon : m_hIcons) {
        if (icon) ::DestroyIcon(icon);
        icon = nullptr;
    }
}

HICON CDigInOutButton::GetStateIcon() const {
    if (m_bAltIcons) return m_hIcons[m_bState ? iconAltOn : iconAltOff];
    return m_hIcons[m_bState ? iconOn : iconOff];
}

void CDigInOutButton::UpdateIcon() {
    if (!GetSafeHwnd()) return;
    HICON wanted = GetStateIcon();
    if (reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON)) != wanted)
        SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(wanted));
}

void CDigInOutButton::SetState(bool bState) {
    m_bState = bState;
    UpdateIcon();
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CDigInOutButton::OnPaint() {
    if (m_bClickable) {
        ModifyStyle(kOwnerDrawType, BS_ICON);
        UpdateIcon();
    }
    Default();
}

void CDigInOutButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (m_bClickable) CMonitorButton::DrawItem(lpDIS);
    const CSize size = IconSize();
    const CRect item(lpDIS->rcItem);
    ::DrawIconEx(lpDIS->hDC, item.left + (item.Width() - size.cx) / 2, item.top + (item.Height() - size.cy) / 2,
                 GetStateIcon(), size.cx, size.cy, 0, nullptr, DI_NORMAL);
}

void CDigInOutButton::OnLButtonDown(UINT, CPoint) {
    if (m_bClickable) m_bPressed = true;
    Default();
}

void CDigInOutButton::OnLButtonDblClk(UINT nFlags, CPoint point) {
    // A double click is a second press: turned into a button-down for the
    // default handling too, so that its release completes a second click.
    if (const MSG* msg = GetCurrentMessage()) const_cast<MSG*>(msg)->message = WM_LBUTTONDOWN;
    OnLButtonDown(nFlags, point);
}

void CDigInOutButton::OnMouseLeave() {
    if (m_bClickable) m_bPressed = false;
    Default();
}

void CDigInOutButton::OnLButtonUp(UINT, CPoint) {
    if (m_bClickable && m_bPressed) {
        m_bPressed = false;
        m_bState = !m_bState;
        UpdateIcon();
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_DIGINOUT_TOGGLED, m_bState ? 1 : 0, static_cast<LPARAM>(GetDlgCtrlID()));
    }
    Default();
}
