// CGantuDevLogDlg: the Gantu form of the device log dialog (template 612):
// the error and event logs read through the monitor's stack
// CGantuReportProtocol into a DeviceLogReport made with kGantuErrorLogForm,
// saved as "Gantu_SN<serial>_log_<time>.rtf". Otherwise as CGantuDevInfoDlg
// says. Window thread of the monitor.
#pragma once

#include "DevLogDlg.h"
#include "gantu_reports_ids.h"

class CGantuDevLogDlg : public CDevLogDlg {
public:
    CGantuDevLogDlg() : CDevLogDlg(IDD_GANTU_DEV_LOG) {
        m_nSaveFailedTextId = IDS_GANTU_REPORT_SAVE_FAILED;
        m_nErrorCaptionId = IDS_GANTU_REPORT_ERROR;
    }

protected:
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Gantu"); }
};
