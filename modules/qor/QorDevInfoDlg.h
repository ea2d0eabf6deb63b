// CQorDevInfoDlg: the Qor form of the device information dialog (the
// framework's template 663): the instrument's value table read through a
// CQorReportProtocol into a QorDeviceInfoReport, shown, copied and saved as
// "Qor_SN<serial>_info_<time>.rtf". The monitor opens it modally on its
// window thread with the report and its stack protocol, both its own and
// outliving the dialog.
#pragma once

#include "DevReportDlg.h"
#include "DevReport_ids.h"
#include "QorDeviceInfoReport.h"
#include "QorReportProtocol.h"
#include "qor_reports_ids.h"

class CQorDevInfoDlg : public CDevReportDlg {
public:
    CQorDevInfoDlg() : CDevReportDlg(IDD_DEV_INFO) {
        // The framework's ids of these texts name other texts here.
        m_nSaveFailedTextId = IDS_QOR_SAVE_FAILED;
        m_nErrorCaptionId = IDS_QOR_ERROR;
    }

    QorDeviceInfoReport* m_pReport = nullptr;  // not owned
    CQorReportProtocol* m_pProtocol = nullptr;  // not owned

protected:
    bool CanRead() const override { return m_pReport && m_pProtocol; }
    void ReadReport() override { m_pProtocol->ReadDeviceValues(m_pReport->m_Items); }
    CString BuildDocument() const override { return m_pReport->ToRtf(nullptr); }
    const DeviceReportHeader* GetReportHeader() const override { return m_pReport; }
    LPCTSTR GetFileKind() const override { return L"info"; }
    CString GetFileDeviceName(const DeviceReportHeader&) const override { return CString(L"Qor"); }
};
