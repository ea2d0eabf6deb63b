// The five identity texts both device reports print at their top: device
// name, serial number, firmware version, communication and driver. The
// opener supplies them when it builds the report; they do not change.
#pragma once

#include "kvo/win/cstring.h"

class DeviceReportHeader {
public:
    // Null texts give empty ones.
    DeviceReportHeader(LPCTSTR deviceName, LPCTSTR serialNumber, LPCTSTR firmwareVersion, LPCTSTR communication,
                       LPCTSTR driver);

    const CString& GetDeviceName() const { return m_strDeviceName; }
    const CString& GetSerialNumber() const { return m_strSerialNumber; }
    const CString& GetFirmwareVersion() const { return m_strFirmwareVersion; }
    const CString& GetCommunication() const { return m_strCommunication; }
    const CString& GetDriver() const { return m_strDriver; }

protected:
    // Header, the page (`pageSetup`: the reader's default when empty),
    // centred title (`title`, or `defaultTitle` when null) at `titleSize`
    // half-points, then the body font and the identity lines.
    CString RtfDocumentStart(LPCTSTR title, LPCTSTR defaultTitle, int titleSize,
                             const CString& pageSetup = CString()) const;

private:
    CString m_strDeviceName;
    CString m_strSerialNumber;
    CString m_strFirmwareVersion;
    CString m_strCommunication;
    CString m_strDriver;
};
