// The station's print-information record into the framework's CPrintInfo
// and back, for the COM print interfaces that hand the record to a module
// print.
#pragma once

#include <afxdlgs.h>
#include <afxwin.h>

#include "kvo/mfc/print_info.h"

#include "HostPrintInfo.h"

// The flags, pages, user data, drawing rectangle, offset page and flags
// word, and the print dialog's minimum and maximum page.
inline void PrintInfoFromHost(const HostPrintInfo& host, CPrintInfo& info) {
    info.m_bDocObject = host.m_bDocObject;
    info.m_bPreview = host.m_bPreview;
    info.m_bDirect = host.m_bDirect;
    info.m_bContinuePrinting = host.m_bContinuePrinting;
    info.m_nCurPage = host.m_nCurPage;
    info.m_nNumPreviewPages = host.m_nNumPreviewPages;
    info.m_lpUserData = host.m_lpUserData;
    info.m_rectDraw = host.m_rectDraw;
    info.m_nOffsetPage = static_cast<int>(host.m_nOffsetPage);
    info.m_dwFlags = host.m_dwFlags;
    if (host.m_pPD) {
        info.SetMinPage(host.m_pPD->m_pd.nMinPage);
        info.SetMaxPage(host.m_pPD->m_pd.nMaxPage);
    }
}

inline void PrintInfoToHost(HostPrintInfo& host, const CPrintInfo& info) {
    host.m_bDocObject = info.m_bDocObject;
    host.m_bPreview = info.m_bPreview;
    host.m_bDirect = info.m_bDirect;
    host.m_bContinuePrinting = info.m_bContinuePrinting;
    host.m_nCurPage = info.m_nCurPage;
    host.m_nNumPreviewPages = info.m_nNumPreviewPages;
    host.m_lpUserData = info.m_lpUserData;
    host.m_rectDraw = info.m_rectDraw;
    host.m_nOffsetPage = static_cast<UINT>(info.m_nOffsetPage);
    host.m_dwFlags = info.m_dwFlags;
    if (host.m_pPD) {
        host.m_pPD->m_pd.nMinPage = static_cast<WORD>(info.GetMinPage());
        host.m_pPD->m_pd.nMaxPage = static_cast<WORD>(info.GetMaxPage());
    }
}
