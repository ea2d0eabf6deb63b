// CUlvoDevLogDlg: the Ulvo form of the device log dialog (template 616),
// the error and event logs read through the monitor's stack protocol into a
// DeviceLogReport. Everything else as CUlvoDevInfoDlg says: the framework's
// dialog works, this module gives the template, the failed-save texts and,
// through the report's device name, the instrument's model as the first
// word of the proposed file name. Window thread of the monitor.
#pragma once

#include "DevReportDlg.h"
#include "DeviceLogReport.h"
#include "DeviceReportSource.h"
#include "ulvo_monitor_ids.h"

class CUlvoDevLogDlg : public CDevReportDlg {
public:
    CUlvoDevLogDlg() : CDevReportDlg(IDD_ULVO_DEV_LOG) {
        m_nSaveFailedTextId = IDS_ULVO_MON_SAVE_FAILED;
        m_nErrorCaptionId = IDS_ULVO_MON_ERROR;
    }

    DeviceLogReport* m_pReport = nullptr;        // not owned
    IDeviceReportSource* m_pProtocol = nullptr;  // not owned

protected:
    bool CanRead() const override { return m_pReport && m_pProtocol; }
    void ReadReport() override {
        m_pProtocol->ReadAllErrorLog(m_pReport->m_ErrorLog);
        m_pProtocol->ReadAllEventLog(m_pReport->m_EventLog);
    }
    CString BuildDocument() const override { return m_pReport->ToRtf(nullptr); }
    const DeviceReportHeader* GetReportHeader() const override { return m_pReport; }
    LPCTSTR GetFileKind() const override { return L"log"; }
};
