/*
 * Joins the title block, the error table and the event table into one RTF document, in that order.
 */
#include "DeviceLogReport.h"

#include "ReportRtf.h"

CString DeviceLogReport::ToRtf(LPCTSTR title) const {
    CString doc = RtfDocumentStart(title, L"Device Log Report", 24, RtfLogPageSetup());
    doc += m_ErrorLog.ToRtf(m_pfnStateText, m_ErrorLogForm);
    doc += m_EventLog.ToRtf();
    doc += L"\\par\n}";
    return doc;
}
