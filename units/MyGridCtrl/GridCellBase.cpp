/*
 * Copies, measures and draws a cell purely through its virtual getters and setters, so it works
 * for cell kinds that store their values differently. Font and default colours come from the grid
 * the cell is attached to: without one, Draw refuses, while measuring goes on with the font
 * already in the device context.
 */
#include "GridCellBase.h"

#include <algorithm>

#include "GridCtrl.h"

IMPLEMENT_DYNAMIC(CGridCellBase, CObject)

CGridCellBase& CGridCellBase::operator=(const CGridCellBase& cell) {
    if (this == &cell) return *this;
    SetText(cell.GetText());
    SetData(cell.GetData());
    SetFormat(cell.GetFormat());
    // Focus and selection are not carried over, and the target loses its own: a source state of
    // 0x000B arrives as 0x0008, read-only alone.
    SetState(cell.GetState() & ~(GVIS_FOCUSED | GVIS_SELECTED));
    SetImage(cell.GetImage());
    SetTextClr(cell.GetTextClr());
    SetBackClr(cell.GetBackClr());
    SetMargin(cell.GetMargin());
    SetGrid(cell.GetGrid());
    return *this;
}

CFont* CGridCellBase::GetFontObject() const {
    CGridCtrl* grid = GetGrid();
    return grid ? grid->GetGridFont() : nullptr;
}

CSize CGridCellBase::GetTextExtent(LPCTSTR szText, CDC* pDC) {
    CDC screen;
    CDC* dc = pDC;
    if (!dc) {
        // Without a caller's context, a memory one compatible with the screen serves for measuring
        // and goes away on return.
        screen.CreateCompatibleDC(nullptr);
        dc = &screen;
    }
    CFont* old = nullptr;
    if (CFont* font = GetFontObject()) old = dc->SelectObject(font);
    // Lines broken by '\n' stack up; the widest sets the width.
    const CString text = szText ? szText : L"";
    // A fixed sample gives every line the same height, even an empty one.
    const int lineHeight = dc->GetTextExtent(CString(L"Xy")).cy;
    int width = 0, lines = 0;
    // For "ab\ncd" the first pass takes "ab" and moves start to 3, the second finds no further
    // break, takes "cd" and ends with lines = 2. An empty text still passes once and counts as one
    // line.
    for (int start = 0;;) {
        const int end = text.Find(L'\n', start);
        const CString line = text.Mid(start, end < 0 ? text.GetLength() - start : end - start);
        width = std::max<int>(width, dc->GetTextExtent(line).cx);
        ++lines;
        if (end < 0) break;
        start = end + 1;
    }
    // The font must leave the context before a local one is destroyed or the caller's is handed
    // back.
    if (old) dc->SelectObject(old);
    // With a margin of 3, two lines of 16 need a height of 2 * 16 + 6 = 38.
    const int margin = static_cast<int>(GetMargin());
    // An empty cell asks for no width, so columns of empty cells can vanish.
    return CSize(text.IsEmpty() ? 0 : width + 2 * margin, lines * lineHeight + 2 * margin);
}

CSize CGridCellBase::GetCellExtent(CDC* pDC) { return GetTextExtent(GetText(), pDC); }

BOOL CGridCellBase::GetTextRect(LPRECT pRect) {
    if (!pRect) return FALSE;
    const int margin = static_cast<int>(GetMargin());
    // Only the sides move in; top and bottom stay.
    pRect->left += margin;
    pRect->right -= margin;
    return TRUE;
}

BOOL CGridCellBase::Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd) {
    CGridCtrl* grid = GetGrid();
    if (!pDC || !grid) return FALSE;
    const bool fixed = IsFixed();
    // Header cells never show the selection highlight.
    const bool selected = IsSelected() && !fixed;
    COLORREF back = GetBackClr() != CLR_DEFAULT ? GetBackClr() : (fixed ? grid->GetFixedBkColor() : grid->GetTextBkColor());
    COLORREF fore = GetTextClr() != CLR_DEFAULT ? GetTextClr() : (fixed ? grid->GetFixedTextColor() : grid->GetTextColor());
    if (selected) {
        back = ::GetSysColor(COLOR_HIGHLIGHT);
        fore = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    // Comes after the selection colours so that a disabled cell stays grey even when selected.
    if (IsDisabled()) fore = ::GetSysColor(COLOR_GRAYTEXT);
    if (bEraseBkgnd) pDC->FillSolidRect(&rect, back);
    if (fixed) {
        // Raised header cells.
        pDC->Draw3dRect(&rect, ::GetSysColor(COLOR_3DHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }

    CFont* old = nullptr;
    if (CFont* font = GetFontObject()) old = pDC->SelectObject(font);
    pDC->SetTextColor(fore);
    pDC->SetBkMode(TRANSPARENT);
    CRect text = rect;
    GetTextRect(&text);
    DWORD format = GetFormat();
    // A header that breaks its lines needs room for more than one line.
    if (format & DT_WORDBREAK) format &= ~DT_SINGLELINE;
    if (!(format & DT_WORDBREAK) && !CString(GetText()).IsEmpty() && CString(GetText()).Find(L'\n') < 0) format |= DT_SINGLELINE;
    // A cell narrower than its margins draws no text: 5 wide with a margin of 3 leaves left at 3
    // and right at 2.
    if (text.right > text.left) pDC->DrawText(GetText(), -1, &text, format | DT_NOPREFIX);
    if (old) pDC->SelectObject(old);
    return TRUE;
}
