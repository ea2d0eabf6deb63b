#include "ErrorLogList.h"

#include <algorithm>

#include "ReportRtf.h"

void ErrorLogList::Sort() { std::stable_sort(begin(), end()); }

CString ErrorLogList::ToRtf(DeviceStateTextFn stateText, ErrorLogForm form) const {
    // The columns are as wide as their texts need (a state text such as
    // "Lamps updating", "12345.12345", "31.12.2099  23:59:59", a few codes),
    // also in the wider face a word processor draws for a font it lacks, so
    // that the description starts where the log dialog still shows a good
    // part of it.
    CString table =
        form == ErrorLogForm::Dated
            ? RtfLogTableHead(L"Device Log List", size(),
                              L"\\pard\\tx800\\tx2500\\tx4200\\tx5600\\tx7900\\tx9100\\tx10300",
                              L"ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Date and Time\\tab Errors\\tab "
                              L"Warnings\\tab Description",
                              10300)
            : RtfLogTableHead(L"Device Log List", size(), L"\\pard\\tx800\\tx2500\\tx4200\\tx5400\\tx6600\\tx7800",
                              L"ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Errors\\tab Warnings\\tab "
                              L"Description",
                              7800);
    if (empty()) return table + RtfNoDataLine() + RtfIncompleteLine(m_strIncomplete);
    for (const ErrorLogEntry& entry : *this) table += entry.ToRtf(stateText, form);
    return table + RtfIncompleteLine(m_strIncomplete);
}
