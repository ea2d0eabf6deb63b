// Ids of the Qor scan dialog and of the texts of the scan and information
// dialogs (reports.rc). The information dialog's template is the
// framework's (DevReport_ids.h).
#pragma once

#define IDD_QOR_DET_SCAN 664
#define IDC_QOR_SCAN_CCD 2065
#define IDC_QOR_SCAN_ABS 3
#define IDC_QOR_SCAN_INT 2072
#define IDC_QOR_SCAN_AUTOZERO 2203
#define IDC_QOR_SCAN_TO_CLIPBOARD 2073
#define IDC_QOR_SCAN_SAVE 2074
#define IDC_QOR_SCAN_GRAPH 2219

#define IDS_QOR_ERROR 3714
#define IDS_QOR_SAVE_FAILED 3722
#define IDS_QOR_SCAN_NOT_AVAILABLE 3760
