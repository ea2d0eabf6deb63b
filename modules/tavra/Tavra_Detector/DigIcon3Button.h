// CDigIcon3Button: a lamp indicator of the Detector monitor panel. An
// owner-drawn button that shows one of three icons of the module: grey while
// the lamp is off (state 0), green while it burns (1), yellow for anything
// the instrument reports between (ignition, switching off, failure).
#pragma once

#include <afxwin.h>

class CDigIcon3Button : public CButton {
public:
    CDigIcon3Button();
    ~CDigIcon3Button() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // The icon the state shows.
    HICON GetStateIcon() const;

    // 0 off, 1 on, anything else the third icon.
    int m_nState = 0;

private:
    HICON m_hIconOff = nullptr;
    HICON m_hIconOn = nullptr;
    HICON m_hIconOther = nullptr;
    int m_nReserved = 0;
};
