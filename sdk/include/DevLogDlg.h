// CDevLogDlg: shows the device log report, error log and component log
// (template 664).
#pragma once

#include "DevReportDlg.h"
#include "DeviceLogReport.h"
#include "DeviceReportSource.h"

class CDevLogDlg : public CDevReportDlg {
public:
    CDevLogDlg();
    ~CDevLogDlg() override;

    DeviceLogReport* m_pReport = nullptr;        // not owned
    IDeviceReportSource* m_pProtocol = nullptr;  // not owned

protected:
    // A module whose own template holds the same controls.
    explicit CDevLogDlg(UINT nIDTemplate);

    bool CanRead() const override { return m_pReport && m_pProtocol; }
    void ReadReport() override {
        m_pProtocol->ReadAllErrorLog(m_pReport->m_ErrorLog);
        m_pProtocol->ReadAllEventLog(m_pReport->m_EventLog);
    }
    CString BuildDocument() const override { return m_pReport->ToRtf(nullptr); }
    const DeviceReportHeader* GetReportHeader() const override { return m_pReport; }
    LPCTSTR GetFileKind() const override { return L"log"; }
};
