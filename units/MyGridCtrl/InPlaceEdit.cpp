#include "InPlaceEdit.h"

#include <algorithm>

#include "GridCellBase.h"
#include "NumSyntax.h"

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
    // Below 1 the editor takes plain text; otherwise the numeric field's rules.
    if (nKind < 1) return text != nullptr;
    return IsValidNumText(text, nKind) ? TRUE : FALSE;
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
