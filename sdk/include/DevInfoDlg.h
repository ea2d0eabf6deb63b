// CDevInfoDlg: shows the device information report (template 663).
#pragma once

#include "DevReportDlg.h"
#include "DeviceInfoReport.h"
#include "DeviceReportSource.h"

class CDevInfoDlg : public CDevReportDlg {
public:
    CDevInfoDlg();
    ~CDevInfoDlg() override;

    DeviceInfoReport* m_pReport = nullptr;       // not owned
    IDeviceReportSource* m_pProtocol = nullptr;  // not owned

protected:
    // A module whose own template holds the same controls.
    explicit CDevInfoDlg(UINT nIDTemplate);

    bool CanRead() const override { return m_pReport && m_pProtocol; }
    void ReadReport() override { m_pProtocol->BuildDeviceInfoReport(m_pReport); }
    CString BuildDocument() const override { return m_pReport->ToRtf(nullptr); }
    const DeviceReportHeader* GetReportHeader() const override { return m_pReport; }
    LPCTSTR GetFileKind() const override { return L"info"; }
};
