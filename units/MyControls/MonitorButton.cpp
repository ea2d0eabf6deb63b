/*
 * Paints a push button by cutting a small frame bitmap into nine pieces and stretching the inner
 * ones to the item's size. DrawItem checks the record and passes it to DrawRounded, which has
 * LoadFrames fetch the shared bitmaps, copies the frame through a temporary memory context and
 * then draws the window text over it. OnPaint hands painting to the standard control, and
 * SetMonitorItemText is a separate helper that avoids needless text changes.
 */
#include "MonitorButton.h"

#include "kvo/win/resource.h"
#include "kvobase.h"

BEGIN_MESSAGE_MAP(CMonitorButton, CButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CBitmap CMonitorButton::m_bmN;
CBitmap CMonitorButton::m_bmP;

namespace {

constexpr DWORD kOwnerDrawType = 0x000B;
constexpr int kFrameWidth = 12;
constexpr int kFrameHeight = 18;
constexpr int kEdge = 4;

}  // namespace

CMonitorButton::CMonitorButton() = default;
CMonitorButton::~CMonitorButton() = default;

void CMonitorButton::LoadFrames() {
    // The frames are the base runtime's bitmaps 1 (normal) and 2 (pressed).
    HINSTANCE base = kvo::res::runtimeChain().base;
    // The handle test lets every drawing call this: a loaded bitmap is kept, and one that failed
    // to load is tried again next time.
    if (!m_bmN.GetSafeHandle()) {
        HBITMAP normal = ::LoadBitmap(base, MAKEINTRESOURCE(1));
        if (!normal) KvoAssertFailed(L"sRoundedButton", 71, L"m_bmN.LoadBitmap(1)");
        else m_bmN.Attach(normal);
    }
    if (!m_bmP.GetSafeHandle()) {
        HBITMAP pressed = ::LoadBitmap(base, MAKEINTRESOURCE(2));
        if (!pressed) KvoAssertFailed(L"sRoundedButton", 75, L"m_bmP.LoadBitmap(2)");
        else m_bmP.Attach(pressed);
    }
}

void CMonitorButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (lpDIS->CtlType != ODT_BUTTON) {
        KvoAssertFailed(L"sRoundedButton", 141, L"0");
        return;
    }
    DrawRounded(lpDIS);
}

void CMonitorButton::DrawRounded(LPDRAWITEMSTRUCT lpDIS) {
    // The record's context may already have a framework object (the
    // caller's); a temporary one of the handle map serves either way.
    CDC& dc = *CDC::FromHandle(lpDIS->hDC);
    LoadFrames();
    const bool pressed = (lpDIS->itemState & ODS_SELECTED) != 0;
    const bool disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    const bool focused = (lpDIS->itemState & ODS_FOCUS) != 0;

    const CRect item(lpDIS->rcItem);
    const int w = item.Width(), h = item.Height();
    // Rows above and below the one that is stretched. Normal: 9 above, row 9, 8 below from row 10.
    // Pressed: 7 above, row 7, 10 below from row 8. Both add up to 18. A normal button 30 high
    // thus stretches row 9 over 30 - 8 - 9 = 13 rows.
    const int top = pressed ? 7 : 9;
    const int bottom = pressed ? 10 : 8;
    const int bottomRow = kFrameHeight - bottom;
    const int middle = h - bottom - top;
    if (!m_MemDC.GetSafeHdc()) m_MemDC.CreateCompatibleDC(&dc);
    m_pOldObject = m_MemDC.SelectObject(pressed ? &m_bmP : &m_bmN);
    // Corners as they are; edges and centre stretched from the one middle
    // row and the middle columns, so any size keeps the rounded corners.
    dc.BitBlt(0, 0, kEdge, top, &m_MemDC, 0, 0, SRCCOPY);
    dc.BitBlt(0, h - bottom, kEdge, bottom, &m_MemDC, 0, bottomRow, SRCCOPY);
    dc.BitBlt(w - kEdge, 0, kEdge, top, &m_MemDC, 2 * kEdge, 0, SRCCOPY);
    dc.BitBlt(w - kEdge, h - bottom, kEdge, bottom, &m_MemDC, 2 * kEdge, bottomRow, SRCCOPY);
    dc.StretchBlt(0, top, kEdge, middle, &m_MemDC, 0, top, kEdge, 1, SRCCOPY);
    dc.StretchBlt(w - kEdge, top, kEdge, middle, &m_MemDC, 2 * kEdge, top, kEdge, 1, SRCCOPY);
    dc.StretchBlt(kEdge, 0, w - 2 * kEdge, top, &m_MemDC, kEdge, 0, kEdge, top, SRCCOPY);
    dc.StretchBlt(kEdge, h - bottom, w - 2 * kEdge, bottom, &m_MemDC, kEdge, bottomRow, kEdge, bottom, SRCCOPY);
    dc.StretchBlt(kEdge, top, w - 2 * kEdge, middle, &m_MemDC, kEdge, top, kEdge, 1, SRCCOPY);
    // The shared bitmap must leave this context before DeleteDC, since a bitmap can be selected
    // into only one context at a time.
    if (m_pOldObject) m_MemDC.SelectObject(m_pOldObject);
    m_pOldObject = nullptr;
    m_MemDC.DeleteDC();
    static_assert(kFrameWidth == 3 * kEdge);

    CString text;
    if (lpDIS->hwndItem) CWnd::FromHandle(lpDIS->hwndItem)->GetWindowText(text);
    else KvoAssertFailed(L"sRoundedButton", 171, L"0");
    if (!text.IsEmpty()) {
        // The context belongs to the caller, so its text colour and background mode are put back
        // at the end.
        const int saved = dc.SaveDC();
        dc.SetBkMode(TRANSPARENT);
        CRect textRect = item;
        CRect focusRect = item;
        focusRect.DeflateRect(2, 2);
        dc.SetTextColor(RGB(76, 76, 76));
        // The light copy, one pixel down and right, has to come first so that the darker text lies
        // on top of it.
        if (disabled) {
            CRect shadow = textRect;
            shadow.OffsetRect(1, 1);
            dc.SetTextColor(RGB(215, 231, 255));
            dc.DrawText(text, &shadow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc.SetTextColor(RGB(136, 160, 200));
        }
        if (pressed) textRect.OffsetRect(1, 1);
        dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused) dc.DrawFocusRect(&focusRect);
        dc.RestoreDC(saved);
    }
}

void CMonitorButton::OnPaint() {
    ModifyStyle(kOwnerDrawType, 0);
    Default();
}

void SetMonitorItemText(HWND dialog, int id, const CString& text) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item) return;
    // At most 255 characters are read back, so a longer text always counts as different and is set
    // again.
    wchar_t current[256] = {};
    ::GetWindowTextW(item, current, 256);
    if (text.Compare(current) != 0) ::SetWindowTextW(item, text);
}
