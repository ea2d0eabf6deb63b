// Ids of the reports area (reports.rc): the device information and log
// dialogs on this module's templates, with the framework's control ids
// (DevReport_ids.h), and the texts of a failed save.
#pragma once

#define IDD_HELIQ_DEV_INFO 615
#define IDD_HELIQ_DEV_LOG 616
#define IDS_HELIQ_REPORT_ERROR 3882
#define IDS_HELIQ_REPORT_SAVE_FAILED 3889
