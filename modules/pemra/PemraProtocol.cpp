/*
 * Drives the collector by request and reply: a wrapper packs its arguments into bytes, Exchange or
 * ExchangeAll sends them and checks the answer, and reply bytes become host values only after the
 * exchange succeeded. Commands that act on the mechanics pass through BusyCommand, which polls the
 * status first. Connect, EnterRemoteMode and LeaveRemoteMode chain the wrappers in a fixed order:
 * identity before racks, the found mode remembered before it is changed, the run stopped before
 * the mode is given back. What must outlast a call goes to the device or its configuration, except
 * the flag that tells an unanswered command from a refused one.
 */
#include "PemraProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "PemraDevice.h"
#include "PemraFormat.h"
#include "PemraROConfig.h"
#include "SyncFrameIdentity.h"
#include "kvobase.h"
#include "pemra_protocol.h"

namespace {

constexpr LPCTSTR kSource = L"CPemraProtocol";
constexpr char kNamePrefix[] = "Pemr";
// Connect wants at least this many standard rack types.
constexpr int kMinRackTypes = 3;

// Status record offsets.
constexpr int kStPrevState = 1, kStTube = 2, kStRack = 4, kStPosition = 5, kStUnused6 = 6, kStX = 8, kStY = 12;
constexpr int kStValve = 16, kStValveFlags = 17, kStAnalogIn = 18, kStDigIn = 20, kStDigOut = 21;
constexpr int kStXAxis = 22, kStYAxis = 23, kStErrors = 24, kStWarnings = 32, kStTime = 40, kStPlotter = 44;
constexpr int kStReserved45 = 45, kStReserved46 = 46;

// Rack definition offsets.
constexpr int kRkKind = 2, kRkDefined = 3, kRkName = 28, kRkNameWidth = 12;
// These lie past the 40-byte header, where a list keeps its second position, so they mean
// something only when the kind byte is not kRackKindList.
constexpr int kRkColumns = 48, kRkRows = 49, kRkVolume = 50, kRkHeight = 52;
constexpr BYTE kRackKindList = 1;
constexpr BYTE kWireNoRack = 0xFF;

// The high half comes first: halves reading 1 and 2 give 0x0000000100000002. The cast must precede
// the shift, since shifting a 32-bit value by 32 bits is undefined.
ULONGLONG QWordAt(const BYTE* p) { return ULONGLONG(SyncDWordAt(p)) << 32 | SyncDWordAt(p + 4); }

double Elapsed(double startMs) { return GetHiResTimeMs() - startMs; }

void PollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(PEMRA_POLL_PERIOD_MS)); }

}  // namespace

CPemraProtocol::CPemraProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CPemraProtocol::~CPemraProtocol() = default;

// Null both when there is no device and when it is of another class, so each caller tests the
// result before using it.
CPemraDevice* CPemraProtocol::GetPemraDevice() const { return dynamic_cast<CPemraDevice*>(GetDevice()); }

// ---- exchanges ---------------------------------------------------------------------------

int CPemraProtocol::SendFlags(WORD code) {
    // A run start or stop and a move go once: the collector may have acted on
    // one whose reply was lost, and a repeat could move or start it twice.
    // Settings and reads are sent again by the runtime.
    return code == PEMRA_CMD_START_RUN || code == PEMRA_CMD_STOP_RUN || code == PEMRA_CMD_MOVE_TO_TUBE
               ? SAW_SEND_ONCE
               : 0;
}

bool CPemraProtocol::Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen) {
    CPemraFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    // In demo mode the runtime's demo pipe takes the request and nothing
    // answers. A command that asks for nothing back (motion, valve, run,
    // mode) has then done all it can and succeeds, so a demo run drives its
    // collection as a real one; one that reads the collector has nothing to
    // read and fails.
    m_bLastUnanswered = false;
    if (!SendAndWait(0, PEMRA_REPLY_TIMEOUT_MS, SendFlags(code))) {
        // Set only for a real collector. In demo mode silence is the normal case and must not look
        // like a lost link.
        m_bLastUnanswered = !IsDemoMode();
        return replyLen == 0 && IsDemoMode();
    }
    NoteAnswer();
    if (replyLen == 0) return format.ReadReplyHeader();
    return format.ReadReply(code, reply, replyLen);
}

bool CPemraProtocol::ExchangeAll(WORD code, const void* payload, WORD payloadLen, void* reply, WORD capacity,
                                 WORD minLen, WORD* length) {
    CPemraFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    m_bLastUnanswered = false;
    if (!SendAndWait(0, PEMRA_REPLY_TIMEOUT_MS, SendFlags(code))) {
        // Set in demo mode as well, unlike in Exchange: a request sent through here wants data, so
        // silence is a failure in either mode.
        m_bLastUnanswered = true;
        return false;
    }
    NoteAnswer();
    return format.ReadReplyAll(code, reply, capacity, minLen, length);
}

void CPemraProtocol::NoteAnswer() {
    if (CPemraDevice* device = GetPemraDevice()) device->NoteAnswer(GetHiResTimeMs());
}

// The polls of the wait change m_bLastUnanswered too, but Exchange clears it before sending, so
// afterwards it speaks of the command itself. A failed poll ends the wait at once and the command
// still goes out.
bool CPemraProtocol::BusyCommand(DWORD waitMs, WORD code, const void* payload, WORD payloadLen) {
    // A collector still moving would refuse the command; one that stays busy
    // past the wait gets it anyway and answers for itself.
    WaitWhileBusy(waitMs);
    return Exchange(code, payload, payloadLen, nullptr, 0);
}

// An empty result stands for a failed read as well as for a blank text; the caller cannot tell
// them apart except through LastUnanswered.
CString CPemraProtocol::ReadSpecText(WORD code) {
    BYTE field[PEMRA_SPEC_TEXT_SIZE] = {};
    return Exchange(code, nullptr, 0, field, sizeof field) ? SyncTextAt(field, sizeof field) : CString();
}

// ---- coding ------------------------------------------------------------------------------

PEMRA_STATUS CPemraProtocol::DecodeStatus(const BYTE* r) {
    // No length is checked here: the last field starts at offset 46 and takes two bytes, so the
    // caller must supply all 48 bytes of PEMRA_STATUS_SIZE.
    PEMRA_STATUS s;
    s.State = r[0];
    s.PrevState = r[kStPrevState];
    s.Tube = SyncWordAt(r + kStTube);
    s.Rack = r[kStRack];
    s.Position = r[kStPosition];
    s.Unused6 = SyncWordAt(r + kStUnused6);
    // The cast to a signed type keeps positions below zero: 0xFFFFFFFF becomes -1, that is -0.1
    // mm, and not a huge distance.
    s.X = static_cast<LONG>(SyncDWordAt(r + kStX));
    s.Y = static_cast<LONG>(SyncDWordAt(r + kStY));
    s.Valve = r[kStValve];
    s.ValveFlags = r[kStValveFlags];
    s.AnalogIn = SyncWordAt(r + kStAnalogIn);
    s.DigIn = r[kStDigIn];
    s.DigOut = r[kStDigOut];
    s.XAxis = r[kStXAxis];
    s.YAxis = r[kStYAxis];
    s.ErrorMask = QWordAt(r + kStErrors);
    s.WarningMask = QWordAt(r + kStWarnings);
    s.DeviceTime = SyncDWordAt(r + kStTime);
    s.Plotter = r[kStPlotter];
    s.Reserved45 = r[kStReserved45];
    s.Reserved46 = SyncWordAt(r + kStReserved46);
    return s;
}

std::optional<PEMRA_RACK_DEFINITION> CPemraProtocol::DecodeRackDefinition(const BYTE* p, int length) {
    // The kind, the defined flag and the name (offset 28, 12 bytes, ending at 40) all lie in the
    // header, so this test must come before any of them is read.
    if (!p || length < PEMRA_RACK_HEADER_SIZE) return std::nullopt;
    const bool list = p[kRkKind] == kRackKindList;
    // A list needs at least one position, 40 + 8 = 48 bytes; a grid needs its fixed 56, which
    // cover the columns to height fields at offsets 48 to 53.
    if (length < (list ? PEMRA_RACK_LIST_MIN_SIZE : PEMRA_RACK_GRID_SIZE)) return std::nullopt;
    PEMRA_RACK_DEFINITION d;
    d.Defined = p[kRkDefined] != 0;
    RackRecord& r = d.Record;
    r.Name = SyncTextAt(p + kRkName, kRkNameWidth);
    if (!list) {
        r.Columns = p[kRkColumns];
        r.Rows = p[kRkRows];
        // A grid of 12 columns and 8 rows gives 96 tubes. Volume and height travel in tenths, so
        // 150 on the wire is 15.0.
        r.Tubes = static_cast<int>(r.Columns * r.Rows);
        r.Volume = SyncWordAt(p + kRkVolume) * 0.1;
        r.Height = SyncWordAt(p + kRkHeight) * 0.1;
        return d;
    }
    // Positions as far as the reply carries whole ones, never more than the
    // host keeps, up to the first empty one.
    const int whole = (length - PEMRA_RACK_HEADER_SIZE) / PEMRA_RACK_POSITION_SIZE;
    // A reply of 60 bytes carries (60 - 40) / 8 = 2 whole positions and its last 4 bytes are
    // ignored. The bound also keeps the loop from reading past the payload.
    const int carried = std::min(whole, PEMRA_MAX_RACK_POSITIONS);
    WORD maxVolume = 0, maxHeight = 0;
    int taken = 0;
    for (; taken < carried; ++taken) {
        const BYTE* e = p + PEMRA_RACK_HEADER_SIZE + taken * PEMRA_RACK_POSITION_SIZE;
        const WORD x = SyncWordAt(e), y = SyncWordAt(e + 2), volume = SyncWordAt(e + 4), height = SyncWordAt(e + 6);
        // All four fields must be zero to end the list: a position at x = 0, y = 0 that has a
        // volume or a height still counts as a tube.
        if (x == 0 && y == 0 && volume == 0 && height == 0) break;
        maxVolume = std::max(maxVolume, volume);
        maxHeight = std::max(maxHeight, height);
    }
    // A list gives no rack-wide size, so the largest volume and the largest height stand for the
    // rack, possibly from different positions: volumes 100 and 150 give 15.0. When the first
    // position is empty, all three values are 0. Columns and rows keep the record's defaults.
    r.Tubes = taken;
    r.Volume = maxVolume * 0.1;
    r.Height = maxHeight * 0.1;
    return d;
}

// Host numbers are one above the wire's, which leaves 0 free for no rack: 1 becomes 0 and 101
// becomes 100. The usable range ends at 255 (0xFE); 256 would turn into 0xFF, the code for no
// rack.
BYTE CPemraProtocol::RackToWire(int rack) { return rack == 0 ? kWireNoRack : static_cast<BYTE>(rack - 1); }

int CPemraProtocol::RackFromWire(BYTE wire) { return wire == kWireNoRack ? 0 : wire + 1; }

WORD CPemraProtocol::FlowToWire(double mlPerMin) {
    const double tenths = std::trunc(mlPerMin * 10.0 + 0.5);
    // Written as a negated comparison so that a NaN, which compares false with everything, also
    // ends up as 0, together with negative flows and those below 0.05 ml/min.
    if (!(tenths > 0.0)) return 0;
    // The limit is tested while the value is still a double, because converting one that does not
    // fit a WORD is undefined. Flows from 6553.5 ml/min up are sent as 65535.
    return tenths >= 65535.0 ? WORD(0xFFFF) : static_cast<WORD>(tenths);
}

// ---- command wrappers ---------------------------------------------------------------------

bool CPemraProtocol::ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                                        CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE reply[SYNC_IDENT_SIZE] = {};
    const bool answered = Exchange(PEMRA_CMD_IDENTIFICATION, nullptr, 0, reply, sizeof reply);
    if (answered) {
        const std::optional<SYNC_IDENTITY> id = SyncDecodeIdentity(reply, kNamePrefix);
        // Another instrument on the line: its texts mean nothing here.
        if (!id) return false;
        if (devName) *devName = id->DevName;
        if (model) *model = id->Model;
        if (serial) *serial = id->Serial;
        if (firmware) *firmware = id->Firmware;
        if (firmwareDate) *firmwareDate = id->FirmwareDate;
    }
    // Unlike the five texts above, which keep their old contents when the identification fails,
    // these two are assigned in any case, with an empty text on failure. The result tells only of
    // the identification.
    if (aSpec) *aSpec = ReadSpecText(PEMRA_CMD_READ_ASPEC);
    if (uSpec) *uSpec = ReadSpecText(PEMRA_CMD_READ_USPEC);
    return answered;
}

bool CPemraProtocol::SetUserSpecification(LPCTSTR text) {
    BYTE field[PEMRA_SPEC_TEXT_SIZE] = {};
    const CStringA narrow(text ? text : L"");
    // The limit counts converted bytes, not characters. A shorter text is padded by the zeroed
    // field; one of 20 bytes or more fills it and leaves no closing zero.
    std::memcpy(field, narrow.GetString(), static_cast<size_t>(std::min(narrow.GetLength(), PEMRA_SPEC_TEXT_SIZE)));
    return Exchange(PEMRA_CMD_WRITE_USPEC, field, sizeof field, nullptr, 0);
}

bool CPemraProtocol::AcknowledgeErrors() { return Exchange(PEMRA_CMD_ACK_ERRORS, nullptr, 0, nullptr, 0); }

bool CPemraProtocol::ReadStatus(PEMRA_STATUS& status) {
    // A longer record from a later firmware is cut to the fields known here.
    BYTE record[PEMRA_STATUS_SIZE] = {};
    // The minimum equals the whole record because DecodeStatus reads all of it; a shorter reply
    // fails here and leaves the caller's status alone.
    if (!ExchangeAll(PEMRA_CMD_STATUS, nullptr, 0, record, sizeof record, sizeof record)) return false;
    status = DecodeStatus(record);
    return true;
}

bool CPemraProtocol::SetValve(bool collect) {
    const BYTE value = collect ? 1 : 0;
    return BusyCommand(PEMRA_BUSY_WAIT_MS, PEMRA_CMD_SET_VALVE, &value, 1);
}

// A stop is held up for at most about a third of the time the other commands allow a movement, 500
// ms against 1500. It is also sent only once, so a caller that must be sure looks at the state
// afterwards.
bool CPemraProtocol::StopRun() { return BusyCommand(PEMRA_STOP_BUSY_WAIT_MS, PEMRA_CMD_STOP_RUN, nullptr, 0); }

bool CPemraProtocol::StartRun() { return BusyCommand(PEMRA_BUSY_WAIT_MS, PEMRA_CMD_START_RUN, nullptr, 0); }

bool CPemraProtocol::GetMode(int& mode) {
    BYTE value = 0;
    if (!ExchangeAll(PEMRA_CMD_GET_MODE, nullptr, 0, &value, 1, 1)) return false;
    mode = value;
    return true;
}

bool CPemraProtocol::SetMode(int mode) {
    const BYTE value = static_cast<BYTE>(mode);
    return BusyCommand(PEMRA_BUSY_WAIT_MS, PEMRA_CMD_SET_MODE, &value, 1);
}

bool CPemraProtocol::SetDigitalOutput(bool on) {
    if (IsDemoMode()) {
        // The device keeps the value because ReadDigitalInputs and ReadDigitalOutputs both fetch
        // it from there in demo mode. No request is sent.
        if (CPemraDevice* device = GetPemraDevice()) device->SetSimulatedOutput(on ? 1 : 0);
        return true;
    }
    // The second byte carries the output's state; the other three are sent as 0.
    const BYTE payload[4] = {0, static_cast<BYTE>(on ? 1 : 0), 0, 0};
    return Exchange(PEMRA_CMD_DIGITAL_OUTPUT, payload, sizeof payload, nullptr, 0);
}

bool CPemraProtocol::ReadSettings(PemraSettingsRecord& s) {
    // The buffer serves all six replies without being cleared. That works because each request
    // demands at least as many bytes as are decoded after it, so nothing left from an earlier
    // reply is used.
    BYTE b[4] = {};
    if (!ExchangeAll(PEMRA_CMD_READ_FLOW, nullptr, 0, b, 4, 4)) return false;
    // The flow travels as a 32-bit word whose upper half is always 0.
    s.Flow = SyncWordAt(b + 2);
    if (!ExchangeAll(PEMRA_CMD_READ_FIRST_TUBE, nullptr, 0, b, 2, 2)) return false;
    s.FirstTube = SyncWordAt(b);
    if (!ExchangeAll(PEMRA_CMD_READ_BEGIN_DELAY, nullptr, 0, b, 4, 4)) return false;
    s.BeginDelay = SyncDWordAt(b);
    if (!ExchangeAll(PEMRA_CMD_READ_END_DELAY, nullptr, 0, b, 4, 4)) return false;
    s.EndDelay = SyncDWordAt(b);
    if (!ExchangeAll(PEMRA_CMD_READ_TUBE_VOLUME, nullptr, 0, b, 1, 1)) return false;
    s.TubeVolume = b[0];
    if (!ExchangeAll(PEMRA_CMD_READ_DEAD_VOLUME, nullptr, 0, b, 2, 2)) return false;
    s.DeadVolume = SyncWordAt(b);
    return true;
}

// Nothing is taken back after a failure: when the tube volume is refused, the flow, the first tube
// and both delays have already been accepted. After false the collector may hold a mixture of old
// and new settings.
bool CPemraProtocol::WriteSettings(const PemraSettingsRecord& s) {
    BYTE b[4] = {};
    SyncPutDWord(b, s.Flow);
    // For these six settings the write command is the read command plus one: the flow is read with
    // 0x0140 and written with 0x0141. A new setting added here must keep to that pairing or name
    // its own code.
    if (!Exchange(PEMRA_CMD_READ_FLOW + 1, b, 4, nullptr, 0)) return false;
    SyncPutWord(b, s.FirstTube);
    if (!Exchange(PEMRA_CMD_READ_FIRST_TUBE + 1, b, 2, nullptr, 0)) return false;
    SyncPutDWord(b, s.BeginDelay);
    if (!Exchange(PEMRA_CMD_READ_BEGIN_DELAY + 1, b, 4, nullptr, 0)) return false;
    SyncPutDWord(b, s.EndDelay);
    if (!Exchange(PEMRA_CMD_READ_END_DELAY + 1, b, 4, nullptr, 0)) return false;
    b[0] = s.TubeVolume;
    if (!Exchange(PEMRA_CMD_READ_TUBE_VOLUME + 1, b, 1, nullptr, 0)) return false;
    SyncPutWord(b, s.DeadVolume);
    return Exchange(PEMRA_CMD_READ_DEAD_VOLUME + 1, b, 2, nullptr, 0);
}

bool CPemraProtocol::ReadSignalThresholds(PEMRA_THRESHOLDS& t) {
    BYTE b[8] = {};
    if (!ExchangeAll(PEMRA_CMD_THRESHOLDS, nullptr, 0, b, sizeof b, sizeof b)) return false;
    t.StartLevel = SyncWordAt(b);
    t.StopLevel = SyncWordAt(b + 2);
    t.StartSlope = SyncWordAt(b + 4);
    t.StopSlope = SyncWordAt(b + 6);
    return true;
}

bool CPemraProtocol::ReadPanelSettings(PEMRA_PANEL& panel) {
    BYTE b[8] = {};
    if (!ExchangeAll(PEMRA_CMD_READ_PANEL, nullptr, 0, b, sizeof b, sizeof b)) return false;
    // Wire value 3 is index 2. A wire value of 0 would give -1 and is held at index 0, which is
    // written back as 1.
    panel.Brightness = std::max(0, b[0] - 1);
    panel.BeepMask = b[1];
    panel.KeyLock = b[2];
    panel.AutoNext = b[3];
    panel.Leakage = b[4];
    return true;
}

bool CPemraProtocol::WritePanelSettings(const PEMRA_PANEL& panel) {
    // The last three bytes are ignored on reading and sent as 0, so reading the panel and writing
    // it back does not carry over what they held.
    const BYTE b[8] = {static_cast<BYTE>(panel.Brightness + 1), panel.BeepMask, panel.KeyLock, panel.AutoNext,
                       panel.Leakage, 0, 0, 0};
    return Exchange(PEMRA_CMD_WRITE_PANEL, b, sizeof b, nullptr, 0);
}

bool CPemraProtocol::ReadIOConfig(PEMRA_IO& io) {
    BYTE b[4] = {};
    if (!ExchangeAll(PEMRA_CMD_READ_IO, nullptr, 0, b, sizeof b, sizeof b)) return false;
    io.DigIn1Mode = b[0];
    io.DigIn2Mode = b[1];
    io.DigOutMode = b[2];
    io.AnalogInMode = 0;
    return true;
}

bool CPemraProtocol::WriteIOConfig(const PEMRA_IO& io) {
    const BYTE b[4] = {io.DigIn1Mode, io.DigIn2Mode, io.DigOutMode, 0};
    return Exchange(PEMRA_CMD_WRITE_IO, b, sizeof b, nullptr, 0);
}

bool CPemraProtocol::ReadRackCount(int& standard, int& user) {
    BYTE b[2] = {};
    WORD length = 0;
    if (!ExchangeAll(PEMRA_CMD_RACK_COUNT, nullptr, 0, b, sizeof b, 1, &length)) return false;
    standard = b[0];
    // A reply of one byte is accepted and means no user types; the second byte counts only when
    // the announced length covers it.
    user = length >= 2 ? b[1] : 0;
    return true;
}

bool CPemraProtocol::ReadRackType(int index, PEMRA_RACK_DEFINITION& definition) {
    const BYTE request = static_cast<BYTE>(index);
    BYTE buffer[PEMRA_RACK_BUFFER_SIZE] = {};
    WORD length = 0;
    // Only the header is demanded here, since the length a reply must have depends on the kind
    // byte inside it; DecodeRackDefinition makes that second check.
    if (!ExchangeAll(PEMRA_CMD_RACK_TYPE, &request, 1, buffer, sizeof buffer, PEMRA_RACK_HEADER_SIZE, &length))
        return false;
    // What lies past the buffer was not copied; positions beyond the
    // hundredth are not taken anyway.
    const std::optional<PEMRA_RACK_DEFINITION> decoded =
        DecodeRackDefinition(buffer, std::min<int>(length, PEMRA_RACK_BUFFER_SIZE));
    if (!decoded) return false;
    definition = *decoded;
    return true;
}

bool CPemraProtocol::GetRacks(int& rackA, int& rackB) {
    BYTE b[3] = {};
    // The third byte must arrive but is not used; SetRacks sends 0 in its place.
    if (!ExchangeAll(PEMRA_CMD_GET_RACKS, nullptr, 0, b, sizeof b, sizeof b)) return false;
    rackA = RackFromWire(b[0]);
    rackB = RackFromWire(b[1]);
    return true;
}

bool CPemraProtocol::SetRacks(int rackA, int rackB) {
    const BYTE b[3] = {RackToWire(rackA), RackToWire(rackB), 0};
    return BusyCommand(PEMRA_BUSY_WAIT_MS, PEMRA_CMD_SET_RACKS, b, sizeof b);
}

// The wait comes before the move, not after it. A caller that needs the movement finished calls
// WaitWhileBusy itself.
bool CPemraProtocol::MoveToTube(WORD tube) {
    BYTE b[2];
    SyncPutWord(b, tube);
    return BusyCommand(PEMRA_BUSY_WAIT_MS, PEMRA_CMD_MOVE_TO_TUBE, b, sizeof b);
}

// Any state but busy ends the wait with true, an error or service state included, so a caller that
// needs a particular one looks at the state or uses WaitForState. A single failed poll ends it
// with false, and then the state output is untouched.
bool CPemraProtocol::WaitWhileBusy(DWORD timeoutMs, BYTE* state) {
    const double start = GetHiResTimeMs();
    for (;;) {
        PEMRA_STATUS status;
        if (!ReadStatus(status)) return false;
        if (status.State != PEMRA_STATE_BUSY) {
            if (state) *state = status.State;
            return true;
        }
        PollPause();
        // Tested only after a poll and a pause: a time-out of 0 still asks once, and the wait can
        // overrun its limit by about one exchange and one pause.
        if (Elapsed(start) >= timeoutMs) return false;
    }
}

// Only the states seen at the polls count, so one that lasts less than a polling period can be
// missed. A collector that settles in another state costs the whole time-out.
bool CPemraProtocol::WaitForState(BYTE wanted, DWORD timeoutMs) {
    const double start = GetHiResTimeMs();
    for (;;) {
        PEMRA_STATUS status;
        if (!ReadStatus(status)) return false;
        if (status.State == wanted) return true;
        PollPause();
        if (Elapsed(start) >= timeoutMs) return false;
    }
}

int CPemraProtocol::LoadRackTypes(bool user, std::vector<RackRecord>& racks) {
    racks.clear();
    int standard = 0, userCount = 0;
    // The count is the first thing asked after a connection; one lost reply
    // is worth a second try.
    if (!ReadRackCount(standard, userCount) && !ReadRackCount(standard, userCount)) return 0;
    const int count = user ? userCount : standard;
    const int first = user ? PEMRA_USER_RACK_BASE : 0;
    for (int i = 0; i < count; ++i) {
        PEMRA_RACK_DEFINITION definition;
        // Stopping at the first gap keeps the list unbroken, so entry i always has the number
        // first + i: the third user type is 102. A shorter list than announced can thus mean a
        // failed read as well as an undefined type.
        if (!ReadRackType(first + i, definition) || !definition.Defined) break;
        definition.Record.Id = first + i;
        racks.push_back(definition.Record);
    }
    return static_cast<int>(racks.size());
}

// ---- operations the runtime calls ---------------------------------------------------------------

bool CPemraProtocol::Connect(CROConfig* given) {
    // A configuration of the wrong class fails the call; the device's own is used only when none
    // was given.
    CPemraROConfig* config = given ? dynamic_cast<CPemraROConfig*>(given) : nullptr;
    if (!given && GetDevice()) config = dynamic_cast<CPemraROConfig*>(GetDevice()->GetROConfig());
    if (!config) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    if (IsDemoMode()) {
        CString serial;
        serial.LoadString(IDS_PEMRA_DEMO_SERIAL);
        // The station's method check reads the firmware under the device's
        // lock while this runs on the polling thread.
        std::optional<CSingleLock> lock;
        if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
        config->SetDefault();
        config->SetSerialNumber(serial);
        return true;
    }
    if (!config->TakeIdentity([this](auto... texts) { return ReadIdentification(texts...); },
                              GetDevice() ? GetDevice()->GetLock() : nullptr))
        return false;
    std::vector<RackRecord> rackTypes;
    // Too few types means the enumeration broke off or the collector defines too little to work
    // with. Types and racks are read into locals first, so a failure here stores neither and the
    // device's lock is not held during these exchanges.
    if (LoadRackTypes(false, rackTypes) < kMinRackTypes) return false;
    int rackA = 0, rackB = 0;
    if (!GetRacks(rackA, rackB)) return false;
    // The monitor and the vial check read the racks on other threads.
    std::optional<CSingleLock> lock;
    if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
    // All three are stored under one hold of the lock, so a reader that takes it does not find new
    // rack types beside old installed racks.
    config->m_RackTypes = std::move(rackTypes);
    config->SetRack(0, rackA);
    config->SetRack(1, rackB);
    return true;
}

bool CPemraProtocol::ReadUserConfig(CRWConfig*) {
    // The collector has no command for it; outside demo mode a caller must
    // not take it for read.
    return IsDemoMode();
}

bool CPemraProtocol::ReadDigitalInputs(BYTE* inputs) {
    // Demo mode answers with the simulated output, as the instrument's own
    // software does; a real collector reports its inputs only in the status.
    if (!IsDemoMode()) return false;
    CPemraDevice* device = GetPemraDevice();
    if (inputs && device) *inputs = device->GetSimulatedOutput();
    return true;
}

bool CPemraProtocol::UnsupportedOperation(int) { return IsDemoMode(); }

bool CPemraProtocol::ReadDigitalOutputs(BYTE* outputs) {
    CPemraDevice* device = GetPemraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pall");
        return false;
    }
    // The mask applies to the status branch only, since & binds tighter than the conditional. On a
    // real collector the value is as old as the last status poll; no request is made here.
    const BYTE value = IsDemoMode() ? device->GetSimulatedOutput() : device->GetStatusBlock().Status.DigOut & 1;
    if (outputs) *outputs = value;
    return true;
}

bool CPemraProtocol::EnterRemoteMode(int) {
    if (IsDemoMode()) return true;
    CPemraDevice* device = GetPemraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pall");
        return false;
    }
    device->SetFirstPoll(true);
    int mode = 0;
    // Cleared before asking, so that a failed GetMode leaves 0 and not the mode of an earlier
    // connection. The local mode then stays 0 too, and the switch to remote is still tried.
    device->SetRememberedMode(0);
    if (GetMode(mode)) device->SetRememberedMode(mode);
    if (mode == PEMRA_MODE_REMOTE) {
        // Already ours: nothing to give back on leaving.
        device->SetRememberedMode(0);
        return true;
    }
    if (SetMode(PEMRA_MODE_REMOTE)) return true;
    // A collector in a run refuses a mode change: stop it first.
    StopRun();
    // The results of the stop and of this wait are not looked at; the second SetMode decides, and
    // its answer is the caller's.
    WaitForState(PEMRA_STATE_IDLE, PEMRA_STATE_WAIT_MS);
    return SetMode(PEMRA_MODE_REMOTE);
}

bool CPemraProtocol::LeaveRemoteMode(int) {
    if (IsDemoMode()) return true;
    CPemraDevice* device = GetPemraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pall");
        return false;
    }
    if (device->IsRunInProgress()) return true;
    // The order matters: a collector still in a run refuses the mode change. As on entering, a
    // failed stop or wait does not end the sequence, and only the final SetMode gives the result.
    StopRun();
    WaitForState(PEMRA_STATE_IDLE, PEMRA_STATE_WAIT_MS);
    return SetMode(device->GetStatusBlock().RememberedMode);
}
