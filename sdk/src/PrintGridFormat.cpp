/*
 * Describes how a cell looks and draws it with its font, colour, alignment, margin and optional
 * frame. Measuring and drawing build their font through the same routine, so a width measured on a
 * DC matches the text drawn there. The font lives for one call only: both users select it, restore
 * the previous one and then delete it.
 */
#include "PrintGridFormat.h"

#include <cwchar>

namespace {
const TCHAR kDefaultFace[] = L"Tahoma";
}

CPrintGridFormat::CPrintGridFormat() { SetFace(kDefaultFace); }

#if KVO_PRINT_VARIANT_QOR
CPrintGridFormat::CPrintGridFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin,
                                   int border)
    : m_nHeight(height), m_nStyle(style), m_crColor(color), m_nBorder(border), m_nAlignment(alignment),
      m_nMargin(margin) {
    SetFace(face ? face : kDefaultFace);
}
#else
CPrintGridFormat::CPrintGridFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin,
                                   int border, UINT wrap)
    : m_nHeight(height), m_nStyle(style), m_crColor(color), m_nBorder(border), m_nAlignment(alignment),
      m_nMargin(margin), m_nWrap(wrap) {
    SetFace(face ? face : kDefaultFace);
}
#endif

// wcsncpy adds no terminator when the name fills the buffer, so the last element is set by hand
// and longer names are cut. `face` must not be null; the constructors pass the default instead.
void CPrintGridFormat::SetFace(LPCTSTR face) {
    std::wcsncpy(m_szFace, face, kFaceLength - 1);
    m_szFace[kFaceLength - 1] = L'\0';
}

// The caller owns the returned font and must delete it, after taking it out of the DC.
HFONT CPrintGridFormat::CreateFont() const {
    LOGFONT lf{};
    // GDI reads a negative height as character height and a positive one as cell height, which
    // includes the internal leading.
    lf.lfHeight = m_nHeight;
    lf.lfWeight = (m_nStyle & STYLE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (m_nStyle & STYLE_ITALIC) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(lf.lfFaceName, m_szFace, LF_FACESIZE - 1);
    return ::CreateFontIndirectW(&lf);
}

bool CPrintGridFormat::GetTextExtent(CDC* pDC, LPCTSTR text, CSize& size) const {
    if (!pDC || !text) return false;
    HFONT font = CreateFont();
    if (!font) return false;
    HGDIOBJ old = ::SelectObject(pDC->m_hDC, font);
    size = pDC->GetTextExtent(text, static_cast<int>(std::wcslen(text)));
    ::SelectObject(pDC->m_hDC, old);
    ::DeleteObject(font);
    return true;
}

UINT CPrintGridFormat::GetTextFlags() const {
    UINT flags = DT_VCENTER;
    switch (m_nAlignment) {
    case ALIGN_CENTER:
        flags |= DT_CENTER;
        break;
    case ALIGN_RIGHT:
        flags |= DT_RIGHT;
        break;
    default:
        flags |= DT_LEFT;
        break;
    }
#if KVO_PRINT_VARIANT_QOR
    flags |= DT_SINGLELINE;
#else
    if (m_nWrap & WRAP_WORDS) flags |= DT_WORDBREAK;
#endif
    return flags;
}

bool CPrintGridFormat::DrawCell(CDC* pDC, int left, int top, int right, int bottom, LPCTSTR text) const {
    if (!pDC) return false;
    // The frame comes before the font, so it is drawn even when no font can be made and the call
    // answers false.
    if (m_nBorder) pDC->Rectangle(left, top, right, bottom);
    HFONT font = CreateFont();
    if (!font) return false;
    HGDIOBJ oldFont = ::SelectObject(pDC->m_hDC, font);
    const COLORREF oldColor = pDC->SetTextColor(m_crColor);
    CRect textRect(left + m_nMargin, top + 1, right - m_nMargin, bottom);
    // A cell narrower than its margins keeps its frame but shows no text.
    if (text && textRect.right > textRect.left) pDC->DrawText(text, -1, &textRect, GetTextFlags());
    pDC->SetTextColor(oldColor);
    ::SelectObject(pDC->m_hDC, oldFont);
    ::DeleteObject(font);
    return true;
}
