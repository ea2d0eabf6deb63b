// A small state lamp for a digital input or output: one of four icons of
// the base runtime (on, off, and an alternative pair). A clickable button
// toggles on a completed click (press and release on it) and tells its
// parent with message 0x600: the new state (0 or 1) and its control id.
//
// The icons are 48 x 16 pixels at 96 dpi, scaled per axis to the screen's
// resolution; buttons of every panel use that one size.
#pragma once

#include "MonitorButton.h"

#define WM_DIGINOUT_TOGGLED (WM_USER + 0x200)

class CDigInOutButton : public CMonitorButton {
public:
    CDigInOutButton();
    ~CDigInOutButton() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    bool GetState() const { return m_bState; }
    // Sets the state from the instrument (no notification) and its icon.
    void SetState(bool bState);
    // SetState for a panel's refresh: only a changed state (or a button
    // without its window yet) is set and redrawn.
    void ShowState(bool bState) {
        if (m_bState != bState || !GetSafeHwnd()) SetState(bState);
    }
    // Outputs are clickable, inputs are not (the default).
    void SetClickable(bool bClickable) { m_bClickable = bClickable; }
    bool IsClickable() const { return m_bClickable; }
    // The alternative icon pair (a second flag beside the state, such as an
    // output the method leaves to the user); only a change is redrawn.
    void SetAltIcons(bool bAlt) {
        if (m_bAltIcons == bAlt) return;
        m_bAltIcons = bAlt;
        UpdateIcon();
        if (GetSafeHwnd()) Invalidate(FALSE);
    }
    bool GetAltIcons() const { return m_bAltIcons; }
    HICON GetStateIcon() const;
    void UpdateIcon();

    // The icons' size at 96 dpi and scaled to a resolution.
    static CSize IconSize();
    static CSize ScaleSizeForDpi(CSize size, int dpiX, int dpiY);

protected:
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseLeave();
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    enum { iconOff, iconOn, iconAltOff, iconAltOn };
    HICON m_hIcons[4] = {};
    bool m_bState = false;
    bool m_bAltIcons = false;
    bool m_bPressed = false;
    bool m_bClickable = false;
};
