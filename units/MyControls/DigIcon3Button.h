// CDigIcon3Button: the lamp indicator of the Detector monitor panels. An
// owner-drawn button that shows one of three icons of the module that owns
// the panel (resources 651, 652, 653): 652 while the lamp burns (state 1),
// 653 while it is neither off nor on (2: ignition, switching off,
// calibration), 651 for anything else (off).
//
// The modules draw it in two forms that differ only in the icons' size and
// place:
//   DIGICON3_MODULE_SIZE - the icons at the size the module's resource has,
//                          drawn 16 x 16 at ((w - 16) / 2, (h - 15) / 2);
//   DIGICON3_SCALED      - the icons loaded at 16 x 16 scaled by the
//                          screen's horizontal resolution over 96 (both
//                          axes), drawn at that size in the item's middle.
// The panel owns the button and uses it on its window's thread only.
#pragma once

#include <afxwin.h>

enum DigIcon3Form { DIGICON3_MODULE_SIZE, DIGICON3_SCALED };

// The lamp icons every module with this indicator carries under these ids.
enum : UINT { IDI_DIGICON3_OFF = 651, IDI_DIGICON3_ON = 652, IDI_DIGICON3_OTHER = 653 };

class CDigIcon3Button : public CButton {
public:
    explicit CDigIcon3Button(DigIcon3Form form);
    ~CDigIcon3Button() override;
    CDigIcon3Button(const CDigIcon3Button&) = delete;
    CDigIcon3Button& operator=(const CDigIcon3Button&) = delete;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // The icon the state shows.
    HICON GetStateIcon() const;
    // The resource id of the icon a state shows.
    static UINT GetStateIconId(int state);
    // Where the form draws its icon in an item of `item` at the horizontal
    // resolution `dpiX`.
    static CRect GetIconRect(DigIcon3Form form, const CRect& item, int dpiX);
    DigIcon3Form GetForm() const { return m_Form; }

    // 1 on, 2 between, anything else off; the panels compare it with the
    // instrument's value to redraw only a changed lamp.
    int m_nState = 0;

private:
    DigIcon3Form m_Form;
    HICON m_hIcons[3] = {};  // off, on, other
};
