// Colour translation for controls: OLE_COLOR values from containers and
// ambient properties to the RGB values drawing takes.
#include <olectl.h>
#include <winuser.h>

extern "C" HRESULT OleTranslateColor(OLE_COLOR clr, HPALETTE /*hpal*/, COLORREF* lpcolorref) {
    switch (clr >> 24) {
    case 0x80: {
        int index = static_cast<int>(clr & 0xFF);
        if (index > COLOR_MENUBAR) return E_INVALIDARG;
        if (lpcolorref) *lpcolorref = ::GetSysColor(index);
        return S_OK;
    }
    case 0x00:
    case 0x01:
    case 0x02:
        if (lpcolorref) *lpcolorref = clr & 0x00FFFFFF;
        return S_OK;
    default: return E_INVALIDARG;
    }
}
