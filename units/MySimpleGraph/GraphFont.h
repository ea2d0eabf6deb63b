// A font description of the graph: height, weight and style bits, turn
// (escapement) and face. Fonts are made from it for each drawing, so a
// description costs no GDI object while it is stored.
#pragma once

#include <afxwin.h>

#include "GraphScale.h"

class CGraphFont {
public:
    enum : DWORD { styleWeightMask = 0xFFFF, styleItalic = 0x10000, styleUnderline = 0x20000, styleStrikeOut = 0x40000 };

    CGraphFont() = default;
    CGraphFont(int height, DWORD style, int escapement, LPCTSTR face);

    // The font as the description says (face cut to 31 characters).
    BOOL CreateFont(CFont& font) const;
    // The box the text takes in `pDC` with this font, turned by the
    // escapement, and the start point of the text inside it.
    RotatedExtent GetTextExtent(CDC* pDC, const CString& text) const;

    int m_nHeight = 12;
    DWORD m_dwStyle = FW_NORMAL;
    int m_nEscapement = 0;
    CString m_strFace = L"Arial";

    // Process-wide defaults: legend and axis titles, tick labels.
    static const CGraphFont& DefaultTitleFont();
    static const CGraphFont& DefaultTickFont();
};

// An upright "Arial" of weight 400 and the given height.
BOOL CreateGraphFont(CFont& font, int height);
