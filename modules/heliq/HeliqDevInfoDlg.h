// CHeliqDevInfoDlg: the Heliq form of the device information dialog: the
// framework's dialog (read on opening and on "Refresh", copy, save) on this
// module's template 615 with this module's texts of a failed save, reading
// the report that CHeliqReportProtocol fills. The proposed file name is
// "Heliq_SN<serial>_info_<time>.rtf" (the framework's file-name maker turns
// what a file name cannot hold, such as a path separator in an instrument's
// serial number, into "_"). The monitor opens it modally on its window
// thread with a report and a stack protocol of its own that outlive it.
#pragma once

#include "DevInfoDlg.h"
#include "heliq_reports_ids.h"

class CHeliqDevInfoDlg : public CDevInfoDlg {
public:
    CHeliqDevInfoDlg() : CDevInfoDlg(IDD_HELIQ_DEV_INFO) {
        m_nSaveFailedTextId = IDS_HELIQ_REPORT_SAVE_FAILED;
        m_nErrorCaptionId = IDS_HELIQ_REPORT_ERROR;
    }

protected:
    // The information file is named after the module, not the model text.
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Heliq"); }
};
