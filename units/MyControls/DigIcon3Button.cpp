/*
 * Loads the three lamp icons once, at construction, and draws the one the current state selects.
 * The form decides both the load size and the rectangle, and drawing stretches the icon to that
 * rectangle.
 */
#include "DigIcon3Button.h"

namespace {

// The screen's horizontal resolution, 96 until a screen context says otherwise.
int ScreenDpiX() {
    int dpi = 96;
    if (HDC dc = ::GetDC(nullptr)) {
        dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
        ::ReleaseDC(nullptr, dc);
    }
    // A resolution of 0 would make the scaled side 0, which LoadImage takes as the resource's own
    // size.
    return dpi > 0 ? dpi : 96;
}

// At 120 dpi the side is 16 * 120 / 96 = 20 pixels.
int ScaledIconSide(int dpiX) { return ::MulDiv(16, dpiX, 96); }

constexpr UINT kIconIds[3] = {IDI_DIGICON3_OFF, IDI_DIGICON3_ON, IDI_DIGICON3_OTHER};

}  // namespace

CDigIcon3Button::CDigIcon3Button(DigIcon3Form form) : m_Form(form) {
    // 0 x 0 loads the resource's own size.
    const int side = form == DIGICON3_SCALED ? ScaledIconSide(ScreenDpiX()) : 0;
    // The order of kIconIds fixes the indices GetStateIcon uses: 0 off, 1 on, 2 other.
    for (int i = 0; i < 3; ++i)
        m_hIcons[i] = static_cast<HICON>(
            ::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(kIconIds[i]), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
}

CDigIcon3Button::~CDigIcon3Button() {
    // The icons go before the button's window does (the base destructor).
    for (HICON& icon : m_hIcons) {
        // Loaded without LR_SHARED, the icons belong to this button and must be destroyed here; a
        // failed load left null.
        if (icon) ::DestroyIcon(icon);
        icon = nullptr;
    }
}

UINT CDigIcon3Button::GetStateIconId(int state) {
    switch (state) {
    case 1: return IDI_DIGICON3_ON;
    case 2: return IDI_DIGICON3_OTHER;
    default: return IDI_DIGICON3_OFF;
    }
}

HICON CDigIcon3Button::GetStateIcon() const {
    switch (GetStateIconId(m_nState)) {
    case IDI_DIGICON3_ON: return m_hIcons[1];
    case IDI_DIGICON3_OTHER: return m_hIcons[2];
    default: return m_hIcons[0];
    }
}

CRect CDigIcon3Button::GetIconRect(DigIcon3Form form, const CRect& item, int dpiX) {
    const int width = item.Width();
    const int height = item.Height();
    if (form == DIGICON3_SCALED) {
        const int side = ScaledIconSide(dpiX);
        // For a 40 x 30 item at the origin and 144 dpi, the side is 24 and the icon starts at (8,
        // 3).
        const int x = item.left + (width - side) / 2;
        const int y = item.top + (height - side) / 2;
        return CRect(x, y, x + side, y + side);
    }
    const int x = item.left + (width - 16) / 2;
    // Subtracting 15 though the icon is 16 high puts it one pixel lower in items of odd height: 31
    // gives 8, not 7.
    const int y = item.top + (height - 15) / 2;
    return CRect(x, y, x + 16, y + 16);
}

void CDigIcon3Button::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS) return;
    // Nothing but the icon is drawn, so the panel's background shows around
    // the lamp.
    const CRect r = GetIconRect(m_Form, CRect(lpDIS->rcItem), ScreenDpiX());
    if (HICON icon = GetStateIcon())
        ::DrawIconEx(lpDIS->hDC, r.left, r.top, icon, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}
