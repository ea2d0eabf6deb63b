// The instrument's error log as read, and its table in the log document.
#pragma once

#include <vector>

#include "ErrorLogEntry.h"

class ErrorLogList : public std::vector<ErrorLogEntry> {
public:
    void Clear() {
        clear();
        m_strIncomplete.Empty();
    }
    // By operating time, then ID; entries equal in both keep their order.
    void Sort();
    // The table "Device Log List": title, item count, column heads and one
    // row per entry ("No data!" when empty), in the columns of `form`, then
    // the reason the reading stopped early, when there is one.
    CString ToRtf(DeviceStateTextFn stateText, ErrorLogForm form = ErrorLogForm::Dated) const;

    // Why the reader stopped before the log's end (a chunk that did not come
    // or came short); empty when the log was read to its end. Shown under
    // the rows, so that a log cut short never passes for a whole one.
    CString m_strIncomplete;
};
