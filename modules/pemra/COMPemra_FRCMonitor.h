// COMPemra_FRCMonitor: the collector's monitor control (dialog 1101). It
// owns the panel's button wrappers - nine rounded buttons, the three input
// lamps and the output lamp - which the collector's monitor panel subclasses
// and drives: what they show and do, and the refresh of the status items,
// are the panel's. The control routes the composite control's hooks
// (InitControls at each connection, DoDataExchange at each refresh,
// OnPanelClick for the buttons) to the panel where the comments below say.
// Until a panel is bound the control is the monitor base alone: the state
// and the "HW Status" button. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "DigInOutButton.h"
#include "KvoVakuPemra_h.h"
#include "MonitorButton.h"
#include "PemraModuleName.h"

class ATL_NO_VTABLE COMPemra_FRCMonitor
    : public COMBaseMonitor<COMPemra_FRCMonitor, &LIBID_LibVakuPemra, &CLSID_CclsPemra_FRCMonitor,
                            &CLSID_CclsPemra_FRC, kszInternalName, 123> {
public:
    // The panel's dialog template.
    enum { IDD = 1101 };
    enum { BUTTON_COUNT = 9, INPUT_COUNT = 3 };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMPemra_FRCMonitor() override { DestroyPanel(); }

    // Where the panel binds: it subclasses the buttons and fills its items
    // in InitControls, refreshes them in DoDataExchange and answers its
    // buttons in OnPanelClick before the base sees the click (the composite
    // control's and the monitor base's hooks; both do nothing by default).

    // Built in this order and destroyed in reverse.
    CMonitorButton m_Buttons[BUTTON_COUNT];
    CDigInOutButton m_Inputs[INPUT_COUNT];
    CDigInOutButton m_Output;
};
