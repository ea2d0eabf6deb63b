// COMQor_DetectorMonitor: the Detector's monitor control (dialog 1101). The
// panel's content and its buttons are CQor_DetectorMonitorPanel's; the
// control hands it the window and the connected channel and routes the
// buttons' clicks to it before the monitor base sees them.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"
#include "Qor_DetectorMonitorPanel.h"
#include "qor_monitor_ids.h"

class ATL_NO_VTABLE COMQor_DetectorMonitor
    : public COMPanelMonitor<COMQor_DetectorMonitor, CQor_DetectorMonitorPanel, &LIBID_LibVakuQor,
                             &CLSID_CclsQor_DetectorMonitor, &CLSID_CclsQor_Detector, kszInternalName, 123,
                             IDD_QOR_DETECTOR_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
