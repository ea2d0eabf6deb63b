// The instrument's component (event) log as read, and its table in the log
// document.
#pragma once

#include <vector>

#include "EventLogEntry.h"

class EventLogList : public std::vector<EventLogEntry> {
public:
    void Clear() { clear(); }
    // By operating time, then ID; entries equal in both keep their order.
    void Sort();
    // The table "Device Component List".
    CString ToRtf() const;
};
