// CUlmarDADROConfigDlg: the UlmarDAD "Hardware Configuration" dialog - the
// machine type, the serial line with the rate the detector answered at, the
// firmware (with the display's when it has one), the serial number and the
// lamp hours, from the dialog's own copy of the read-only configuration. It
// only displays; nothing is read back. Made by the module's factory (for a
// property control without a device the caller sets the port text); run
// modally on the station's window thread.
#pragma once

#include <utility>
#include <vector>

#include "HardwareConfigDlg.h"

class CUlmarDADROConfig;

// The dialog's lines (control id, text) for `config` on the serial line
// `port`; in demo mode the type is the demo detector.
std::vector<std::pair<int, CString>> UlmarDADHardwareTexts(const CUlmarDADROConfig& config, const CString& port,
                                                           bool demo);

class CUlmarDADROConfigDlg : public CHardwareConfigDlg {
public:
    CUlmarDADROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUlmarDADROConfigDlg() override;

    CUlmarDADROConfig* GetUlmarDADROConfig() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
