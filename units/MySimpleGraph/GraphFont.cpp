/*
 * Turns stored font descriptions into GDI fonts at the moment of use and measures text with them.
 * Measuring goes through the same CreateFont as drawing, so a box measured here fits text drawn
 * from the same description.
 */
#include "GraphFont.h"

CGraphFont::CGraphFont(int height, DWORD style, int escapement, LPCTSTR face)
    : m_nHeight(height), m_dwStyle(style), m_nEscapement(escapement), m_strFace(face ? face : L"") {}

BOOL CGraphFont::CreateFont(CFont& font) const {
    // A GDI face name holds LF_FACESIZE characters with its terminator, so a longer one is cut to
    // fit.
    const CString face = m_strFace.Left(LF_FACESIZE - 1);
    return font.CreateFont(m_nHeight, 0, m_nEscapement, m_nEscapement, static_cast<int>(m_dwStyle & styleWeightMask),
                           (m_dwStyle & styleItalic) ? TRUE : FALSE, (m_dwStyle & styleUnderline) ? TRUE : FALSE,
                           (m_dwStyle & styleStrikeOut) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

RotatedExtent CGraphFont::GetTextExtent(CDC* pDC, const CString& text) const {
    // Measured upright: the turn is applied to the box arithmetically, the
    // way the text is laid out when it is drawn turned.
    CGraphFont upright = *this;
    upright.m_nEscapement = 0;
    CFont font;
    CSize size(0, 0);
    if (upright.CreateFont(font)) {
        CFont* old = pDC->SelectObject(&font);
        size = pDC->GetTextExtent(text);
        pDC->SelectObject(old);
    }
    // If the font could not be made the size is still 0 by 0, and so is the box.
    return RotateExtent(size.cx, size.cy, m_nEscapement);
}

const CGraphFont& CGraphFont::DefaultTitleFont() {
    static const CGraphFont font(12, FW_NORMAL, 0, L"Arial");
    return font;
}

const CGraphFont& CGraphFont::DefaultTickFont() {
    static const CGraphFont font(12, FW_NORMAL, 0, L"Arial");
    return font;
}

BOOL CreateGraphFont(CFont& font, int height) { return CGraphFont(height, FW_NORMAL, 0, L"Arial").CreateFont(font); }
