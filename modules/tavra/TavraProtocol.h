// CTavraProtocol: the Tavra detector's command set and the handling of the
// frames it sends by itself.
//
// One wrapper per command: each builds a CTavraFormat, sends the request,
// waits up to TAVRA_REPLY_TIMEOUT_MS for the reply and copies the payload
// into the caller's output only when the reply was read whole; a failed
// command leaves the output untouched. Only the wrappers marked "demo" look
// at demo mode; callers that must not talk to the instrument in demo mode
// test it themselves.
//
// The device holds one as a member; subdevice protocols, dialogs and the
// monitor build short-lived ones on the stack over the same device. The
// protocol keeps no state of its own: what it learns lives in the device's
// record (TAVRA_ALL_DATA), written under the device's record lock.
#pragma once

#include "DeviceReportSource.h"
#include "Protocol.h"
#include "TavraFrames.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CTavraDevice;
class CTavraROConfig;
class CTavraRWConfig;
struct CTavraCapabilities;
struct TAVRA_ALL_DATA;

constexpr DWORD TAVRA_REPLY_TIMEOUT_MS = 1000;
// The period the runtime expects some frame within while the stream is
// subscribed (status frames come every 100 ms or so); it reports a silence
// after three of them.
constexpr int kStatusSilenceUnitMs = 1000;

// Command codes.
enum : WORD {
    TAVRA_CMD_IDENTIFICATION = 0x0000,
    TAVRA_CMD_READ_ASPEC = 0x0004,
    TAVRA_CMD_READ_USPEC = 0x0006,
    TAVRA_CMD_WRITE_USPEC = 0x0007,
    TAVRA_CMD_INFO_RECORD = 0x0012,
    TAVRA_CMD_NET_INFO = 0x0022,
    TAVRA_CMD_ERROR_LOG = 0x0034,
    TAVRA_CMD_EVENT_LOG = 0x0038,
    TAVRA_CMD_CLEAR_ERRORS = 0x0053,
    TAVRA_CMD_KEEP_ALIVE = 0x0090,
    TAVRA_CMD_CAPABILITIES = 0x0100,
    TAVRA_CMD_READ_SPECTRUM = 0x0104,
    TAVRA_CMD_WRITE_SPECTRUM = 0x0106,
    TAVRA_CMD_READ_CHANNELS = 0x0108,
    TAVRA_CMD_WRITE_CHANNELS = 0x010A,
    TAVRA_CMD_READ_MODE = 0x0120,
    TAVRA_CMD_WRITE_MODE = 0x0122,
    TAVRA_CMD_READ_CONFIG = 0x0124,
    TAVRA_CMD_WRITE_CONFIG = 0x0126,
    TAVRA_CMD_READ_LAMPS = 0x0130,
    TAVRA_CMD_SET_LAMPS = 0x0132,
    TAVRA_CMD_AUTOZERO = 0x0138,
    TAVRA_CMD_SUBSCRIPTION = 0x0142,
    TAVRA_CMD_DIGITAL_OUTPUT = 0x014A,
    TAVRA_CMD_CALIBRATION = 0x020A,
};

// Frames the instrument sends by itself once subscribed.
enum : WORD {
    TAVRA_FRAME_STATUS = 0x0144,
    TAVRA_FRAME_SPECTRUM = 0x0146,
    TAVRA_FRAME_CHANNELS = 0x0148,
};

// Losses the frame handlers report to the station (the event's code): a
// warning, the run goes on with gaps where the data were lost.
constexpr long TAVRA_SEVERITY_WARNING = 5;
enum : long {
    TAVRA_LOSS_SEQUENCE_GAP = 3901,
    TAVRA_LOSS_STREAM_RESTART = 3902,
    TAVRA_LOSS_STREAM_STILL = 3903,  // a silence, the numbers going on
};

// Sizes of the records the commands carry.
constexpr int TAVRA_SPEC_TEXT_SIZE = 20;
constexpr int TAVRA_INFO_RECORD_SIZE = 60;
constexpr int TAVRA_SPECTRUM_PARS_SIZE = 16;
constexpr int TAVRA_CHANNELS_PARS_SIZE = 96;
constexpr int TAVRA_MODE_PARS_SIZE = 4;
constexpr int TAVRA_CONFIG_PARS_SIZE = 56;
constexpr int TAVRA_OLD_CONFIG_PARS_SIZE = 52;  // firmware below 1.04
constexpr int TAVRA_LAMP_STATES_SIZE = 4;
constexpr LONG TAVRA_CONFIG_FIRMWARE = 104;     // first firmware with the 56-byte record

class CTavraProtocol : public CIndivisibleDeviceProtocol, public IDeviceReportSource {
public:
    explicit CTavraProtocol(CDevice* device);
    ~CTavraProtocol() override;

    CTavraDevice* GetTavraDevice() const;
    CTavraRWConfig* GetRWConfig() const;
    CTavraROConfig* GetROConfig() const;

    // ---- operations the runtime calls ----------------------------------------------
    // Identifies the instrument into `config` (null: the device's own RO
    // configuration) and reads its capabilities; demo mode fills the demo
    // identity.
    bool Connect(CROConfig* config) override;
    bool ReadUserConfig(CRWConfig* config) override { return true; }
    bool WriteUserConfig(CRWConfig* config) override { return true; }
    bool OnUnsolicitedFrame(int pipeIndex) override;
    bool ReadDigitalInputs(BYTE* inputs) override;
    bool ReadDigitalOutputs(BYTE* outputs) override;
    bool WriteDigitalOutputs(BYTE value) override;  // demo
    bool UnsupportedOperation(int argument) override;
    // Status frames on (after connecting) and all frames off.
    bool OpenStream(int argument) override;
    bool CloseStream(int argument) override;

    // ---- command wrappers ------------------------------------------------------------
    // Any output may be null. The identity texts are taken from their
    // fixed-width fields up to the first zero byte.
    bool ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                            CString* firmwareDate, CString* aSpec, CString* uSpec);
    // At most 20 characters, converted to 8-bit, zero-filled.
    bool WriteUserSpec(LPCTSTR text);
    bool ReadInfoRecord(WORD index, BYTE* record60);
    bool ClearErrors();
    bool SendKeepAlive();
    // Fills the capability block; sets its critical error level to 52.
    bool ReadCapabilities(CTavraCapabilities* capabilities);
    bool ReadSpectrumPars(void* record16);
    bool WriteSpectrumPars(const void* record16);
    bool ReadChannelsPars(void* record96);
    bool WriteChannelsPars(const void* record96);
    bool ReadModePars(void* record4);
    bool WriteModePars(const void* record4);
    // The 56-byte record of the module; an instrument below firmware 104
    // keeps 52 bytes, converted here in both directions.
    bool ReadConfigPars(void* record56);
    bool WriteConfigPars(const void* record56);
    bool ReadLampStates(BYTE* states4);
    // Bit 0 D2 lamp, bit 1 W lamp (demo: simulated in the record).
    bool SetLamps(BYTE flags);
    bool StartAutozero();
    bool WriteSubscription(BYTE status, BYTE spectra, BYTE channels);
    // WriteSubscription; on success the keep-alive period restarts and the
    // device's record notes it. Within one connection sequence the streams
    // stay as its last subscription left them: the same one asked again
    // there is taken as sent (the sequence's stream opening, then a method
    // sent again, each switched the streams off on a slow link).
    bool Subscribe(BYTE status, BYTE spectra, BYTE channels);
    // The data streams on again (spectra too when the configuration enables
    // them) when the last status the instrument sent was ready; false when it
    // was not, or the instrument refused. A method transfer switches them off, and every
    // period they stay off after it is a period of the run lost.
    bool ResumeDataStreams();

    // ---- information report and logs (TavraProtocolInfo.cpp, TavraProtocolLogs.cpp) ----
    // The service view: status record, configuration, then the calibration,
    // boards and network sections read from the instrument now. False (and
    // the report untouched) without configurations or device.
    bool BuildDeviceInfoReport(DeviceInfoReport* report) override;
    // Each appends its section's lines; false (nothing appended) when the
    // instrument refuses or does not answer. Boards: true, one record after
    // the other until the instrument refuses an index.
    bool AddEthernetInfo(DeviceInfoReport* report);
    bool AddCalibrationInfo(DeviceInfoReport* report);
    bool AddBoardsInfo(DeviceInfoReport* report);
    // One chunk of the error log (8 entries) / operation log (4) from `start`.
    bool ReadErrorLog(DWORD& start, ErrorLogList& list) override;
    bool ReadEventLog(DWORD& start, EventLogList& list) override;
    // The decoding of those replies, apart from the link: `reply` holds the
    // `length` payload bytes received (the instrument's data, read no further).
    // Sections: false (nothing appended) for a reply shorter than the record.
    // Log chunks: the entries appended, -1 (none) for a reply shorter than one
    // entry or answering another start index than `first`.
    static bool AddEthernetLines(DeviceInfoReport* report, const BYTE* reply, int length);
    static bool AddCalibrationLines(DeviceInfoReport* report, const BYTE* reply, int length);
    static bool AddBoardLines(DeviceInfoReport* report, WORD index, const BYTE* reply, int length);
    static int DecodeErrorLogReply(const BYTE* reply, int length, WORD first, ErrorLogList& list);
    static int DecodeEventLogReply(const BYTE* reply, int length, WORD first, EventLogList& list);

    // ---- frames the instrument sends by itself (TavraProtocolFrames.cpp) --------------
    // Each decodes its payload (TavraFrames.h) into the record and hands the
    // samples to the active channels, a lost frame's places filled with gaps
    // (NaN points, all-NaN spectra) and the loss reported as a warning.
    bool OnStatusFrame(CTavraDevice* device, const BYTE* payload, int length);
    // Status page 0's run time (offset 8) and age time (offset 20), seconds
    // of the instrument, noted with the time `nowMs` its page came; the
    // first page after a reconnection's check is judged (TAVRA_ALL_DATA).
    static constexpr int kPageZeroRunTime = 8;
    static constexpr int kPageZeroAgeTime = 20;
    static void NotePageZero(TAVRA_ALL_DATA& all, const BYTE* page, double nowMs);
    bool OnChannelDataFrame(CTavraDevice* device, const BYTE* payload, int length);
    bool OnSpectrumFrame(CTavraDevice* device, const BYTE* payload, int length);
    // A sample of a channel or spectrum frame: an infinity/NaN pattern
    // carries the point's error code in its low 16 bits and keeps the
    // previous value; any other value is a measurement times `scale`.
    static double DecodeSample(DWORD raw, double previous, LONG* error, double scale);

    // The 52-byte record of old firmware and the module's 56-byte record.
    static void ConfigFromOld(const BYTE* old52, BYTE* record56);
    static void ConfigToOld(const BYTE* record56, BYTE* old52);

private:
    // One exchange: the request, then the reply read into `reply` (exactly
    // `replyLen` bytes; none: only the header is checked).
    bool Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen);
    bool ReadSpecText(WORD code, CString* text);
    void TraceLine(LPCTSTR text);
    // A new link: the next frame of each stream is placed by the arrival
    // clock unless the instrument's numbers agree with it.
    static void MarkStreamsRestarted(CTavraDevice* device);
    // What a data frame revealed of its stream: a number other than the
    // expected one goes to the communication trace with the gap counter
    // (`gaps`, -1 for none); a loss goes to the station as a warning - which
    // stream, how many places, from which sequence number.
    void OnStreamStep(CTavraDevice* device, bool spectra, DWORD sequence, DWORD expected, LONG gaps,
                      const TAVRA_STREAM_STEP& step);
};
