// COMUlmarDAD_DetectorMonitor: the detector's monitor control, the family-B
// monitor template on dialog 1101 ("HW Status"). The panel's read-outs and
// buttons (lamp, autozero, the four channels, the error word, the test
// functions) are CUlmarDADMonitorPanel's, a member of the control, so the
// control owns them in the panel's order; the control hands the panel the
// window and the connected channel and routes the buttons' clicks to it
// before the monitor base sees them. Window thread.
#pragma once

#include "COMPanelMonitor.h"
#include "KvoVakuUlmarDAD_h.h"
#include "UlmarDADModuleName.h"
#include "UlmarDADMonitorPanel.h"

class ATL_NO_VTABLE COMUlmarDAD_DetectorMonitor
    : public COMPanelMonitor<COMUlmarDAD_DetectorMonitor, CUlmarDADMonitorPanel, &LIBID_LibVakuUlmarDAD,
                             &CLSID_CclsUlmarDAD_DetectorMonitor, &CLSID_CclsUlmarDAD_Detector, kszInternalName, 122,
                             1101> {
public:
    DECLARE_NO_REGISTRY()
};
