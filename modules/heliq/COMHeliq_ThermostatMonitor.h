// COMHeliq_ThermostatMonitor: the thermostat's monitor control, the family-B
// monitor template on dialog 1101. The panel's read-outs and buttons (the
// control state, temperatures, inputs and output, decoding and the reports)
// are CHeliqMonitorPanel's, a member of the control, so the control owns
// them in the panel's order; the control hands the panel the window and the
// connected thermostat and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "HeliqModuleName.h"
#include "HeliqMonitorPanel.h"
#include "KvoVakuHeliq_h.h"
#include "heliq_monitor_ids.h"

class ATL_NO_VTABLE COMHeliq_ThermostatMonitor
    : public COMPanelMonitor<COMHeliq_ThermostatMonitor, CHeliqMonitorPanel, &LIBID_LibVakuHeliq,
                             &CLSID_CclsHeliq_ThermostatMonitor, &CLSID_CclsHeliq_Thermostat, kszInternalName, 122,
                             IDD_HELIQ_THERMOSTAT_MONITOR> {
public:
    DECLARE_NO_REGISTRY()
};
