// CGantuROConfigDlg: the Gantu "Hardware Configuration" dialog - how the pump
// is connected, who it is, its largest flow and pressure in the user's
// units, its valves, the owner's text and the solvent volumes. It shows the
// dialog's own copy of the read-only configuration and reads nothing back.
// Made by the module's factory, run modally on the station's window thread.
#pragma once

#include "HardwareConfigDlg.h"

class CGantuROConfig;

class CGantuROConfigDlg : public CHardwareConfigDlg {
public:
    CGantuROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CGantuROConfigDlg() override;

    CGantuROConfig* GetGantuROConfig() const;

protected:
    // Fills the texts in both directions; outside demo mode the model keeps
    // its text when the exchange saves.
    void DoDataExchange(CDataExchange* pDX) override;
};
