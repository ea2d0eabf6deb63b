/*
 * Holds the texts that identify a device and writes the opening part of a report from them:
 * document header, page setup, centred title and identity lines.
 */
#include "DeviceReportHeader.h"

#include "ReportRtf.h"

namespace {
// Turns a null text into an empty one, so every field holds a valid string.
LPCTSTR Text(LPCTSTR text) { return text ? text : L""; }
}  // namespace

DeviceReportHeader::DeviceReportHeader(LPCTSTR deviceName, LPCTSTR serialNumber, LPCTSTR firmwareVersion,
                                       LPCTSTR communication, LPCTSTR driver)
    : m_strDeviceName(Text(deviceName)),
      m_strSerialNumber(Text(serialNumber)),
      m_strFirmwareVersion(Text(firmwareVersion)),
      m_strCommunication(Text(communication)),
      m_strDriver(Text(driver)) {}

// The RTF group stays open: the caller appends its content and the closing brace. The title size
// is in half points, so 24 gives 12 pt.
CString DeviceReportHeader::RtfDocumentStart(LPCTSTR title, LPCTSTR defaultTitle, int titleSize,
                                             const CString& pageSetup) const {
    CString doc = RtfDocumentHeader() + pageSetup;
    doc.AppendFormat(L"{\\qc\\fs%d\\b %s\\par\\par }\n\\fs18\n\\pard\\tx2300\n", titleSize,
                     RtfEscape(title ? title : defaultTitle).GetString());
    doc += RtfIdentityLines(m_strDeviceName, m_strSerialNumber, m_strFirmwareVersion, m_strCommunication, m_strDriver);
    return doc;
}
