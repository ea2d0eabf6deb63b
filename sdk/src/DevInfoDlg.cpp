/*
 * Report dialog on the info template, or on one passed in.
 */
#include "DevInfoDlg.h"

#include "DevReport_ids.h"

CDevInfoDlg::CDevInfoDlg() : CDevReportDlg(IDD_DEV_INFO) {}

CDevInfoDlg::CDevInfoDlg(UINT nIDTemplate) : CDevReportDlg(nIDTemplate) {}

CDevInfoDlg::~CDevInfoDlg() = default;
