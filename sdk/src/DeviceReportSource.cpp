#include "DeviceReportSource.h"

#include "afx.h"

namespace {

template <class List, class ReadChunk>
void ReadWholeLog(List& list, ReadChunk readChunk) {
    list.Clear();
    DWORD start = 0;
    for (;;) {
        const size_t before = list.size();
        bool more = false;
        try {
            more = readChunk(start, list);
        } catch (CException* e) {
            // A link that fails while the reader waits on its own thread is
            // a failed request like any other: the read ends there.
            e->Delete();
        }
        if (!more) break;
        if (list.size() == before || list.size() >= IDeviceReportSource::MAX_LOG_ENTRIES) break;
    }
    if (list.size() > IDeviceReportSource::MAX_LOG_ENTRIES) list.resize(IDeviceReportSource::MAX_LOG_ENTRIES);
    list.Sort();
}

}  // namespace

bool IDeviceReportSource::ReadAllErrorLog(ErrorLogList& list) {
    ReadWholeLog(list, [this](DWORD& start, ErrorLogList& l) { return ReadErrorLog(start, l); });
    return true;
}

bool IDeviceReportSource::ReadAllEventLog(EventLogList& list) {
    ReadWholeLog(list, [this](DWORD& start, EventLogList& l) { return ReadEventLog(start, l); });
    return true;
}
