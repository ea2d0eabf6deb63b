// CUlvoROConfigDlg: the Ulvo "Hardware Configuration" dialog - what the
// instrument reported about itself (identity, wavelength range, lamps and
// their operating times, leak sensor, optical filters, heated cell, the
// owner's text) and how it is connected. It shows the dialog's own copy of
// the read-only configuration and reads nothing back; outside demo mode it
// offers only a closing button. Made by the module's factory, run modally on
// the station's window thread.
#pragma once

#include "HardwareConfigDlg.h"

class CUlvoROConfig;

class CUlvoROConfigDlg : public CHardwareConfigDlg {
public:
    CUlvoROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUlvoROConfigDlg() override;

    CUlvoROConfig* GetUlvoROConfig() const;

protected:
    // Fills the texts in both directions; the model keeps its text when the
    // exchange saves.
    void DoDataExchange(CDataExchange* pDX) override;
};
