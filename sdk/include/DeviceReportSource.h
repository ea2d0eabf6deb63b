// What the device information and log dialogs read through: the device
// protocol of a module that offers these read-outs implements it.
//
// ReadErrorLog / ReadEventLog read one chunk of a log from `start` on,
// append what came to the list, advance `start` by the number of entries,
// and answer true when a full chunk came (more may follow). ReadAllErrorLog
// and ReadAllEventLog call them from 0 until they answer false, then sort
// the list; they always answer true and the list holds what was read.
#pragma once

#include "DeviceInfoReport.h"
#include "ErrorLogList.h"
#include "EventLogList.h"

class IDeviceReportSource {
public:
    virtual ~IDeviceReportSource() = default;

    // Empties the report's items and fills them from the instrument.
    virtual bool BuildDeviceInfoReport(DeviceInfoReport* report) = 0;
    virtual bool ReadErrorLog(DWORD& start, ErrorLogList& list) = 0;
    virtual bool ReadEventLog(DWORD& start, EventLogList& list) = 0;

    bool ReadAllErrorLog(ErrorLogList& list);
    bool ReadAllEventLog(EventLogList& list);

    // A log holds at most this many entries: the instrument counts them in
    // 16 bits. Reading stops there, and at a chunk that brings nothing, even
    // when the instrument claims more are to come, so that a device that
    // never ends its log cannot hold the dialog for ever.
    static constexpr size_t MAX_LOG_ENTRIES = 65536;
};
