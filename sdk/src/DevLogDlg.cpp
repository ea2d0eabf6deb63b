/*
 * Report dialog on the log template, or on one passed in.
 */
#include "DevLogDlg.h"

#include "DevReport_ids.h"

CDevLogDlg::CDevLogDlg() : CDevReportDlg(IDD_DEV_LOG) {}

CDevLogDlg::CDevLogDlg(UINT nIDTemplate) : CDevReportDlg(nIDTemplate) {}

CDevLogDlg::~CDevLogDlg() = default;
