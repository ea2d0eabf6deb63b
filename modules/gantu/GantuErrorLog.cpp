#include "GantuErrorLog.h"

CString GantuErrorLogDescription(DWORD extra, const CBitMask64&) {
    CString text;
    text.Format(L"0x%08X", extra);
    return text;
}
