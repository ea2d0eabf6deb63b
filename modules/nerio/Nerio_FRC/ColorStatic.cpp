/*
 * Paints a swatch in one stored colour and changes it through the system's colour dialog. Mouse
 * input on the swatch and the bound button all end in ChooseColor, which stores the result through
 * SetColor, where the repaint is requested.
 */
#include "ColorStatic.h"

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CColorButton, CButton)
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

COLORREF* CColorStatic::GetCustomColors() {
    // The twelve entries not listed start as 0, black; being static, the array keeps the dialog's
    // changes between calls.
    static COLORREF colors[kCustomColors] = {RGB(250, 128, 128), RGB(128, 250, 128), RGB(128, 128, 250),
                                             RGB(255, 255, 255)};
    return colors;
}

void CColorStatic::SetColor(COLORREF color) {
    if (color == m_Color) return;
    m_Color = color;
    if (GetSafeHwnd()) Invalidate(TRUE);
}

bool CColorStatic::ChooseColor() {
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = GetSafeHwnd();
    cc.rgbResult = m_Color;
    cc.lpCustColors = GetCustomColors();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!::ChooseColor(&cc)) return false;
    SetColor(cc.rgbResult);
    return true;
}

void CColorStatic::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush brush(m_Color);
    dc.FillRect(&client, &brush);
}

// A static control receives mouse messages only if it has the SS_NOTIFY style.
void CColorStatic::OnLButtonDblClk(UINT, CPoint) { ChooseColor(); }

void CColorStatic::OnRButtonDown(UINT, CPoint) { ChooseColor(); }

void CColorButton::OnLButtonUp(UINT, CPoint) {
    Default();
    if (m_pColorStatic) m_pColorStatic->ChooseColor();
}

void DDX_ColorStatic(CDataExchange* pDX, int id, CColorStatic& swatch, COLORREF* value) {
    if (!pDX || !value) return;
    // On the first load the swatch has no window yet, so SetColor only stores the colour.
    if (!pDX->m_bSaveAndValidate) swatch.SetColor(*value);
    DDX_Control(pDX, id, swatch);
    if (pDX->m_bSaveAndValidate) *value = swatch.GetColor();
}
