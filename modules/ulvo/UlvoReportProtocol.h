// CUlvoReportProtocol: the Ulvo command wrappers behind the monitor's three
// diagnostic views - the device information report, the error and event
// logs, and the wavelength scan with its three commands. Built on the stack
// of the window that asks (monitor, information, log or scan dialog) over
// the device, like every temporary protocol, and run on that window's
// thread; it keeps no state between calls. The replies are decoded by the
// pure readers of UlvoDeviceInfoReport and UlvoScanData.
//
// Replies are outside input: every reader is bounded by the reply it got,
// the log readers stop at the 16-bit end of the instrument's record index,
// and a scan ends with the number of points its status announced, whatever
// the instrument keeps claiming.
#pragma once

#include "DeviceReportSource.h"
#include "UlvoDeviceInfoReport.h"
#include "UlvoProtocol.h"
#include "UlvoScanData.h"

class CSubDevice;
class CUlvo_DetectorState;

class CUlvoReportProtocol : public CUlvoProtocol, public IDeviceReportSource {
public:
    // The scan reader asks for the status this often, this long.
    static constexpr DWORD kScanPollMs = 200;
    static constexpr DWORD kScanWaitMs = 5000;

    using CUlvoProtocol::CUlvoProtocol;

    // The detector whose live values the information report shows: the
    // subdevice, its state and its last absorbance (mAU).
    void SetDetector(CSubDevice* detector, CUlvo_DetectorState* state, double lastAbsorbance);

    // ---- information report ------------------------------------------------------------
    // Empties the report's items and fills them: parameters, the eight
    // service blocks (each heading listed whether or not its block came),
    // "Other", boards and Ethernet. True only when all eight blocks came.
    // Without the configurations or the detector: an assertion report and
    // false, the report untouched.
    bool BuildDeviceInfoReport(DeviceInfoReport* report) override;
    // Each appends its lines; false, nothing appended, when its command
    // fails. Boards: the boards that answer; the answer is board 0's.
    bool AddServiceInfo(const ULVO_SERVICE_BLOCK& block, InfoItemList& list);
    bool AddBoardsInfo(InfoItemList& list);
    bool AddEthernetInfo(InfoItemList& list);

    // ---- logs ----------------------------------------------------------------------------
    // One chunk from `start` on (100 / 32 records asked), appended; `start`
    // advances by the records received. True while more can follow: the
    // chunk held 8 (error log) or 2 (event log) records or more and the next
    // index still fits the instrument's 16-bit index.
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override;
    bool ReadEventLog(DWORD& start, EventLogList& list) override;

    // ---- scan ------------------------------------------------------------------------------
    bool StartScan(WORD kind);
    bool ReadScanStatus(ULVO_SCAN_STATUS* status);
    // One block from `startIndex` on; `startIndex` advances by its values.
    // `answered` (when given) tells a failure the instrument answered - a
    // refusal or an empty block - from one with no intact reply.
    bool ReadScanData(WORD& startIndex, int channelCapacity, ULVO_SCAN_BLOCK* block, bool* answered = nullptr);
    // Clears the scan, starts a scan of `kind`, waits for its result (up to
    // kScanWaitMs) and collects its blocks. False when a command fails or a
    // block is of another kind; the scan keeps what came before.
    bool ReadScan(WORD kind, CUlvoScanData* scan);

private:
    bool Request(WORD code, const void* payload, WORD payloadLen);
    bool ReadExact(WORD code, void* reply, WORD length, const void* payload = nullptr, WORD payloadLen = 0);
    // The request, then up to `maxLen` reply bytes; `got` the payload's
    // length, as far as it came.
    bool ReadUpTo(WORD code, const void* payload, WORD payloadLen, BYTE* reply, WORD minLen, WORD maxLen, int& got,
                  bool* answered = nullptr);
    bool ReadLogChunk(WORD code, WORD start, WORD wanted, std::vector<BYTE>& reply, int recordSize, int& got);
    // A log's command, the records asked per chunk, a record's size, and
    // the chunk size from which more records may follow.
    struct ULVO_LOG_KIND {
        WORD code;
        WORD wanted;
        int recordSize;
        int moreFrom;
    };
    template <class List>
    bool ReadLog(const ULVO_LOG_KIND& kind, DWORD& start, List& list, int (*decode)(const BYTE*, int, WORD, List&));

    CSubDevice* m_pDetector = nullptr;
    CUlvo_DetectorState* m_pState = nullptr;
    double m_dLastAbsorbance = 0.0;
};
