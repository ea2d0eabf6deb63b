// CHardwareConfigDlg: the frame of a module's "Hardware Configuration"
// dialog - a read-only page of what the instrument reported about itself,
// shown from the dialog's own copy of the read-only configuration. The
// frame owns what every module's page does alike: outside demo mode only a
// closing button (the runtime's caption), in demo mode the demo flag and a
// second exchange, the caller's caption, and the connection line. A module
// derives, fills its value fields in DoDataExchange and reads nothing back.
// Made by the module's factory and run modally on the station's window
// thread.
#pragma once

#include "HelpDlg.h"
#include "SDKDialogs.h"

class CHardwareConfigDlg : public CHelpDlg, public CROConfigDlg {
public:
    CHardwareConfigDlg(UINT templateId, CDevice* pDevice, CWnd* pParent);
    ~CHardwareConfigDlg() override;

    INT_PTR DoModal() override { return CHelpDlg::DoModal(); }
    BOOL OnInitDialog() override;

    // The connection text; a serial line (anything not led by "TCP") with
    // the rate the instrument was identified at: "COM3  (115200bd)".
    static CString ConnectionText(const CString& connection, LONG baudRate);
};
