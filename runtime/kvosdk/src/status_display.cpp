/*
 * Shows a caption plus a message or state as one centred line on a coloured background.
 * ShowMessage and ShowState each build a text and pick a look, then hand both to Show, which
 * stores them and requests a repaint. OnPaint draws from those stored values alone.
 */
#include "StatusDisplay.h"

#include "State.h"
#include "../resources/kvosdk_resource.h"

IMPLEMENT_DYNAMIC(CStatusDisplay, CStatic)

BEGIN_MESSAGE_MAP(CStatusDisplay, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CStatusDisplay::CStatusDisplay() = default;

CStatusDisplay::~CStatusDisplay() = default;

void CStatusDisplay::SetCaption(LPCTSTR caption) {
    // A text already shown keeps the caption it was built with; the new one appears with the next
    // message or state.
    m_strCaption = caption ? caption : L"";
    Show(m_strShown.IsEmpty() ? m_strCaption : m_strShown, m_Look);
}

void CStatusDisplay::ShowMessage(WPARAM wParam, LPARAM lParam) {
    CString text;
    // An id without a string resource still shows, as its number in a generic text.
    if (!text.LoadString(static_cast<UINT>(wParam))) {
        CString format;
        format.LoadString(IDS_SDK_STATUS_MESSAGE);
        text.Format(format, static_cast<int>(wParam));
    }
    const Look look = lParam == MESSAGE_ERROR ? LOOK_ERROR : lParam == MESSAGE_WARNING ? LOOK_WARNING : LOOK_INFO;
    Show(m_strCaption + text, look);
}

void CStatusDisplay::ShowState(IState* pState) {
    CString text;
    Look look = LOOK_NONE;
    if (!pState) {
        text.LoadString(IDS_SDK_STATE_NO_STATE);
    } else {
        pState->GetStateText(text);
        long severity = 0;
        long code = 0;
        // An error outranks busy, and busy outranks ready; a state that is none of these keeps the
        // neutral look.
        if (pState->GetError(&severity, &code))
            look = LOOK_ERROR;
        else if (pState->IsBusy())
            look = LOOK_BUSY;
        else if (pState->IsReady())
            look = LOOK_READY;
    }
    Show(m_strCaption + text, look);
}

COLORREF CStatusDisplay::GetLookColor(Look look) {
    switch (look) {
        case LOOK_READY: return RGB(190, 240, 190);
        case LOOK_BUSY: return RGB(255, 236, 160);
        case LOOK_ERROR: return RGB(255, 170, 170);
        case LOOK_WARNING: return RGB(255, 210, 150);
        case LOOK_INFO: return RGB(205, 225, 255);
        case LOOK_NONE: break;
    }
    return GetSysColor(COLOR_BTNFACE);
}

void CStatusDisplay::Show(const CString& text, Look look) {
    m_strShown = text;
    m_Look = look;
    // Stored before this check, so a text set before the window exists is drawn at its first
    // paint.
    if (!GetSafeHwnd()) return;
    SetWindowText(text);
    // No background erase is needed, because OnPaint fills the whole client area.
    Invalidate(FALSE);
}

void CStatusDisplay::OnPaint() {
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    dc.FillSolidRect(&rect, GetLookColor(m_Look));
    CFont* font = GetParent() ? GetParent()->GetFont() : nullptr;
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strShown, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The parent's font must leave the device context before dc is destroyed.
    if (old) dc.SelectObject(old);
}
