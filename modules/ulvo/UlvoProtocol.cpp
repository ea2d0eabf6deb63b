/*
 * Exchanges commands with the instrument and turns its reply records into identity texts, a
 * hardware record and lamp times. The command wrappers share Exchange for the link, while the
 * static decoders work on reply bytes alone. Connect runs the reads in order: identity, hardware,
 * lamp times. It does the last two without holding the device's lock and takes the lock to copy
 * results into the configuration, which other threads read. In demo mode the digital output lives
 * in the device's CUlvoOutputState instead.
 */
#include "UlvoProtocol.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "CtrlApp.h"
#include "Device.h"
#include "UlvoHWConfig.h"
#include "UlvoOutputState.h"
#include "UlvoPipeProtocol.h"
#include "UlvoROConfig.h"
#include "kvobase.h"
#include "ulvo_protocol.h"

namespace {

constexpr LPCTSTR kSource = L"CUlvoProtocol";

// The OEM edition's partner: its vendor name as the station reports it, the
// two letters its instruments' model codes begin with, and the name its
// models go by.
constexpr SYNC_OEM_PARTNER kOemPartner = {L"Lumetrix", L"LX", L"Lumetrix UV-1"};

constexpr char kNamePrefix[] = "Ulvo";

// Hardware reply offsets.
constexpr int kMinWLAt = 0, kMaxWLAt = 2;
// Each of these is one byte, and DecodeHardware takes any nonzero value as fitted.
constexpr int kFilterGrayAt = 28, kFilterWhiteAt = 29, kFilterYellowAt = 30, kWLampAt = 31;
constexpr int kLeakSensorAt = 32, kCellTempRegAt = 33, kXPortAt = 34;
constexpr int kDisplayAt = 35, kMotorFAt = 36, kMotorWAt = 37, kGratingAt = 38, kSigProcessAt = 39;
// The highest offset read is 41, inside the 48 bytes of ULVO_HARDWARE_SIZE; a new offset must stay
// below that size.
constexpr int kTimeConstRangeAt = 40, kSampleRateRangeAt = 41;

// Lamp times in the status record.
constexpr int kD2TimeAt = 4, kWTimeAt = 8;

}  // namespace

CUlvoProtocol::CUlvoProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CUlvoProtocol::~CUlvoProtocol() = default;

CUlvoROConfig* CUlvoProtocol::GetROConfig() const {
    CDevice* device = GetDevice();
    return device ? dynamic_cast<CUlvoROConfig*>(device->GetROConfig()) : nullptr;
}

// This casts sideways from CDevice to another base of the same object, which needs the run-time
// type; a null device or one without that base gives null, so callers test the result.
CUlvoOutputState* CUlvoProtocol::GetOutputState() const { return dynamic_cast<CUlvoOutputState*>(GetDevice()); }

// ---- exchanges ---------------------------------------------------------------------------

bool CUlvoProtocol::Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen) {
    CUlvoFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    if (!SendAndWait(0, ULVO_REPLY_TIMEOUT_MS, 0)) return false;
    // Without a reply record the header alone decides success, which is how SetUserSpecification
    // and SetDigitalOutput get their answer.
    if (replyLen == 0) return format.ReadReplyHeader();
    return format.ReadReply(code, reply, replyLen);
}

CString CUlvoProtocol::ReadSpecText(WORD code) {
    BYTE field[ULVO_SPEC_TEXT_SIZE] = {};
    return Exchange(code, nullptr, 0, field, sizeof field) ? SyncTextAt(field, sizeof field) : CString();
}

// ---- decoding ------------------------------------------------------------------------------

std::optional<ULVO_IDENTITY> CUlvoProtocol::DecodeIdentification(const BYTE* reply) {
    return SyncDecodeIdentity(reply, kNamePrefix);
}

void CUlvoProtocol::DecodeHardware(const BYTE* reply, CUlvoHWConfig& record) {
    // The two wavelengths are 16-bit words, at bytes 0 and 2, widened to double.
    record.MinWL = SyncWordAt(reply + kMinWLAt);
    record.MaxWL = SyncWordAt(reply + kMaxWLAt);
    record.IsOptFilterGray = reply[kFilterGrayAt] != 0;
    record.IsOptFilterWhite = reply[kFilterWhiteAt] != 0;
    record.IsOptFilterYellow = reply[kFilterYellowAt] != 0;
    record.IsWLamp = reply[kWLampAt] != 0;
    record.IsLeakSensor = reply[kLeakSensorAt] != 0;
    record.IsCellTempReg = reply[kCellTempRegAt] != 0;
    record.IsXPORT = reply[kXPortAt] != 0;
    record.Display = reply[kDisplayAt];
    record.MotorF = reply[kMotorFAt];
    record.MotorW = reply[kMotorWAt];
    record.Grating = reply[kGratingAt];
    record.SigProcess = reply[kSigProcessAt];
    record.TimeConstRange = reply[kTimeConstRangeAt];
    record.SampleRateRange = reply[kSampleRateRangeAt];
    // Every instrument carries a deuterium lamp, and the critical level of
    // its errors is fixed, whatever the record says.
    record.IsD2Lamp = true;
    record.CritErrorLevel = CUlvoHWConfig::kReadCritErrorLevel;
}

// This and the two functions below pass the same kOemPartner, so the partner's names and prefix
// are kept in one place.
bool CUlvoProtocol::IsOemVendor(const CString& vendor) { return SyncIsOemVendor(kOemPartner, vendor); }

CString CUlvoProtocol::OemSearchName(const CString& name, const CString& vendor) {
    return SyncOemSearchName(kOemPartner, name, vendor);
}

bool CUlvoProtocol::ApplyOemModelRule(const CString& vendor, const CString& model, CString& devName) {
    return SyncApplyOemModelRule(kOemPartner, vendor, model, devName);
}

// ---- command wrappers ---------------------------------------------------------------------

bool CUlvoProtocol::ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                                       CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE reply[ULVO_IDENT_SIZE] = {};
    if (!Exchange(ULVO_CMD_IDENTIFICATION, nullptr, 0, reply, sizeof reply)) return false;
    std::optional<ULVO_IDENTITY> id = DecodeIdentification(reply);
    if (!id) return false;
    if (devName && model) {
        CDevice* device = GetDevice();
        // The rule rewrites the name inside id, so it has to run before the texts are copied out
        // below.
        if (device) ApplyOemModelRule(device->GetTitle(ULVO_OEM_VENDOR_TEXT), id->Model, id->DevName);
    }
    if (devName) *devName = id->DevName;
    if (model) *model = id->Model;
    if (serial) *serial = id->Serial;
    if (firmware) *firmware = id->Firmware;
    if (firmwareDate) *firmwareDate = id->FirmwareDate;
    // Each specification text costs an exchange of its own, with its own wait of up to
    // ULVO_REPLY_TIMEOUT_MS, and is requested only when the caller wants it.
    if (aSpec) *aSpec = ReadSpecText(ULVO_CMD_READ_ASPEC);
    if (uSpec) *uSpec = ReadSpecText(ULVO_CMD_READ_USPEC);
    return true;
}

bool CUlvoProtocol::ReadCapabilities(CUlvoHWConfig* record) {
    BYTE reply[ULVO_HARDWARE_SIZE] = {};
    if (!Exchange(ULVO_CMD_HARDWARE, nullptr, 0, reply, sizeof reply)) return false;
    // Decoding starts only after the complete reply has arrived, so a failed exchange cannot leave
    // the record half filled.
    if (record) DecodeHardware(reply, *record);
    return true;
}

bool CUlvoProtocol::ReadLampTimes(DWORD* first, DWORD* second) {
    BYTE reply[ULVO_STATUS_SIZE] = {};
    if (!Exchange(ULVO_CMD_STATUS, nullptr, 0, reply, sizeof reply)) return false;
    if (first) *first = SyncDWordAt(reply + kD2TimeAt);
    if (second) *second = SyncDWordAt(reply + kWTimeAt);
    return true;
}

bool CUlvoProtocol::SetUserSpecification(LPCTSTR text) {
    BYTE field[ULVO_SPEC_TEXT_SIZE] = {};
    // The conversion to bytes comes before the length is taken, because the limit counts bytes,
    // not characters. A text of 25 bytes is cut to 20 and then has no terminating zero; one of 5
    // bytes is followed by 15 zeros.
    const CStringA narrow(text ? text : L"");
    std::memcpy(field, narrow.GetString(), static_cast<size_t>(std::min(narrow.GetLength(), ULVO_SPEC_TEXT_SIZE)));
    return Exchange(ULVO_CMD_WRITE_USPEC, field, sizeof field, nullptr, 0);
}

bool CUlvoProtocol::SetDigitalOutput(BYTE value) {
    if (IsDemoMode()) {
        CUlvoOutputState* state = GetOutputState();
        if (!state) return false;
        state->SetDigitalOutputState(value);
        return true;
    }
    // The instrument is sent bit 0 alone: a value of 3 goes out as 1, and 2 as 0.
    const BYTE bit = value & 1;
    return Exchange(ULVO_CMD_DIGITAL_OUTPUT, &bit, 1, nullptr, 0);
}

// ---- operations the runtime calls ---------------------------------------------------------------

bool CUlvoProtocol::Connect(CROConfig* given) {
    // A given configuration of another class casts to null and fails below; the device's own is
    // used only when none is given.
    CUlvoROConfig* config = given ? dynamic_cast<CUlvoROConfig*>(given) : GetROConfig();
    if (!config) {
        KvoAssertFailed(kSource, __LINE__, L"pConfig");
        return false;
    }
    if (IsDemoMode()) {
        CString serial;
        serial.LoadString(IDS_ULVO_DEMO_SERIAL);
        // The method check reads this record under the device's lock.
        std::optional<CSingleLock> lock;
        if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
        // The defaults are set before the serial number, so the demo serial is what remains in the
        // record.
        config->SetDefault();
        config->SetSerialNumber(serial);
        return true;
    }
    if (!config->TakeIdentity([this](auto... texts) { return ReadIdentification(texts...); },
                              GetDevice() ? GetDevice()->GetLock() : nullptr))
        return false;
    CUlvoHWConfig hardware;
    {
        // The lock covers just this copy and is released at the closing brace. The hardware and
        // lamp reads that follow can each wait for the instrument, and holding the lock through
        // them would block the threads that need it.
        std::optional<CSingleLock> lock;
        if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
        hardware = config->m_HWConfig;
    }
    // The reply is decoded into the local copy, so a failure here leaves the configuration's
    // hardware record as it was.
    if (!ReadCapabilities(&hardware)) return false;
    // The times are a courtesy of the status record; a connection does not
    // fail for want of them.
    DWORD d2 = 0, w = 0;
    const bool times = ReadLampTimes(&d2, &w);
    // Hardware record and lamp times are written under one lock, so a reader that holds it sees
    // both from the same connection. The lock is optional because there may be no device to supply
    // one.
    std::optional<CSingleLock> lock;
    if (GetDevice()) lock.emplace(GetDevice()->GetLock(), TRUE);
    config->m_HWConfig = hardware;
    // When the status read failed, the earlier times stay instead of being replaced by the zeros
    // in d2 and w.
    if (times) {
        config->SetTime(0, d2);
        config->SetTime(1, w);
    }
    return true;
}

// In demo mode the inputs read back whatever was last stored as the simulated output.
bool CUlvoProtocol::ReadDigitalInputs(BYTE* inputs) { return ReadDigitalOutputs(inputs); }

bool CUlvoProtocol::ReadDigitalOutputs(BYTE* outputs) {
    if (!IsDemoMode()) return false;
    CUlvoOutputState* state = GetOutputState();
    if (!state || !outputs) return false;
    *outputs = state->GetDigitalOutputState();
    return true;
}

// Nothing is sent: the answer is true in demo mode and false otherwise, whatever the argument.
bool CUlvoProtocol::UnsupportedOperation(int) { return IsDemoMode(); }

bool CUlvoProtocol::OpenStream(int) {
    if (IsDemoMode()) return true;
    const bool written = WriteUserConfig(nullptr);
    // The request is made even when the configuration write failed. It stays pending in the device
    // until TakeOutputRefresh clears it.
    if (CUlvoOutputState* state = GetOutputState()) state->RequestOutputRefresh();
    return written;
}

bool CUlvoProtocol::CloseStream(int) { return IsDemoMode(); }
