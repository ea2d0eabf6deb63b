/*
 * Builds a log entry's texts; the state byte borrows an otherwise default PumpStatus to reuse its
 * text lookup.
 */
#include "GantuErrorLog.h"

#include "GantuTexts.h"
#include "ModuleText.h"

CString GantuLogStateText(int state) {
    PumpStatus status;
    status.Flags = static_cast<BYTE>(state);
    return LoadModuleText(GantuPumpStateTextId(status));
}

CString GantuErrorLogDescription(DWORD extra, const CBitMask64&) {
    CString text;
    text.Format(L"0x%08X", extra);
    return text;
}
