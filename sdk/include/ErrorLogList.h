// The instrument's error log as read, and its table in the log document.
#pragma once

#include <vector>

#include "ErrorLogEntry.h"

class ErrorLogList : public std::vector<ErrorLogEntry> {
public:
    void Clear() { clear(); }
    // By operating time, then ID; entries equal in both keep their order.
    void Sort();
    // The table "Device Log List": title, item count, column heads and one
    // row per entry ("No data!" when empty), in the columns of `form`.
    CString ToRtf(DeviceStateTextFn stateText, ErrorLogForm form = ErrorLogForm::Dated) const;
};
