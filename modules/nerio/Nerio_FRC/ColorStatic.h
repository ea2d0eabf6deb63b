// The colour swatch and its button of the collector's method page.
//
// CColorStatic shows one colour (white until it is given one) and lets the
// user choose another in the system's colour dialog, opened full, at the
// swatch's colour, with the custom colours all swatches of the module share
// (the dialog updates them): by a double click, a right click, or through the
// CColorButton bound to it, which opens the dialog when its click is done.
// DDX_ColorStatic binds a swatch to its dialog item and moves a COLORREF in
// and out. Window thread only (the shared custom colours too).
#pragma once

// The colour dialog's names come first, as the system's headers give them.
#include <afxdlgs.h>
#include <afxwin.h>

class CColorStatic : public CStatic {
public:
    static constexpr int kCustomColors = 16;
    static constexpr COLORREF kInitialColor = RGB(255, 255, 255);

    CColorStatic() = default;
    ~CColorStatic() override = default;

    COLORREF GetColor() const { return m_Color; }
    // A changed colour is stored and, with a window, repainted at once.
    void SetColor(COLORREF color);
    // The colour dialog over the swatch: true and the chosen colour set on
    // OK, false and nothing changed on Cancel.
    bool ChooseColor();

    // The custom colours of every swatch of the module.
    static COLORREF* GetCustomColors();

protected:
    void OnPaint();
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_Color = kInitialColor;
};

class CColorButton : public CButton {
public:
    CColorButton() = default;
    ~CColorButton() override = default;

    // The swatch whose dialog the button opens; null for none.
    void SetColorStatic(CColorStatic* swatch) { m_pColorStatic = swatch; }
    CColorStatic* GetColorStatic() const { return m_pColorStatic; }

protected:
    // The button's own handling first (its click goes to the page), then
    // the swatch's colour dialog.
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CColorStatic* m_pColorStatic = nullptr;
};

// Loading: the swatch takes `*value`, then is bound to item `id`. Saving:
// `*value` takes the swatch's colour.
void DDX_ColorStatic(CDataExchange* pDX, int id, CColorStatic& swatch, COLORREF* value);
