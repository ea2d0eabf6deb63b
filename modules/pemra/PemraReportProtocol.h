// CPemraReportProtocol: the Pemra collector's commands behind the monitor's
// information and log dialogs: the device information report with its
// sections (status, parameters, settings, calibration, diagnostics, rack
// types, boards, Ethernet) and the error and event logs read chunk by chunk.
// Built on the stack of the window that asks, over the device, like every
// temporary protocol, and run on that window's thread while the poll may
// run; the status values it shows are those the last poll stored. It keeps
// no state between calls.
//
// Replies are outside input: each is read into a buffer of its own size and
// decoded only as far as it came. A section whose command fails is left out
// or shows "---"; a log whose chunk does not come, comes short or answers
// for another index ends there and says so in the log table.
#pragma once

#include "DeviceReportSource.h"
#include "PemraDeviceInfoReport.h"
#include "PemraProtocol.h"

class CPemraReportProtocol : public CPemraProtocol, public IDeviceReportSource {
public:
    using CPemraProtocol::CPemraProtocol;

    // ---- information report ------------------------------------------------------------
    // Empties the list and fills it. False, an assertion report and the list
    // untouched, without the read-only or user configuration or the device;
    // true otherwise, whatever the instrument answered.
    bool FillDeviceInfo(InfoItemList& list);
    // FillDeviceInfo into the report's items.
    bool BuildDeviceInfoReport(DeviceInfoReport* report) override;
    // Each appends its lines (the calibration and diagnostic sections with
    // "---" for what could not be read); false when a command failed.
    bool AddCalibrationInfo(InfoItemList& list);
    bool AddDiagnosticsInfo(InfoItemList& list);
    bool AddRackTypesInfo(InfoItemList& list);
    // The boards that answer; the answer is the main board's.
    bool AddBoardsInfo(InfoItemList& list);
    // No line and false when the record does not come whole.
    bool ReadEthernetInfo(InfoItemList& list);

    // ---- logs ----------------------------------------------------------------------------
    // One chunk from `start` on (100 / 32 records asked), appended; `start`
    // advances by the records received. True while more can follow: the
    // chunk held 8 (error log) or 2 (event log) records or more and the next
    // index still fits the collector's 16-bit index.
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override;
    bool ReadEventLog(DWORD& start, EventLogList& list) override;

private:
    // Up to `capacity` reply bytes of at least `minLen`; `got` the bytes that
    // came, never more than were copied.
    bool ReadUpTo(WORD code, const void* payload, WORD payloadLen, BYTE* reply, WORD minLen, WORD capacity, int& got);
    template <class List, class Decode>
    bool ReadLog(WORD code, int wanted, int recordSize, int moreFrom, DWORD& start, List& list, Decode decode);
};
