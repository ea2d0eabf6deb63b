/*
 * Buffers drawing in an off-screen bitmap that the destructor copies out, or borrows the target's
 * own handle when no buffer can be made.
 */
#include "MemDC.h"

CMemDC::CMemDC(CDC* pDC, const CRect* pRect) : m_pDC(pDC) {
    if (pRect)
        m_rect = *pRect;
    else
        pDC->GetClipBox(&m_rect);
    if (m_rect.IsRectEmpty() || !CreateCompatibleDC(pDC) ||
        !m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height())) {
        if (m_hDC) DeleteDC();
        m_bDirect = TRUE;
        Attach(pDC->GetSafeHdc());
        return;
    }
    m_oldBitmap = SelectObject(&m_bitmap);
    SetWindowOrg(m_rect.left, m_rect.top);
    FillSolidRect(&m_rect, pDC->GetBkColor());
}

CMemDC::~CMemDC() {
    if (m_bDirect) {
        // The handle belongs to the target: left attached, the CDC destructor would delete it.
        Detach();
        return;
    }
    m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
    SelectObject(m_oldBitmap);
    DeleteDC();
}
