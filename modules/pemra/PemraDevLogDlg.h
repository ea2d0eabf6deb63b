// CPemraDevLogDlg: the Pemra form of the device log dialog (template 664):
// the error and event logs read through the monitor's stack
// CPemraReportProtocol into a DeviceLogReport made with PemraLogStateText
// and kPemraErrorLogForm, saved as "Pemra_SN<serial>_log_<time>.rtf".
// Otherwise as CPemraDevInfoDlg says. Window thread of the monitor.
#pragma once

#include "DevLogDlg.h"

class CPemraDevLogDlg : public CDevLogDlg {
protected:
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Pemra"); }
};
