// CNerioROConfigDlg: the Nerio "Hardware Configuration" dialog - the box's
// type, the connection, the firmware and serial number the identification
// read, and the LC model and collector type the configuration names, from
// the dialog's own copy of the read-only configuration (in demo mode the
// demo box). It only displays; nothing is read back. Made by the module's
// factory; run modally on the station's window thread.
#pragma once

#include <utility>
#include <vector>

#include "HardwareConfigDlg.h"

class CNerioROConfig;

// The entry of the LC model list ("Quarn", "Palvo", "Other Yuv-LC") and of
// the collector type list ("Fix", "Ostik", "Brenn"); a stored value outside
// the list shows as its number.
CString NerioLCModelText(long model);
CString NerioFCTypeText(long type);

// The dialog's lines (control id, text) for `config` reached over
// `connection`.
std::vector<std::pair<int, CString>> NerioHardwareTexts(const CNerioROConfig& config, const CString& connection,
                                                        bool demo);

class CNerioROConfigDlg : public CHardwareConfigDlg {
public:
    CNerioROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CNerioROConfigDlg() override;

    CNerioROConfig* GetNerioROConfig() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
