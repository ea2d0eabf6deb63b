#include "ErrorLogList.h"

#include <algorithm>

#include "ReportRtf.h"

void ErrorLogList::Sort() { std::stable_sort(begin(), end()); }

CString ErrorLogList::ToRtf(DeviceStateTextFn stateText, ErrorLogForm form) const {
    const bool dated = form == ErrorLogForm::Dated;
    CString table =
        dated ? RtfLogTableHead(L"Device Log List", size(),
                                L"\\pard\\tx1000\\tx2700\\tx4400\\tx6000\\tx8000\\tx10000\\tx12000",
                                L"ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Date and Time\\tab Errors\\tab "
                                L"Warnings\\tab Description")
              : RtfLogTableHead(L"Device Log List", size(), L"\\pard\\tx1000\\tx2300\\tx4000\\tx6000\\tx8000\\tx10000",
                                L"ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Errors\\tab Warnings\\tab "
                                L"Description");
    if (empty()) return table + RtfNoDataLine() + RtfIncompleteLine(m_strIncomplete);
    for (const ErrorLogEntry& entry : *this) table += entry.ToRtf(stateText, form);
    return table + RtfIncompleteLine(m_strIncomplete);
}
