// The instrument's component (event) log as read, and its table in the log
// document.
#pragma once

#include <vector>

#include "EventLogEntry.h"

class EventLogList : public std::vector<EventLogEntry> {
public:
    void Clear() {
        clear();
        m_strIncomplete.Empty();
    }
    // By operating time, then ID; entries equal in both keep their order.
    void Sort();
    // The table "Device Component List", then the reason the reading stopped
    // early, when there is one.
    CString ToRtf() const;

    // As ErrorLogList::m_strIncomplete.
    CString m_strIncomplete;
};
