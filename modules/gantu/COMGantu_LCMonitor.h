// COMGantu_LCMonitor: the pump channel's monitor control, the family-B
// monitor template on dialog 1101 with its "HW Status" button (item 214,
// the template's status role). The panel's read-outs and buttons belong to
// the module's monitor panel, which the control hosts as a member and to
// which it routes the panel's refresh and clicks. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "GantuModuleName.h"
#include "KvoVakuGantu_h.h"

class ATL_NO_VTABLE COMGantu_LCMonitor
    : public COMBaseMonitor<COMGantu_LCMonitor, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCMonitor, &CLSID_CclsGantu_LC,
                            kszInternalName, 122> {
public:
    // The pump's monitor dialog.
    enum { IDD = 1101 };
    DECLARE_NO_REGISTRY()

    UINT GetDialogID() override { return IDD; }
};
