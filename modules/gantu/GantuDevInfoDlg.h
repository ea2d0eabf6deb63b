// CGantuDevInfoDlg: the Gantu form of the device information dialog: the
// framework's dialog (read on opening and on "Refresh", copy, save) on this
// module's template 611 with this module's texts of a failed save, reading
// the report that CGantuReportProtocol fills. The proposed file name is
// "Gantu_SN<serial>_info_<time>.rtf" (the framework's file-name maker turns
// what a file name cannot hold into "_"). The monitor opens it modally on
// its window thread with a report and a stack protocol of its own that
// outlive the dialog.
#pragma once

#include "DevInfoDlg.h"
#include "gantu_reports_ids.h"

class CGantuDevInfoDlg : public CDevInfoDlg {
public:
    CGantuDevInfoDlg() : CDevInfoDlg(IDD_GANTU_DEV_INFO) {
        m_nSaveFailedTextId = IDS_GANTU_REPORT_SAVE_FAILED;
        m_nErrorCaptionId = IDS_GANTU_REPORT_ERROR;
    }

protected:
    // The pump's files are named after the module, not its model text.
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Gantu"); }
};
