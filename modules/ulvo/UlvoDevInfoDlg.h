// CUlvoDevInfoDlg: the Ulvo form of the device information dialog (template
// 615); its log twin is CUlvoDevLogDlg (616). The framework's
// report dialog does the work (read on opening and on "Refresh", copy, save);
// this module gives its templates and the texts of a failed save, whose
// framework ids name other texts here. The proposed file name starts with the
// report's device name, which the monitor fills with the instrument's model
// text; the framework's file-name maker turns what a file name cannot hold
// into "_". The monitor opens them modally on its window thread with a report
// and a stack protocol of its own that outlive the dialog.
#pragma once

#include "DevReportDlg.h"
#include "DeviceInfoReport.h"
#include "DeviceReportSource.h"
#include "ulvo_monitor_ids.h"

class CUlvoDevInfoDlg : public CDevReportDlg {
public:
    CUlvoDevInfoDlg() : CDevReportDlg(IDD_ULVO_DEV_INFO) {
        m_nSaveFailedTextId = IDS_ULVO_MON_SAVE_FAILED;
        m_nErrorCaptionId = IDS_ULVO_MON_ERROR;
    }

    DeviceInfoReport* m_pReport = nullptr;       // not owned
    IDeviceReportSource* m_pProtocol = nullptr;  // not owned

protected:
    bool CanRead() const override { return m_pReport && m_pProtocol; }
    void ReadReport() override { m_pProtocol->BuildDeviceInfoReport(m_pReport); }
    CString BuildDocument() const override { return m_pReport->ToRtf(nullptr); }
    const DeviceReportHeader* GetReportHeader() const override { return m_pReport; }
    LPCTSTR GetFileKind() const override { return L"info"; }
};
