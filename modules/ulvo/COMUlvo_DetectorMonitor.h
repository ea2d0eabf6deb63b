// COMUlvo_DetectorMonitor: the Detector's monitor control (panel dialog
// 1101). The control is the framework's monitor; the panel's content and its
// buttons are the monitor panel's, which the control is to hand the window
// and the connected channel. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuUlvo_h.h"
#include "UlvoModuleName.h"

class ATL_NO_VTABLE COMUlvo_DetectorMonitor
    : public COMBaseMonitor<COMUlvo_DetectorMonitor, &LIBID_LibVakuUlvo, &CLSID_CclsUlvo_DetectorMonitor,
                            &CLSID_CclsUlvo_Detector, kszInternalName, 123> {
public:
    enum { IDD = 1101 };
    DECLARE_NO_REGISTRY()

    UINT GetDialogID() override { return IDD; }
};
