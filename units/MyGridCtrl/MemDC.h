// Flicker-free drawing: a memory DC over a bitmap of the area to paint,
// first filled with the target's background colour; what is drawn into it
// goes to the target in one copy when the CMemDC ends. Drawing uses the
// target's coordinates.
#pragma once

#include <afxwin.h>

class CMemDC : public CDC {
public:
    explicit CMemDC(CDC* pDC, const CRect* pRect = nullptr);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }

private:
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_pDC;
    CRect m_rect;
    // Nothing to buffer (empty area or no memory DC): draw straight through.
    BOOL m_bDirect = FALSE;
};
