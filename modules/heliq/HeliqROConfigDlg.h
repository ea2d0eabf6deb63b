// CHeliqROConfigDlg: the Heliq "Hardware Configuration" dialog - who the
// thermostat is (model, firmware with its date, serial number), how it is
// connected, its temperature range in the user's unit and the owner's text.
// It shows the dialog's own copy of the read-only configuration and reads
// nothing back; outside demo mode it offers only a closing button. Made by
// the module's factory, run modally on the station's window thread.
#pragma once

#include <utility>
#include <vector>

#include "HardwareConfigDlg.h"

class CHeliqROConfig;

// The dialog's lines (control id, text) for `config` reached over
// `connection`; in demo mode the model is the demo thermostat.
std::vector<std::pair<int, CString>> HeliqHardwareTexts(const CHeliqROConfig& config, const CString& connection,
                                                        bool demo);

class CHeliqROConfigDlg : public CHardwareConfigDlg {
public:
    CHeliqROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CHeliqROConfigDlg() override;

    CHeliqROConfig* GetHeliqROConfig() const;

protected:
    // Fills the texts in both directions; outside demo mode the model keeps
    // the text it was given when the controls were loaded.
    void DoDataExchange(CDataExchange* pDX) override;
};
