// Ids of the reports area (reports.rc): the device information and log
// dialogs on this module's templates, with the framework's control ids
// (DevReport_ids.h), and the texts of a failed save.
#pragma once

#define IDD_GANTU_DEV_INFO 611
#define IDD_GANTU_DEV_LOG 612
#define IDS_GANTU_REPORT_SAVE_FAILED 3665
#define IDS_GANTU_REPORT_ERROR 3667
