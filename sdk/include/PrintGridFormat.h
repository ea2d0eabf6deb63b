// A text format of the print table: font, colour, alignment, margin,
// border and wrapping of the cells that name it. A value type, copied whole.
//
// Variants (the library a module links): kvo_sdk_print as most modules use
// it; kvo_sdk_print_qor (KVO_PRINT_VARIANT_QOR=1) has no wrapping field and
// always draws a cell's text on one line, centred in the row's height.
#pragma once

#include <afxwin.h>

class CPrintGridFormat {
public:
    enum { STYLE_BOLD = 0x1, STYLE_ITALIC = 0x2 };
    enum { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
#if !KVO_PRINT_VARIANT_QOR
    enum { WRAP_WORDS = 0x1 };
#endif
    static constexpr int kFaceLength = 32;

    CPrintGridFormat();
    // The face is cut to 31 characters; a null face keeps the default.
#if KVO_PRINT_VARIANT_QOR
    CPrintGridFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin, int border);
#else
    CPrintGridFormat(int height, UINT style, LPCTSTR face, COLORREF color, int alignment, int margin, int border,
                     UINT wrap = 0);
#endif

    // A font of this format (height, weight by the bold bit, italic, the
    // default character set and the face); the caller deletes it. Null when
    // none can be made.
    HFONT CreateFont() const;
    // The extent of `text` in this format's font; false for a null text or
    // when no font can be made.
    bool GetTextExtent(CDC* pDC, LPCTSTR text, CSize& size) const;
    // Draws one cell: its frame when the format has a border (with the DC's
    // pen and brush), then the text inside the margins. False when no font
    // can be made (the frame is drawn all the same).
    bool DrawCell(CDC* pDC, int left, int top, int right, int bottom, LPCTSTR text) const;
    // The DrawText flags of this format.
    UINT GetTextFlags() const;

    int m_nHeight = -10;  // logical font height; negative: character height
    UINT m_nStyle = 0;
    TCHAR m_szFace[kFaceLength] = {};
    COLORREF m_crColor = 0;
    int m_nBorder = 0;
    int m_nAlignment = ALIGN_LEFT;
    int m_nMargin = 3;
#if !KVO_PRINT_VARIANT_QOR
    UINT m_nWrap = 0;
#endif

private:
    void SetFace(LPCTSTR face);
};
