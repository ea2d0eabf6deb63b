// COMUlvo_DetectorMonitor: the Detector's monitor control (dialog 1101). The
// panel's content and its buttons are CUlvo_DetectorMonitorPanel's; the
// control hands it the window and the connected channel and routes the
// buttons' clicks to it before the monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuUlvo_h.h"
#include "UlvoModuleName.h"
#include "Ulvo_DetectorMonitorPanel.h"
#include "ulvo_monitor_ids.h"

class ATL_NO_VTABLE COMUlvo_DetectorMonitor
    : public COMPanelMonitor<COMUlvo_DetectorMonitor, CUlvo_DetectorMonitorPanel, &LIBID_LibVakuUlvo,
                             &CLSID_CclsUlvo_DetectorMonitor, &CLSID_CclsUlvo_Detector, kszInternalName, 123,
                             IDD_ULVO_DETECTOR_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
