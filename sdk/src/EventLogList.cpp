/*
 * Sorts the events and writes them as one RTF table: head, rows or a no-data line, then the line
 * about an incomplete log.
 */
#include "EventLogList.h"

#include <algorithm>

#include "ReportRtf.h"

// Entries that compare equal keep the order in which they were read.
void EventLogList::Sort() { std::stable_sort(begin(), end()); }

CString EventLogList::ToRtf() const {
    CString table = RtfLogTableHead(L"Device Component List", size(), L"\\pard\\tx1000\\tx2300\\tx4000\\tx6000\\tx8000\\tx10000",
                                    L"ID\\tab Operation\\tab Time [h]\\tab Description", 4000);
    if (empty()) return table + RtfNoDataLine() + RtfIncompleteLine(m_strIncomplete);
    for (const EventLogEntry& entry : *this) table += entry.ToRtf();
    return table + RtfIncompleteLine(m_strIncomplete);
}
