// COMRiloHID_SignalAuxiliaryMonitor: the signal box's monitor control, the
// family-B monitor template on dialog 1101 hosting CRiloHIDMonitorPanel
// (the three inputs and the voltage) beside the template's hardware-status
// button. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuRiloHID_h.h"
#include "RiloHIDModuleName.h"
#include "RiloHIDMonitorPanel.h"
#include "rilohid_window_ids.h"

class ATL_NO_VTABLE COMRiloHID_SignalAuxiliaryMonitor
    : public COMPanelMonitor<COMRiloHID_SignalAuxiliaryMonitor, CRiloHIDMonitorPanel, &LIBID_LibVakuRiloHID,
                             &CLSID_CclsRiloHID_SignalAuxiliaryMonitor, &CLSID_CclsRiloHID_SignalAuxiliary,
                             kszInternalName, 8332, IDD_RILOHID_SIGNAL_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
