// The device log report: identity texts, the instrument's error log and its
// component log, which the log dialog reads, shows and saves as RTF.
#pragma once

#include "DeviceReportHeader.h"
#include "ErrorLogList.h"
#include "EventLogList.h"

class DeviceLogReport : public DeviceReportHeader {
public:
    // `stateText` names the state codes of the error log (null: numbers);
    // `form` gives its columns.
    DeviceLogReport(LPCTSTR deviceName, LPCTSTR serialNumber, LPCTSTR firmwareVersion, LPCTSTR communication,
                    LPCTSTR driver, DeviceStateTextFn stateText = nullptr, ErrorLogForm form = ErrorLogForm::Dated)
        : DeviceReportHeader(deviceName, serialNumber, firmwareVersion, communication, driver),
          m_pfnStateText(stateText),
          m_ErrorLogForm(form) {}

    // The whole document; a null title gives "Device Log Report".
    CString ToRtf(LPCTSTR title) const;

    ErrorLogList m_ErrorLog;
    EventLogList m_EventLog;

private:
    DeviceStateTextFn m_pfnStateText;
    ErrorLogForm m_ErrorLogForm;
};
