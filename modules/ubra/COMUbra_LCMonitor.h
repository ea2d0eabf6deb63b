// COMUbra_LCMonitor: the pump's monitor control, the family-B monitor
// template on dialog 1200. The panel's read-outs (state, flow, pressure,
// digital input) and its Stop, Purge and Resume Idle buttons are
// CUbraMonitorPanel's, a member of the control, so the control owns them in
// the panel's order; the control hands the panel the window and the
// connected pump and routes the buttons' clicks to it before the monitor
// base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"
#include "UbraMonitorPanel.h"

class ATL_NO_VTABLE COMUbra_LCMonitor
    : public COMPanelMonitor<COMUbra_LCMonitor, CUbraMonitorPanel, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCMonitor,
                             &CLSID_CclsUbra_LC, kszInternalName, 122, 1200> {
public:
    DECLARE_NO_REGISTRY()
};
