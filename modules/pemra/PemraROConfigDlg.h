// CPemraROConfigDlg: the Pemra "Hardware Configuration" dialog - who the
// collector is, how it is connected, which racks stand in places A and B with
// their tubes and smallest tube volume, and the owner's text. It shows the
// dialog's own copy of the read-only configuration and reads nothing back.
// Made by the module's factory, run modally on the station's window thread.
#pragma once

#include "HardwareConfigDlg.h"

class CPemraROConfig;

class CPemraROConfigDlg : public CHardwareConfigDlg {
public:
    CPemraROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CPemraROConfigDlg() override;

    CPemraROConfig* GetPemraROConfig() const;

protected:
    // Fills the texts in both directions; outside demo mode the model keeps
    // its text when the exchange saves.
    void DoDataExchange(CDataExchange* pDX) override;
};
