// COMGantu_LCMonitor: the pump channel's monitor control, the family-B
// monitor template on dialog 1101 with its "HW Status" button (item 214,
// the template's status role). The panel's read-outs and buttons are
// CGantuMonitorPanel's (a member of the control, so the control owns them
// in the panel's order); the control hands the panel the window and the
// connected channel and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "GantuModuleName.h"
#include "GantuMonitorPanel.h"
#include "KvoVakuGantu_h.h"
#include "gantu_monitor_ids.h"

class ATL_NO_VTABLE COMGantu_LCMonitor
    : public COMPanelMonitor<COMGantu_LCMonitor, CGantuMonitorPanel, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCMonitor,
                             &CLSID_CclsGantu_LC, kszInternalName, 122, IDD_GANTU_LC_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
