// Ids of the device information and log dialogs (DevReportInfo.rc,
// DevReportLog.rc). The two texts the dialogs show on a failed save are the
// module's own strings (their ids are taken by other texts in some modules).
#pragma once

#define IDD_DEV_INFO 663
#define IDD_DEV_LOG 664
#define IDC_DEV_REPORT_TO_CLIPBOARD 2073
#define IDC_DEV_REPORT_SAVE 2074
#define IDC_DEV_REPORT_TEXT 2079
#define IDS_DEV_REPORT_ERROR 3752
#define IDS_DEV_REPORT_SAVE_FAILED 3763
