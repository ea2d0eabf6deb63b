// What the framework tells a print job: the print dialog (page range),
// the page being printed and the drawing area.
#pragma once

#include "kvo/mfc/common_dialogs.h"

// Carries the state of one print job, keeping the page range in the owned dialog's m_pd record
// rather than in fields of its own. The range accessors therefore need a valid m_pPD, and copying
// is deleted so that two objects cannot own the same dialog.
struct KVO_API CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    CPrintDialog* m_pPD;  // owned
    BOOL m_bDocObject = FALSE;
    DWORD m_dwFlags = 0;
    int m_nOffsetPage = 0;
    BOOL m_bDirect = FALSE;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CString m_strPageDesc;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;
    UINT m_nJobNumber = 0;

    // The record stores 16-bit page numbers, so larger values wrap: 70000 would read back as 4464.
    void SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
    void SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    UINT GetFromPage() const { return m_pPD->m_pd.nFromPage; }
    UINT GetToPage() const { return m_pPD->m_pd.nToPage; }
    UINT GetOffsetPage() const { return static_cast<UINT>(m_nOffsetPage); }
};
