#include "DigIcon3Button.h"

#include "monitor_ids.h"

namespace {

// The module's icon at the resource's own size.
HICON LoadModuleIcon(UINT id) {
    return static_cast<HICON>(
        ::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

CDigIcon3Button::CDigIcon3Button() {
    m_hIconOff = LoadModuleIcon(IDI_TAVRA_LAMP_OFF);
    m_hIconOn = LoadModuleIcon(IDI_TAVRA_LAMP_ON);
    m_hIconOther = LoadModuleIcon(IDI_TAVRA_LAMP_OTHER);
}

CDigIcon3Button::~CDigIcon3Button() {
    // The icons go before the button's window does (the base destructor).
    for (HICON* icon : {&m_hIconOff, &m_hIconOn, &m_hIconOther}) {
        if (*icon) ::DestroyIcon(*icon);
        *icon = nullptr;
    }
}

HICON CDigIcon3Button::GetStateIcon() const {
    switch (m_nState) {
    case 0: return m_hIconOff;
    case 1: return m_hIconOn;
    default: return m_hIconOther;
    }
}

void CDigIcon3Button::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS) return;
    const int width = lpDIS->rcItem.right - lpDIS->rcItem.left;
    const int height = lpDIS->rcItem.bottom - lpDIS->rcItem.top;
    // 16 x 16 in the middle of the item; nothing else is drawn, so the
    // panel's background shows around the lamp.
    const int x = lpDIS->rcItem.left + (width - 16) / 2;
    const int y = lpDIS->rcItem.top + (height - 15) / 2;
    if (HICON icon = GetStateIcon()) ::DrawIconEx(lpDIS->hDC, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
}
