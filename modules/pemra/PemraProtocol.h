// CPemraProtocol: the Pemra collector's command set over the sync-word frames
// - identification, status, motion, valve, run, mode, settings, panel, I/O and
// racks - and the operations the runtime calls on the device's protocol.
//
// One wrapper per command: each builds a CPemraFormat, sends the request,
// waits up to PEMRA_REPLY_TIMEOUT_MS and reads the reply. A wrapper answers
// false when the instrument is silent, refuses (code 0x8000 or above) or
// answers too short, raises nothing, reports nothing and leaves its outputs as
// they were. The motion, valve, run, mode and rack commands first give the
// collector time to finish a movement (WaitWhileBusy, whose time-out does not
// stop the command). The wrappers do not look at demo mode; the runtime's
// operations below do, and so does the one exchange under the wrappers: with
// no collector to answer, a command that reads nothing back succeeds and one
// that reads fails.
//
// The protocol keeps no state: what it remembers (remembered mode, first-poll
// flag, simulated output, last status) lives in the CPemraDevice, so one built
// on the stack over the device behaves as the device's own. Called on the
// polling thread, the collection worker, the connecting thread and window
// threads; the runtime's send-and-wait serialises their exchanges.
#pragma once

#include <optional>
#include <vector>

#include "PemraProtocolInfo.h"
#include "PemraTexts.h"
#include "Protocol.h"
#include "RackRecord.h"
#include "SyncFrame.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CPemraDevice;
class CPemraROConfig;

constexpr DWORD PEMRA_REPLY_TIMEOUT_MS = 500;
// How long a command waits for the collector to finish a movement, and how
// often it asks meanwhile.
constexpr DWORD PEMRA_BUSY_WAIT_MS = 1500;
constexpr DWORD PEMRA_STOP_BUSY_WAIT_MS = 500;
constexpr DWORD PEMRA_STATE_WAIT_MS = 1500;
constexpr DWORD PEMRA_POLL_PERIOD_MS = 25;

enum : WORD {
    PEMRA_CMD_IDENTIFICATION = 0x0000,
    PEMRA_CMD_READ_ASPEC = 0x0004,
    PEMRA_CMD_READ_USPEC = 0x0006,
    PEMRA_CMD_WRITE_USPEC = 0x0007,
    PEMRA_CMD_ACK_ERRORS = 0x0053,
    PEMRA_CMD_STATUS = 0x0100,
    PEMRA_CMD_SET_VALVE = 0x010C,
    PEMRA_CMD_STOP_RUN = 0x0110,
    PEMRA_CMD_START_RUN = 0x0111,
    PEMRA_CMD_GET_MODE = 0x0120,
    PEMRA_CMD_SET_MODE = 0x0121,
    PEMRA_CMD_DIGITAL_OUTPUT = 0x0131,
    PEMRA_CMD_READ_FLOW = 0x0140,
    PEMRA_CMD_READ_FIRST_TUBE = 0x0142,
    PEMRA_CMD_READ_BEGIN_DELAY = 0x0144,
    PEMRA_CMD_READ_END_DELAY = 0x0146,
    PEMRA_CMD_READ_TUBE_VOLUME = 0x0148,
    PEMRA_CMD_READ_DEAD_VOLUME = 0x0156,
    PEMRA_CMD_THRESHOLDS = 0x0182,
    PEMRA_CMD_READ_PANEL = 0x0184,
    PEMRA_CMD_WRITE_PANEL = 0x0185,
    PEMRA_CMD_READ_IO = 0x0186,
    PEMRA_CMD_WRITE_IO = 0x0187,
    PEMRA_CMD_RACK_COUNT = 0x0301,
    PEMRA_CMD_RACK_TYPE = 0x0302,
    PEMRA_CMD_GET_RACKS = 0x0306,
    PEMRA_CMD_SET_RACKS = 0x0307,
    PEMRA_CMD_MOVE_TO_TUBE = 0x030B,
};

// The operating mode in which this module drives the collector.
constexpr int PEMRA_MODE_REMOTE = 5;

constexpr int PEMRA_SPEC_TEXT_SIZE = 20;
constexpr int PEMRA_STATUS_SIZE = 48;
// Rack definitions: the header with the name, then a grid or a list of
// positions; at most PEMRA_MAX_RACK_POSITIONS positions are taken.
constexpr int PEMRA_RACK_HEADER_SIZE = 40;
constexpr int PEMRA_RACK_GRID_SIZE = 56;
constexpr int PEMRA_RACK_LIST_MIN_SIZE = 48;
constexpr int PEMRA_RACK_POSITION_SIZE = 8;
constexpr int PEMRA_MAX_RACK_POSITIONS = 100;
constexpr int PEMRA_RACK_BUFFER_SIZE = PEMRA_RACK_HEADER_SIZE + PEMRA_MAX_RACK_POSITIONS * PEMRA_RACK_POSITION_SIZE;
// Standard rack types are numbered from 0, the user's from 100.
constexpr int PEMRA_USER_RACK_BASE = 100;

// The status record (command 0x0100) in host order.
struct PEMRA_STATUS {
    BYTE State = 0;  // PEMRA_STATE_*, other values: service
    BYTE PrevState = 0;
    WORD Tube = 0;  // 0 home, 0xFFFF undefined
    BYTE Rack = 0;  // 1 A, 2 B
    BYTE Position = 0;
    WORD Unused6 = 0;
    LONG X = 0;  // 0.1 mm
    LONG Y = 0;
    BYTE Valve = 0;
    BYTE ValveFlags = 0;  // bit 4: collecting
    WORD AnalogIn = 0;    // mV
    BYTE DigIn = 0;       // bits 0-2, a clear bit is an active input
    BYTE DigOut = 0;      // bit 0
    BYTE XAxis = 0;
    BYTE YAxis = 0;
    ULONGLONG ErrorMask = 0;
    ULONGLONG WarningMask = 0;
    DWORD DeviceTime = 0;  // s
    BYTE Plotter = 0;
    BYTE Reserved45 = 0;
    WORD Reserved46 = 0;
};

// The collector's settings, moved one field per command.
struct PemraSettingsRecord {
    WORD Flow = 0;  // 0.1 ml/min
    WORD FirstTube = 0;
    DWORD BeginDelay = 0;  // 0.1 s
    DWORD EndDelay = 0;    // 0.1 s
    BYTE Unsent = 0;       // no command carries it
    BYTE TubeVolume = 0;   // percent of the rack's tube volume
    WORD DeadVolume = 0;   // 0.1 ml
};

struct PEMRA_THRESHOLDS {
    WORD StartLevel = 0;  // mV
    WORD StopLevel = 0;
    WORD StartSlope = 0;  // mV/min
    WORD StopSlope = 0;
};

struct PEMRA_PANEL {
    int Brightness = 0;  // index; the wire carries index + 1
    BYTE BeepMask = 0;
    BYTE KeyLock = 0;
    BYTE AutoNext = 0;
    BYTE Leakage = 0;
};

struct PEMRA_IO {
    BYTE DigIn1Mode = 0;
    BYTE DigIn2Mode = 0;
    BYTE DigOutMode = 0;
    // The method's analog input mode: no command carries it, reading sets 0.
    BYTE AnalogInMode = 0;
};

// A rack definition reply (command 0x0302) as the host takes it.
struct PEMRA_RACK_DEFINITION {
    bool Defined = false;  // false ends the enumeration
    RackRecord Record;     // Id is the caller's
};

class CPemraProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit CPemraProtocol(CDevice* device);
    ~CPemraProtocol() override;

    CPemraDevice* GetPemraDevice() const;

    // ---- operations the runtime calls --------------------------------------------------
    // Identification, rack types and installed racks into `config` (null: the
    // device's own). Demo mode: the defaults with the demo serial number.
    bool Connect(CROConfig* config) override;
    // The collector keeps no user configuration: demo true, else false
    // without a request.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override { return true; }
    // The collector sends nothing by itself.
    bool OnUnsolicitedFrame(int pipeIndex) override { return true; }
    // The inputs come with the status poll, not by a command of their own.
    bool ReadDigitalInputs(BYTE* inputs) override;
    // Bit 0 of the last polled status record (demo: the simulated output).
    bool ReadDigitalOutputs(BYTE* outputs) override;
    bool WriteDigitalOutputs(BYTE value) override { return SetDigitalOutput(value != 0); }
    bool UnsupportedOperation(int argument) override;
    // Takes the collector under remote control (mode 5), remembering the
    // mode it found; LeaveRemoteMode stops it and gives that mode back,
    // except while a run of the collector goes: a link given up in a run
    // (stalled) leaves the collector's run and mode alone, since the
    // collector may still execute what it is sent once it thaws.
    bool OpenStream(int argument) override { return EnterRemoteMode(argument); }
    bool CloseStream(int argument) override { return LeaveRemoteMode(argument); }
    bool EnterRemoteMode(int argument);
    bool LeaveRemoteMode(int argument);

    // ---- command wrappers ------------------------------------------------------------
    // Any text may be null (not wanted). False when 0x0000 fails or the name
    // does not begin with "Pemr"; the A-spec and U-spec texts are asked even
    // when 0x0000 failed (not after a wrong name) and are empty when they
    // cannot be read.
    bool ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                            CString* firmwareDate, CString* aSpec, CString* uSpec);
    // At most 20 bytes of the text in the ANSI code page, zero-filled.
    bool SetUserSpecification(LPCTSTR text);
    // Clears the instrument's active errors (the monitor panel's button).
    bool AcknowledgeErrors();
    bool ReadStatus(PEMRA_STATUS& status);
    // Whether the last command of this object failed for want of an answer
    // (its request or reply lost, the collector frozen or away), rather than
    // being refused by the collector.
    bool LastUnanswered() const { return m_bLastUnanswered; }
    bool SetValve(bool collect);
    bool StopRun();
    bool StartRun();
    bool GetMode(int& mode);
    bool SetMode(int mode);
    bool SetDigitalOutput(bool on);
    // Six requests in field order; stops at the first failure (the fields
    // read so far are kept).
    bool ReadSettings(PemraSettingsRecord& settings);
    bool WriteSettings(const PemraSettingsRecord& settings);
    bool ReadSignalThresholds(PEMRA_THRESHOLDS& thresholds);
    bool ReadPanelSettings(PEMRA_PANEL& panel);
    bool WritePanelSettings(const PEMRA_PANEL& panel);
    bool ReadIOConfig(PEMRA_IO& io);
    bool WriteIOConfig(const PEMRA_IO& io);
    // Numbers of standard and user rack types.
    bool ReadRackCount(int& standard, int& user);
    bool ReadRackType(int index, PEMRA_RACK_DEFINITION& definition);
    // Host rack types of places A and B (0: no rack).
    bool GetRacks(int& rackA, int& rackB);
    bool SetRacks(int rackA, int rackB);
    bool MoveToTube(WORD tube);
    // Chains of information commands (PemraProtocolInfo.cpp); each stops at
    // its first failure and then leaves its record unchanged. The diagnostic
    // travel is converted by the collector's steps-per-mm coefficients, or
    // by 420 steps/mm when it does not give them.
    bool ReadCalibration(PEMRA_CALIBRATION& calibration);
    bool ReadMotion(PEMRA_MOTION& motion);
    bool ReadDiagnostics(PEMRA_DIAGNOSTICS& diagnostics);

    // Polls the status every 25 ms while the collector is busy: true with the
    // state once it is not, false when a poll fails or `timeoutMs` passed.
    bool WaitWhileBusy(DWORD timeoutMs, BYTE* state = nullptr);
    // Polls the status every 25 ms until the collector is in `state`.
    bool WaitForState(BYTE state, DWORD timeoutMs);
    // The standard (or user) rack types the collector defines, in its order;
    // answers how many were read.
    int LoadRackTypes(bool user, std::vector<RackRecord>& racks);

    // ---- coding, apart from the link ----------------------------------------------------
    static PEMRA_STATUS DecodeStatus(const BYTE* record);
    // A rack definition payload of `length` bytes; nothing when it is too
    // short for its kind.
    static std::optional<PEMRA_RACK_DEFINITION> DecodeRackDefinition(const BYTE* payload, int length);
    // Host rack type <-> wire byte: 0 (no rack) is 0xFF, type n is n - 1.
    static BYTE RackToWire(int rack);
    static int RackFromWire(BYTE wire);
    // ml/min to the wire's 0.1 ml/min, rounded half up.
    static WORD FlowToWire(double mlPerMin);

private:
    // One exchange read with ReadReply: exactly `replyLen` bytes (0: only the
    // header is checked).
    bool Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen);
    // SAW_SEND_ONCE for the commands that start, stop or move the collector.
    static int SendFlags(WORD code);
    // One exchange read with ReadReplyAll: at least `minLen` payload bytes,
    // as many as `capacity` holds are copied; `length` gets the announced
    // payload length.
    bool ExchangeAll(WORD code, const void* payload, WORD payloadLen, void* reply, WORD capacity, WORD minLen,
                     WORD* length = nullptr);
    // The collector answered (an error reply too): its device notes when.
    void NoteAnswer();
    // A command after the collector's movement ended (or the wait gave up).
    bool BusyCommand(DWORD waitMs, WORD code, const void* payload, WORD payloadLen);
    CString ReadSpecText(WORD code);

    bool m_bLastUnanswered = false;
};
