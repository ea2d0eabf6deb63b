// CTavraROConfigDlg: the "Hardware Configuration" dialog - what the
// instrument reported about itself (identity, wavelength range, lamps and
// their operating times, options, the owner's text) and how it is
// connected. It shows the dialog's own copy of the read-only configuration;
// outside demo mode it offers only a closing button.
#pragma once

#include "HardwareConfigDlg.h"

class CTavraROConfig;

class CTavraROConfigDlg : public CHardwareConfigDlg {
public:
    CTavraROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CTavraROConfigDlg() override;

    CTavraROConfig* GetTavraROConfig() const;

    // The texts of the value fields, as the dialog shows them.
    static CString WavelengthRangeText(const CTavraROConfig& config);
    static CString LampsText(const CTavraROConfig& config);
    static CString LampTimesText(const CTavraROConfig& config);

protected:
    // Fills the texts in both directions; nothing is read back.
    void DoDataExchange(CDataExchange* pDX) override;
};
