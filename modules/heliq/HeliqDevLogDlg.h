// CHeliqDevLogDlg: the Heliq form of the device log dialog (template 616):
// the error and event logs read through the monitor's stack
// CHeliqReportProtocol, saved as "<model>_SN<serial>_log_<time>.rtf" with
// the report's model text. Otherwise as CHeliqDevInfoDlg says. Window thread
// of the monitor.
#pragma once

#include "DevLogDlg.h"
#include "heliq_reports_ids.h"

class CHeliqDevLogDlg : public CDevLogDlg {
public:
    CHeliqDevLogDlg() : CDevLogDlg(IDD_HELIQ_DEV_LOG) {
        m_nSaveFailedTextId = IDS_HELIQ_REPORT_SAVE_FAILED;
        m_nErrorCaptionId = IDS_HELIQ_REPORT_ERROR;
    }
};
