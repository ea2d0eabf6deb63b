#include "InPlaceEdit.h"

#include <algorithm>
#include <clocale>

#include "GridCellBase.h"

namespace {

wchar_t decimalPoint() {
    const lconv* lc = std::localeconv();
    // The C library's point is a narrow character; the ones in use are ASCII.
    return lc && lc->decimal_point && lc->decimal_point[0] ? static_cast<wchar_t>(static_cast<unsigned char>(lc->decimal_point[0]))
                                                           : L'.';
}

bool isDigitOfKind(wchar_t c, int kind) {
    if (kind == CInPlaceEdit::kindHex) return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (kind == CInPlaceEdit::kindOct) return c >= L'0' && c <= L'7';
    return c >= L'0' && c <= L'9';
}

}  // namespace

BEGIN_MESSAGE_MAP(CInPlaceEdit, CEdit)
    ON_WM_KILLFOCUS()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CInPlaceEdit::CInPlaceEdit(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn, int nKind,
                           CString sInitText, UINT nFirstChar)
    : m_nKind(nKind), m_nRow(nRow), m_nColumn(nColumn), m_sInitText(sInitText), m_Rect(rect) {
    Init(pParent, dwStyle, nID, nFirstChar);
}

CInPlaceEdit::CInPlaceEdit(CWnd* pParent, CRect& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn,
                           CString sInitText, UINT nFirstChar)
    : CInPlaceEdit(pParent, rect, dwStyle, nID, nRow, nColumn, kindText, sInitText, nFirstChar) {}

void CInPlaceEdit::Init(CWnd* pParent, DWORD dwStyle, UINT nID, UINT nFirstChar) {
    // A typed key began the edit: arrows leave the cell, as they would
    // have without the editor. A click or Enter means the user wants to
    // move the caret with them.
    m_bExitOnArrows = nFirstChar != VK_LBUTTON && nFirstChar != VK_RETURN;
    if (!Create(dwStyle | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, m_Rect, pParent, nID)) return;
    if (pParent) SetFont(pParent->GetFont());

    CString shown = m_sInitText;
#if KVO_GRID_VARIANT_QOR
    // This variant's editor starts empty when a typed key began the edit,
    // so the key replaces the text rather than selecting it first.
    if (nFirstChar >= 32) shown.Empty();
#endif
    SetWindowText(shown);
    SetFocus();

    switch (nFirstChar) {
    case VK_LBUTTON:
    case VK_RETURN: SetSel(shown.GetLength(), shown.GetLength()); return;
    case VK_BACK:
        SetSel(shown.GetLength(), shown.GetLength());
        SendMessage(EM_SCROLLCARET);
        PostMessage(WM_CHAR, nFirstChar);
        return;
    case VK_TAB: SetSel(0, -1); return;
    default:
        // The grid starts edits with characters only (never with the
        // navigation keys, whose codes 32 to 40 are also ' ' to '('), so
        // every code from 32 on is a typed character and must not be lost.
        SetSel(0, -1);
        PostMessage(WM_CHAR, nFirstChar);
        return;
    }
}

BOOL CInPlaceEdit::IsValidText(LPCTSTR text, int nKind) {
    if (!text) return FALSE;
    if (nKind < 1) return TRUE;
    if (nKind > kindOct) nKind = kindInt;
    const bool minusAllowed = nKind == kindInt || nKind == kindDouble;
    const bool pointAllowed = nKind == kindDouble || nKind == kindUDouble;
    const wchar_t point = decimalPoint();
    bool pointSeen = false;
    for (int i = 0; text[i]; ++i) {
        const wchar_t c = text[i];
        if (i == 0 && (c == L'+' || (c == L'-' && minusAllowed))) continue;
        if (isDigitOfKind(c, nKind)) continue;
        if (pointAllowed && c == point && !pointSeen) {
            pointSeen = true;
            continue;
        }
        return FALSE;
    }
    return TRUE;
}

void CInPlaceEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_bExitOnArrows && (nChar == VK_UP || nChar == VK_DOWN || nChar == VK_LEFT || nChar == VK_RIGHT ||
                            nChar == VK_PRIOR || nChar == VK_NEXT)) {
        m_nLastChar = nChar;
        if (CWnd* parent = GetParent()) parent->SetFocus();
        return;
    }
    Default();
}

void CInPlaceEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_TAB || nChar == VK_RETURN) {
        m_nLastChar = nChar;
        if (CWnd* parent = GetParent()) parent->SetFocus();  // the lost focus ends the edit
        return;
    }
    if (nChar == VK_ESCAPE) {
        SetWindowText(m_sInitText);
        m_nLastChar = nChar;
        if (CWnd* parent = GetParent()) parent->SetFocus();
        return;
    }
    if (m_nKind >= 1 && nChar >= 32) {
        CString text;
        GetWindowText(text);
        int start = 0, end = 0;
        GetSel(start, end);
        CString next = text.Left(start) + CString(static_cast<wchar_t>(nChar)) + text.Mid(end);
        if (!IsValidText(next, m_nKind)) return;
    }
    Default();
    FitToText();
}

void CInPlaceEdit::FitToText() {
    CString text;
    GetWindowText(text);
    text += L"  ";
    CWindowDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    const CSize size = dc.GetTextExtent(text);
    dc.SelectObject(old);

    CRect rect;
    GetWindowRect(&rect);
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->ScreenToClient(&rect);
    if (size.cx <= rect.Width()) return;
    CRect client;
    parent->GetClientRect(&client);
    rect.right = std::min<LONG>(rect.left + size.cx, client.right);
    MoveWindow(&rect);
}

UINT CInPlaceEdit::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

void CInPlaceEdit::OnKillFocus(CWnd* pNewWnd) {
    CEdit::OnKillFocus(pNewWnd);
    EndEdit();
}

void CInPlaceEdit::EndEdit() {
    if (m_bEnding) return;
    m_bEnding = TRUE;
    CString text;
    GetWindowText(text);

    SendEndLabelEdit(this, GetParent(), m_nRow, m_nColumn, text, m_nLastChar);

    // Closed later rather than here: this may run inside our own focus
    // handler, and the window must not go while its handler runs.
    if (IsWindow(GetSafeHwnd())) PostMessage(WM_CLOSE);
}

void CInPlaceEdit::PostNcDestroy() { delete this; }
