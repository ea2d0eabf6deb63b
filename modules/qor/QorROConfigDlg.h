// CQorROConfigDlg: the Qor "Hardware Configuration" dialog - what the
// instrument reported about itself (model, firmware, serial number,
// wavelength range, lamps and their hours, the option modules fitted) and
// how it is connected, from the dialog's own copy of the read-only
// configuration. Made by the factory; run modally on the station's window
// thread. The HTD option is stored in the configuration but not shown.
#pragma once

#include "HardwareConfigDlg.h"

class CQorROConfig;

class CQorROConfigDlg : public CHardwareConfigDlg {
public:
    CQorROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~CQorROConfigDlg() override;

    CQorROConfig* GetQorROConfig() const;

    // The texts of the value fields, as the dialog shows them.
    static CString WavelengthRangeText(const CQorROConfig& config);
    static CString LampsText(const CQorROConfig& config);
    static CString LampHoursText(const CQorROConfig& config);

protected:
    // Fills the texts in both directions; nothing is read back.
    void DoDataExchange(CDataExchange* pDX) override;
};
