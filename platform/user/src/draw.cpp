// Shared drawing of the standard controls: colours asked of the parent,
// text in the control's font, frames in the classic 3-D look.
#include "internal.h"

namespace kvo::user::detail {

// Sets default colours in the DC first, then sends the parent ctlColorMsg so that it can change
// them and supply the background brush. Without a parent, or when it answers null, DefWindowProcW
// is asked instead. The result can still be null, so test it before filling.
HBRUSH controlBrush(HWND ctl, HDC dc, UINT ctlColorMsg) {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(ctl) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(ctlColorMsg == WM_CTLCOLOREDIT || ctlColorMsg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
                                                                                                   : COLOR_3DFACE));
    HBRUSH b = nullptr;
    if (HWND parent = GetParent(ctl))
        b = reinterpret_cast<HBRUSH>(SendMessageW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(ctl)));
    if (!b) b = reinterpret_cast<HBRUSH>(DefWindowProcW(ctl, ctlColorMsg, reinterpret_cast<WPARAM>(dc), 0));
    // Set again because the parent's handler may have chosen its own text colour; a disabled
    // control stays grey.
    if (!IsWindowEnabled(ctl)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    return b;
}

void drawControlText(HWND ctl, HDC dc, const std::wstring& text, RECT r, UINT format) {
    if (!dc || text.empty()) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    // The mode stays transparent after return, while the font is put back. The text colour is
    // whatever the DC holds, so call controlBrush before this.
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
}

void drawSunken(HDC dc, RECT r) {
    if (!dc) return;
    // Classic client edge: shadow and dark shadow top/left, light and
    // highlight bottom/right.
    auto line = [&](int x1, int y1, int x2, int y2, int color) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // LineTo leaves out its end point: with r = 0,0,10,5 the top line covers x 0 to 9. The right
    // and bottom lines come last and so own the corners they share with the shadow.
    line(r.left, r.bottom - 1, r.left, r.top, COLOR_3DSHADOW);
    line(r.left, r.top, r.right, r.top, COLOR_3DSHADOW);
    line(r.right - 1, r.top, r.right - 1, r.bottom, COLOR_3DHIGHLIGHT);
    line(r.left, r.bottom - 1, r.right, r.bottom - 1, COLOR_3DHIGHLIGHT);
}

void drawRaised(HDC dc, RECT r, bool pressed, bool isDefault) {
    if (!dc) return;
    if (isDefault) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        // Shrinks the local copy so that the bevel falls inside the default frame.
        InflateRect(&r, -1, -1);
    }
    if (pressed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW));
        return;
    }
    auto line = [&](int x1, int y1, int x2, int y2, int color) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    line(r.left, r.bottom - 1, r.left, r.top, COLOR_3DHIGHLIGHT);
    line(r.left, r.top, r.right, r.top, COLOR_3DHIGHLIGHT);
    line(r.right - 1, r.top, r.right - 1, r.bottom, COLOR_3DDKSHADOW);
    line(r.left, r.bottom - 1, r.right, r.bottom - 1, COLOR_3DDKSHADOW);
    // Inner shade, one pixel in: for a 20 by 10 box it runs down x = 18 from y 1 to 8.
    line(r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, COLOR_3DSHADOW);
    line(r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2, COLOR_3DSHADOW);
}

}  // namespace kvo::user::detail
