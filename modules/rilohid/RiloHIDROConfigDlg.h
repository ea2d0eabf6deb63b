// CRiloHIDROConfigDlg: the RiloHID "Hardware Configuration" dialog - the
// connection, the type of machine, the firmware and the serial number the
// box reported, from the dialog's own copy of the read-only configuration;
// in demo mode the demo box. Nothing is read back. Made by the module's
// factory, run modally on the station's window thread.
#pragma once

#include <utility>
#include <vector>

#include "HardwareConfigDlg.h"

class CRiloHIDROConfig;

// The dialog's lines (control id, text): the connection always; in demo
// mode "RiloHID Demo", "1.00" and no serial number; otherwise "RILOHID",
// the firmware and the serial number.
std::vector<std::pair<int, CString>> RiloHIDHardwareTexts(const CRiloHIDROConfig& config, const CString& connection,
                                                          bool demo);

class CRiloHIDROConfigDlg : public CHardwareConfigDlg {
public:
    CRiloHIDROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CRiloHIDROConfigDlg() override;

    CRiloHIDROConfig* GetRiloROConfig() const;

protected:
    // Outside demo mode the box's lines are written when the controls are
    // loaded only; the connection line every time.
    void DoDataExchange(CDataExchange* pDX) override;
};
