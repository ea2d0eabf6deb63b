// COMHeliq_ThermostatMonitor: the thermostat's monitor control, the family-B
// monitor template on dialog 1101. It adds nothing yet: the panel's
// read-outs and buttons (the control state, temperatures, inputs and output,
// decoding and the reports) come with the monitor panel, which the control
// will own and route its clicks to. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "HeliqModuleName.h"
#include "KvoVakuHeliq_h.h"

class ATL_NO_VTABLE COMHeliq_ThermostatMonitor
    : public COMBaseMonitor<COMHeliq_ThermostatMonitor, &LIBID_LibVakuHeliq, &CLSID_CclsHeliq_ThermostatMonitor,
                            &CLSID_CclsHeliq_Thermostat, kszInternalName, 122> {
public:
    // The monitor's dialog template.
    enum { IDD = 1101 };
    DECLARE_NO_REGISTRY()

    UINT GetDialogID() override { return IDD; }
};
