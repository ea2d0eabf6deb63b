/*
 * Writes an event as one table row, with seconds shown as hours: 5400 becomes 1.500.
 */
#include "EventLogEntry.h"

#include "ReportRtf.h"

CString EventLogEntry::ToRtf() const {
    CString row;
    row.Format(L"%d\\tab %d\\tab %.3lf\\tab %s\\par\n", m_nID, m_nOperation, m_nSeconds / 3600.0,
               RtfEscape(m_strText).GetString());
    return row;
}
