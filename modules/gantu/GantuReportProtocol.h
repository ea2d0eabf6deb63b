// CGantuReportProtocol: the Gantu pump's commands behind the monitor's
// information and log dialogs - the device information report built from the
// status, the settings, the diagnostic, wear-part, calibration, valve-map,
// board and Ethernet reads, and the error and event logs read page by page.
// Built on the stack of the window that asks, over the pump's master
// channel, like every temporary protocol, and run on that window's thread
// while the poll may run; the runtime's send-and-wait serialises their
// exchanges. It keeps no state between calls but the pressure unit it shows
// pressures in.
//
// Replies are outside input: each is read into a buffer of its own size and
// decoded only as far as it came. A read that fails leaves its lines out; a
// log whose page does not come, comes short or answers for another index
// ends there and says so in the log table, and no log is read past the
// pump's 16-bit record index.
#pragma once

#include <vector>

#include "DeviceLogReport.h"
#include "DeviceReportHeader.h"
#include "DeviceReportSource.h"
#include "GantuDeviceInfoReport.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Units.h"

// What the report reads of the device's configurations besides the
// identity texts (the read-only configuration's CROConfigIdentity): the
// read-only configuration's limits block and the user configuration's
// channel count and gradient cycles.
class IGantuROReportConfig {
public:
    virtual ~IGantuROReportConfig() = default;
    virtual PumpLimits GetReportLimits() const = 0;
};

class IGantuRWReportConfig {
public:
    virtual ~IGantuRWReportConfig() = default;
    // DB_LCCount (1 to 4) and DB_GradCycles (index into "Auto", "1", "2", "4").
    virtual int GetReportChannelCount() const = 0;
    virtual int GetReportGradCycles() const = 0;
};

// The pump diagnostics and the wear parts are there from firmware 2.16 on.
constexpr LONG GANTU_FW_PUMP_DIAG = 216;

class CGantuReportProtocol : public CGantu_LCProtocol, public IDeviceReportSource {
public:
    using CGantu_LCProtocol::CGantu_LCProtocol;

    // The station's pressure unit (CPressure code) of the pump diagnostics'
    // pressures; MPa until set.
    void SetPressureUnit(long unit) { m_nPressureUnit = unit; }

    // The five identity texts both reports start with: the model text
    // (DBDevName), serial number and firmware of the device's read-only
    // configuration (empty without one), the description of the pipe the
    // pump is reached through, and "<moduleName> v3.6.0.0". Taken under the
    // device's lock, which identification rewrites the configuration under.
    static DeviceReportHeader MakeReportHeader(CDevice* device, LPCTSTR moduleName);
    // The empty log report with these identity texts: operating-time
    // columns, the state bytes named by the pump's state texts (module
    // state).
    static DeviceLogReport MakeLogReport(const DeviceReportHeader& h);

    // ---- information report ------------------------------------------------------------
    // Empties the list and fills it. False, an assertion report and the list
    // untouched, without the read-only or user configuration or the
    // channel's state. Otherwise the status read's result, and-ed with the
    // diagnostic reads where they run; every other read that fails only
    // leaves its lines out.
    bool BuildInfoReport(InfoItemList& list);
    // BuildInfoReport into the report's items.
    bool BuildDeviceInfoReport(DeviceInfoReport* report) override;

    // 0x022: the 34-byte Ethernet record.
    bool ReadEthernetInfo(BYTE record[GANTU_ETHERNET_SIZE]);
    // 0x1AA, 0x1AC, 0x1AE: `reply` gets the bytes that came (between the
    // record's least and most); left alone when the read fails.
    bool ReadDeviceDiag(std::vector<BYTE>& reply);
    bool ReadPumpDiag(std::vector<BYTE>& reply);
    bool ReadPartsInfo(std::vector<BYTE>& reply);
    // 0x012 for boards 0 to 2, the lines of each board that answers; the
    // answer is the main board's.
    bool ReadBoardsInfo(InfoItemList& list);

    // ---- logs ----------------------------------------------------------------------------
    // One page from `start` on (100 / 32 records asked), appended; `start`
    // advances by the records received. True while more can follow: the
    // page held 8 (error log) or 2 (event log) records or more and the next
    // index still fits the pump's 16-bit index.
    bool ReadErrorLogPage(DWORD& start, ErrorLogList& list);
    bool ReadEventLogPage(DWORD& start, EventLogList& list);
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override { return ReadErrorLogPage(start, list); }
    bool ReadEventLog(DWORD& start, EventLogList& list) override { return ReadEventLogPage(start, list); }

private:
    bool ReadRecord(WORD code, int minLength, int maxLength, std::vector<BYTE>& reply);
    // The exchange of a log page (ReadSyncLogChunk's fetch).
    auto Fetcher();
    GantuInfoParameters ReadParameters();
    GantuCalibrationInfo ReadCalibration();

    long m_nPressureUnit = CPressure::pu_MPa;
};
