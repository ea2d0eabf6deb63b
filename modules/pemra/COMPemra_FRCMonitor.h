// COMPemra_FRCMonitor: the collector's monitor control (dialog 1101). The
// panel's content and its nine buttons, three input lamps and output lamp
// are CPemraMonitorPanel's (a member of the control, so the control owns
// them in the panel's order); the control hands the panel the window and the
// connected collector and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuPemra_h.h"
#include "PemraModuleName.h"
#include "PemraMonitorPanel.h"
#include "pemra_monitor_ids.h"

class ATL_NO_VTABLE COMPemra_FRCMonitor
    : public COMPanelMonitor<COMPemra_FRCMonitor, CPemraMonitorPanel, &LIBID_LibVakuPemra, &CLSID_CclsPemra_FRCMonitor,
                             &CLSID_CclsPemra_FRC, kszInternalName, 123, IDD_PEMRA_FRC_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
