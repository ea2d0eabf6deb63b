// The data station's print-information record, as IKvoPrint passes it.
//
// The station's record is laid out like the framework's CPrintInfo without
// its job number: 60 bytes on the station's 32-bit build. Here the two
// pointer fields are native pointers; the field order and the widths of
// the other fields are kept. The station hands its own print dialog (our
// CPrintDialog), whose page words the module reads and writes by name
// (m_pd.nMinPage, m_pd.nMaxPage) instead of by offset.
#pragma once

#include <cstddef>

#include "kvo/win/types.h"
#include "kvo/win/geometry_types.h"

class CPrintDialog;

struct HostPrintInfo {
    CPrintDialog* m_pPD;        // the station's print dialog (only its minimum and maximum page travel)
    BOOL m_bDocObject;          // printing a document object
    BOOL m_bPreview;            // print preview
    BOOL m_bDirect;             // printing without the print dialog
    BOOL m_bContinuePrinting;   // go on with the next page
    UINT m_nCurPage;
    UINT m_nNumPreviewPages;
    const wchar_t* m_strPageDesc;  // the station's page description (never exchanged)
    void* m_lpUserData;         // at CreatePrint: the parent window handle
    RECT m_rectDraw;
    UINT m_nOffsetPage;
    DWORD m_dwFlags;
};

static_assert(sizeof(BOOL) == 4 && sizeof(UINT) == 4 && sizeof(RECT) == 16);
static_assert(offsetof(HostPrintInfo, m_bDocObject) == sizeof(void*));
static_assert(offsetof(HostPrintInfo, m_strPageDesc) - offsetof(HostPrintInfo, m_bDocObject) == 24,
              "six 32-bit fields between the dialog and the page description");
