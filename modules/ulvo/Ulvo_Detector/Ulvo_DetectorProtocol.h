// CUlvo_DetectorProtocol: how the Ulvo detector subdevice talks to its
// instrument. The runtime calls it to identify the instrument, to note the
// autozero a run asks for, to read and send the method and - on its polling
// thread - to poll the status: the record goes into the state, a new highest
// error to the station, the lamp times into the read-only configuration,
// input changes to the device; every second poll fetches the absorbance
// points, every fourth follows the method's wavelength program during a run,
// and each poll appends the current wavelength to the subdevice's signal.
//
// One wrapper per command (the table below): each builds a CUlvoFormat, sends,
// waits up to ULVO_REPLY_TIMEOUT_MS and reads the reply. A failed command
// answers false, raises nothing and leaves its outputs alone. In demo mode no
// command reaches an instrument. The factory makes one per subdevice; the
// subdevice, the monitor and the reports build short-lived ones on the stack.
// It keeps no state: what persists lives in the subdevice, its state and the
// device. Polling thread, station threads and window threads.
#pragma once

#include "DetectorProtocol.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct CUlvoStatus;
class CUlvoCommonDetectorMethod;
class CUlvoROConfig;
class CUlvo_Detector;
class CUlvo_DetectorState;
class CUlvo_DetectorSpecificMethod;

// Detector command codes (read code, write code = read code + 1 for the
// method items).
enum : WORD {
    ULVO_CMD_ACK_ERRORS = 0x0053,
    ULVO_CMD_BOARD_RECORD = 0x0012,
    ULVO_CMD_ITEM_DETECTOR = 0x0100,
    ULVO_CMD_ITEM_LAMPS = 0x0102,
    ULVO_CMD_ITEM_DISPLAY = 0x0104,
    ULVO_CMD_ITEM_FANS = 0x0106,
    ULVO_CMD_ITEM_ANALOG = 0x0108,
    ULVO_CMD_ITEM_INOUT = 0x010C,
    ULVO_CMD_READ_LAMPS = 0x0120,
    ULVO_CMD_SET_LAMPS = 0x0121,
    ULVO_CMD_READ_WAVELENGTH = 0x0122,
    ULVO_CMD_SET_WAVELENGTH = 0x0123,
    ULVO_CMD_DATA_BLOCK = 0x0124,
    ULVO_CMD_AUTOZERO = 0x0126,
};

constexpr int ULVO_BOARD_RECORD_SIZE = 60;
// Points of one data block (what the module asks for, and the most it takes).
constexpr int ULVO_DATA_POINTS = 200;
// Values that stand for an overflow of the absorbance (mAU).
constexpr double ULVO_OVERFLOW_VALUE = 6000.0;

// The data status the subdevice shows for its last block.
enum : int { ULVO_DATA_OK = 0, ULVO_DATA_NAN = 1, ULVO_DATA_NEG_OVERFLOW = 2, ULVO_DATA_POS_OVERFLOW = 3 };

// A lost stretch of points, as the station learns of it (a warning).
constexpr long ULVO_SEVERITY_WARNING = 5;
// Points dropped for coming faster than the time holds at the method's rate
// have a code of their own: they are in no file, the warning alone tells them.
enum : long { ULVO_LOSS_SEQUENCE_GAP = 3961, ULVO_LOSS_SEQUENCE_RESTART = 3962, ULVO_LOSS_BEYOND_TIME = 3966 };

// A data block as the instrument sends it, decoded apart from the link.
struct ULVO_DATA_BLOCK {
    WORD Sequence = 0;  // the first point's number
    WORD Divisor = 1;
    int Count = 0;      // points, at most ULVO_DATA_POINTS
    float Raw[ULVO_DATA_POINTS] = {};
};

class CUlvo_DetectorProtocol : public CDetectorProtocol {
public:
    // The method items: read code, payload length.
    static constexpr int kItemCount = 6;
    // WaitForLampsOff: at most this long, one lamp read per round.
    static constexpr DWORD kLampsOffWaitMs = 5000;
    static constexpr DWORD kLampsOffRoundMs = 250;
    // The first firmware that knows the autozero option of item 0x0100.
    static constexpr LONG kWlChgAutozeroFirmware = 110;

    explicit CUlvo_DetectorProtocol(CSubDevice* subDevice);
    ~CUlvo_DetectorProtocol() override;

    // ---- operations the runtime calls ----------------------------------------------------
    // IdentifyInstrument: identity texts and hardware record into the RO
    // configuration, the critical error level into the state.
    bool RefreshIdentification(bool master) override;
    // The method-start operation: notes the autozero the method asks for at
    // the start; the next poll sends it.
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool master) override;
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
    long PollStatus(bool master, int reserved = 0) override;
    // The instrument has no detector value to take: its data come with the
    // poll (ReadData), never from a state refresh on another thread.
    bool ApplyDetectorValue(bool, long) override { return true; }
    bool TestFormat(int) override { return true; }

    // One data block into the subdevice and the station: gaps in the
    // sequence numbers become NaN points at their true place, with a warning.
    bool ReadData();
    // At the end of a run: back to the method's base wavelength when a
    // wavelength program moved it.
    bool ApplyMethodWavelength(bool master);
    // The points dropped for coming faster than the time holds, counted
    // from the run's start (those before it are no run's) and told at its
    // end: the stretch's own end, when the points keep the rate again, may
    // never come. Telling reads the polling thread's stretch: the run's end
    // calls it with the protocol in use.
    void CountPointsDroppedFromRunStart();
    void TellPointsDroppedInRun();
    // Lamp reads until both are off (WaitForLampsOff); false after the limit.
    bool WaitForLampsOff();

    // ---- command wrappers -------------------------------------------------------------------
    // Valid when both bytes are 0 or 1; a lamp counts as on for 1, 2 or 4.
    bool ReadLampStates(bool* valid, bool* d2On, bool* wOn);
    // Switches the lamps as this station asks them, noted on the detector
    // for a restore; SwitchLampsOff is a step of a method write and notes
    // nothing.
    bool SetLamps(bool d2On, bool wOn);
    bool SwitchLampsOff();
    bool ReadWavelength(CUlvo_DetectorSpecificMethod* specific);
    bool SetWavelength(double nm);
    bool Autozero();
    bool AcknowledgeErrors();
    // Exactly ULVO_BOARD_RECORD_SIZE bytes into `record`.
    bool ReadBoardRecord(BYTE board, BYTE* record);
    // A block refused for its format bytes, cut short or not answered fails.
    bool ReadDataBlock(ULVO_DATA_BLOCK& block);
    bool ReadStatus(BYTE* record, int* length);
    // The status record, decoded; its operating seconds noted on the
    // detector with the time of the read.
    bool ReadDecodedStatus(CUlvoStatus& status);
    // The method items: into / from the common part. `firmware` decides the
    // autozero option of the first item.
    bool ReadItem(WORD readCode, CUlvoCommonDetectorMethod& common, LONG firmware);
    bool WriteItem(WORD readCode, const CUlvoCommonDetectorMethod& common, LONG firmware, bool leakSensor);

    // ---- decoding, apart from the link --------------------------------------------------
    // The data reply's `length` bytes; false for the wrong format bytes or
    // fewer bytes than its count announces.
    static bool DecodeDataBlock(const BYTE* reply, int length, ULVO_DATA_BLOCK& block);
    // The raw points as the station gets them (NaN: a gap, NaN; infinities:
    // +-ULVO_OVERFLOW_VALUE), answering the data status of the last raw point.
    static int ConvertPoints(const ULVO_DATA_BLOCK& block, double* values);
    // The payload of a method item, and the item from one.
    static void EncodeItem(WORD readCode, const CUlvoCommonDetectorMethod& common, LONG firmware, bool leakSensor,
                           BYTE* payload);
    static void DecodeItem(WORD readCode, const BYTE* payload, LONG firmware, CUlvoCommonDetectorMethod& common);
    static int ItemLength(WORD readCode);

    CUlvo_Detector* GetDetector() const;
    CUlvo_DetectorState* GetUlvoState() const;
    CUlvoROConfig* GetROConfig() const;

private:
    bool Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen);
    // The device the exchanges run over; null without a subdevice or device.
    CDevice* WireDevice() const;
    bool IsSkipped(bool master) const;
    bool IsActive() const;
    bool SendLamps(bool d2On, bool wOn);
    // The identified firmware as a number and whether the instrument has a
    // leak sensor, read under the device's lock (a reconnection rewrites them
    // on the polling thread while a station thread sends or reads a method).
    LONG IdentifiedFirmware(bool* leakSensor = nullptr) const;
    long PollDemo(CUlvo_Detector* detector);
    bool SendMethodDemo(const CUlvoCommonDetectorMethod& common, const CUlvo_DetectorSpecificMethod& specific);
    void ReportInputs(BYTE previous, BYTE current);
    void RunWavelengthProgram(double currentWavelength);
    // The block's points (converted into the subdevice's value array) to the
    // station at their places, with the gaps its numbers or a restart's
    // outage left before them; `nowMs` is when it came (the module's clock).
    void PlaceBlock(CUlvo_Detector* detector, const ULVO_DATA_BLOCK& block, double nowMs);
    // `points` gap places counted as lost and told as `text`.
    void ReportGapPoints(CUlvo_Detector* detector, unsigned points, const CString& text);
};

// Whether a lamp code counts as lit (on, initialising, unstable).
bool IsUlvoLampLit(int code);
// What PriLamp / SecLamp (keep, on, off) make of a lamp that is `current`.
bool WantedUlvoLamp(long mode, bool current);
