// COrvexDADROConfigDlg: the OrvexDAD "Hardware Configuration" dialog - the
// connection, the machine type, software version, serial number and lamp
// hours the instrument reported, from the dialog's own copy of the
// read-only configuration. It only displays; nothing is read back. Made by
// the factory (for a bound control with its device, for an unbound property
// control with the connection text set by the caller); run modally on the
// station's window thread.
#pragma once

#include "HardwareConfigDlg.h"

class COrvexDADROConfig;

class COrvexDADROConfigDlg : public CHardwareConfigDlg {
public:
    COrvexDADROConfigDlg(CDevice* pDevice, CWnd* pParent);
    ~COrvexDADROConfigDlg() override;

    COrvexDADROConfig* GetOrvexDADROConfig() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
