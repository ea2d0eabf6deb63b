// CUbraROConfigDlg: the Ubra "Hardware Configuration" dialog - which pump
// head it is, how it is connected, its firmware and serial number and its
// hour and revolution counters. It shows the dialog's own copy of the
// read-only configuration and reads nothing back; outside demo mode it
// offers only a closing button. Made by the module's factory, run modally
// on the station's window thread.
#pragma once

#include <utility>
#include <vector>

#include "HardwareConfigDlg.h"

class CUbraROConfig;

// The dialog's lines (control id, text) for `config` reached over
// `connection`; in demo mode the machine is the demo pump.
std::vector<std::pair<int, CString>> UbraHardwareTexts(const CUbraROConfig& config, const CString& connection,
                                                       bool demo);

class CUbraROConfigDlg : public CHardwareConfigDlg {
public:
    CUbraROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CUbraROConfigDlg() override;

    CUbraROConfig* GetUbraROConfig() const;

protected:
    // Fills the texts in both directions; outside demo mode the machine type
    // keeps the text it was given when the controls were loaded.
    void DoDataExchange(CDataExchange* pDX) override;
};
