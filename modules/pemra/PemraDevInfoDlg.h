// CPemraDevInfoDlg: the Pemra form of the device information dialog (the
// framework's template 663, made the module's own in res/reports.rc): the
// report that CPemraReportProtocol fills, read on opening and on "Refresh",
// copied, and saved as "Pemra_SN<serial>_info_<time>.rtf" (the framework's
// file-name maker turns what a file name cannot hold into "_"). The monitor
// opens it modally on its window thread with a report and a stack protocol
// of its own that outlive the dialog.
#pragma once

#include "DevInfoDlg.h"

class CPemraDevInfoDlg : public CDevInfoDlg {
protected:
    // The collector's files are named after the module, not its model text.
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Pemra"); }
};
