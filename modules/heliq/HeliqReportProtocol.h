// CHeliqReportProtocol: the Heliq thermostat's commands behind the monitor's
// information and log dialogs - the device information report (the
// thermostat's settings, the recorded status, the diagnostics, the boards and
// the Ethernet module) and the error and event logs read page by page.
// Built on the stack of the window that asks, over the thermostat, like every
// temporary protocol, and run on that window's thread while the poll may
// run; the runtime's send-and-wait serialises their exchanges. It keeps no
// state between calls.
//
// Replies are outside input: each is read into a buffer of its own size and
// decoded only as far as it came. A read that fails leaves its lines out; a
// log whose page does not come, comes short or answers for another index
// ends there and says so in the log table.
#pragma once

#include "DeviceLogReport.h"
#include "DeviceReportHeader.h"
#include "DeviceReportSource.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"

class CDevice;

class CHeliqReportProtocol : public CHeliq_ThermostatProtocol, public IDeviceReportSource {
public:
    using CHeliq_ThermostatProtocol::CHeliq_ThermostatProtocol;

    // The five identity texts both reports start with: "<DBDevName>-<DBModel>",
    // the serial number, "<DBFW> (<DBFWDate>)" of the device's read-only
    // configuration (empty without one), the description of the pipe the
    // thermostat is reached through, and "KvoVakuHeliq v2.9.0.0". Taken under
    // the device's lock, which identification rewrites the configuration
    // under.
    static DeviceReportHeader MakeReportHeader(CDevice* device);
    // The empty log report with these identity texts: operating-time
    // columns (the thermostat keeps no calendar time), the state bytes named
    // by the thermostat's state texts (module state).
    static DeviceLogReport MakeLogReport(const DeviceReportHeader& h);

    // ---- information report ------------------------------------------------------------
    // Empties the list and fills it. False, an assertion report and the list
    // untouched, without the read-only or user configuration or the
    // thermostat's state. Otherwise the result of the diagnostics read; every
    // other read that fails only leaves its lines out, the headings stay.
    bool BuildDeviceInfo(InfoItemList& list);
    bool BuildDeviceInfoReport(DeviceInfoReport* report) override;
    // 0x022, the Ethernet module's lines when the record came whole.
    bool AddEthernetInfo(InfoItemList& list);

    // ---- logs ----------------------------------------------------------------------------
    // One page from `start` on (100 / 32 records asked), appended; `start`
    // advances by the records received. True while more can follow: the page
    // held 8 (error log) or 2 (event log) records or more.
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override;
    bool ReadEventLog(DWORD& start, EventLogList& list) override;

private:
    // The exchange of a log page (ReadSyncLogChunk's fetch).
    auto Fetcher();
};
