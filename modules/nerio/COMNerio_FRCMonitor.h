// COMNerio_FRCMonitor: the collector's monitor control (dialog 1101). The
// panel's content and its three input lamps are CNerioMonitorPanel's (a
// member of the control, so the control owns them); the control hands the
// panel the window and the connected collector and routes the lamps' clicks
// to it before the monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoYuvNerio_h.h"
#include "NerioModuleName.h"
#include "NerioMonitorPanel.h"
#include "nerio_shell_ids.h"

class ATL_NO_VTABLE COMNerio_FRCMonitor
    : public COMPanelMonitor<COMNerio_FRCMonitor, CNerioMonitorPanel, &LIBID_LibYuvNerio, &CLSID_CclsNerio_FRCMonitor,
                             &CLSID_CclsNerio_FRC, kszInternalName, 129, IDD_NERIO_FRC_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
