/*
 * Runs the device-level exchanges with the pump (identification, counters, state, CS and MS
 * values) and builds the opening and closing of a connection from them. Connect fills the
 * read-only configuration and keeps the operating seconds together with the clock time of their
 * reading. On a later opening, OpenStream has the pump subdevice judge that pair to decide whether
 * the pump must be stopped and set again, so it relies on the Connect that came before. Demo mode
 * takes its own branch in these steps and sends nothing.
 */
#include "UbraProtocol.h"

#include "CtrlApp.h"
#include "Device.h"
#include "UbraPipeProtocol.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "Ubra_LC.h"
#include "afxmt.h"
#include "ubra_texts.h"

CUbraProtocol::CUbraProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CUbraProtocol::~CUbraProtocol() = default;

bool CUbraProtocol::ReadIdentification(CString* model, CString* firmware, CString* serial) {
    std::string reply;
    if (!UbraTransact(*this, UbraReadRequest("ID"), UBRA_TIMEOUT_IDENT, &reply)) return false;
    UbraIdentity identity;
    if (!UbraParseIdentification(reply.data(), static_cast<int>(reply.size()), &identity)) return false;
    // The outputs are written only once the whole reply has parsed, so a failure leaves the
    // caller's strings untouched.
    if (model) *model = identity.model;
    if (firmware) *firmware = identity.firmware;
    if (serial) *serial = identity.serial;
    return true;
}

// A null hours pointer skips that group's exchanges, and revolutions are read only along with the
// motor hours. The operating seconds are stored before HM and HN are asked, so they stay usable
// for judging a restart even when one of those fails and the result is false.
bool CUbraProtocol::ReadCounters(double* totalHours, double* motorHours, DWORD* revolutions) {
    if (totalHours) {
        long seconds = 0;
        if (!UbraReadCommand(*this, "HD", UBRA_TIMEOUT_DEVICE, &seconds)) return false;
        m_nTotalSeconds = seconds;
        // Taken right after the reply, so that the clock time belongs to the seconds just read.
        m_dTotalSecondsMs = CUbra_LC::OperatingSecondsClockMs();
        *totalHours = UbraHoursFromSeconds(seconds);
    }
    if (motorHours) {
        long seconds = 0, turns = 0;
        if (!UbraReadCommand(*this, "HM", UBRA_TIMEOUT_DEVICE, &seconds)) return false;
        if (!UbraReadCommand(*this, "HN", UBRA_TIMEOUT_DEVICE, &turns)) return false;
        *motorHours = UbraHoursFromSeconds(seconds);
        if (revolutions) *revolutions = static_cast<DWORD>(turns);
    }
    return true;
}

// With a null flow this is a plain probe: true means the pump answered FF with its echo and a
// whole number.
bool CUbraProtocol::ReadFineFlowSupport(double* flow) {
    long counts = 0;
    if (!UbraReadCommand(*this, "FF", UBRA_TIMEOUT_DEVICE, &counts)) return false;
    if (flow) {
        long model = 0;
        bool fine = false;
        CUbraROConfig::ReadModelOf(GetDevice(), &model, &fine);
        *flow = UbraFlowFromCounts(model, true, counts);
    }
    return true;
}

bool CUbraProtocol::ReadStateCode(long* code) { return UbraReadCommand(*this, "ST", UBRA_TIMEOUT_DEVICE, code); }

bool CUbraProtocol::WriteStateCode(long code) {
    return UbraWriteCommand(*this, UbraStateRequest(code), UBRA_TIMEOUT_DEVICE);
}

bool CUbraProtocol::StopIfRunning() {
    long state = 0;
    if (!ReadStateCode(&state)) return false;
    // A pump already idle is sent nothing; otherwise the result is whether it accepted the idle
    // state.
    return state == UBRA_STATE_IDLE || WriteStateCode(UBRA_STATE_IDLE);
}

bool CUbraProtocol::WriteCSValue(double value) {
    return UbraWriteCommand(*this, UbraCSRequest(value), UBRA_TIMEOUT_DEVICE);
}

bool CUbraProtocol::WriteMSValue(long value) {
    return UbraWriteCommand(*this, UbraMSRequest(value), UBRA_TIMEOUT_DEVICE);
}

bool CUbraProtocol::FillDemo(CUbraROConfig& config) {
    CString serial;
    serial.LoadString(IDS_UBRA_DEMO_SERIAL);
    CSingleLock lock(GetDevice()->GetLock(), TRUE);
    config.SetDefault();
    // Set after the defaults, so that they cannot replace it.
    config.SetSerialNumber(serial);
    return true;
}

bool CUbraProtocol::Connect(CROConfig* config) {
    CDevice* device = GetDevice();
    if (!device) return false;
    // A null config means the device's own one, which is how OpenStream calls this in demo mode.
    auto* ro = dynamic_cast<CUbraROConfig*>(config ? config : device->GetROConfig());
    if (!ro) return false;
    if (IsDemoMode()) return FillDemo(*ro);
    // A read of this connection or none: not the one before.
    m_nTotalSeconds = -1;
    // The exchanges run without the device lock, which windows take to read
    // the configuration; the results go in under it.
    CString model, firmware, serial;
    if (!ReadIdentification(&model, &firmware, &serial)) return false;
    double total = 0.0, motor = 0.0;
    DWORD revolutions = 0;
    // Counters are optional: when a read fails, the configuration keeps its earlier hours and
    // revolutions and the connection goes on. Only a failed identification ends it.
    const bool counted = ReadCounters(&total, &motor, &revolutions);
    {
        // The inner block releases the lock before the FF exchange below.
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetModelText(model);
        ro->SetFW(firmware);
        ro->SetSerialNumber(serial);
        if (counted) {
            ro->m_dTotalHours = total;
            ro->m_dMotorHours = motor;
            ro->m_nTotalRevolutions = revolutions;
        }
    }
    // The probe scales by the device's model, not the one being filled:
    // only its answer counts here.
    const bool fine = ReadFineFlowSupport(nullptr);
    CSingleLock lock(device->GetLock(), TRUE);
    // Any failure of the probe, a time-out included, counts as no fine flow and does not fail the
    // connection.
    ro->m_nFineFlow = fine ? 1 : 0;
    return true;
}

bool CUbraProtocol::ReadUserConfig(CRWConfig*) {
    if (IsDemoMode()) return true;
    UbraTransact(*this, std::string(), UBRA_TIMEOUT_EMPTY);
    return false;
}

bool CUbraProtocol::WriteUserConfig(CRWConfig*) { return IsDemoMode(); }

// The first pump subdevice found gives the verdict. The seconds are -1 when this connection could
// not read them, and the result is unknown when there is no device or no pump.
long CUbraProtocol::ReconnectedPump() {
    CDevice* device = GetDevice();
    if (!device) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    for (int i = 0; i < device->GetSubDeviceCount(); ++i)
        if (auto* pump = dynamic_cast<CUbra_LC*>(device->GetSubDeviceAt(i)))
            return pump->JudgeOperatingSeconds(m_nTotalSeconds, m_dTotalSecondsMs);
    return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
}

// The exchange sets the opened flag and returns its old value: false the first time, which counts
// as restarted, and true afterwards, when the pump is judged.
bool CUbraProtocol::OpenStream(int) {
    if (IsDemoMode()) return Connect(nullptr);
    // A reconnection changes nothing but the link. A pump whose operating
    // seconds went on kept its flow and settings: stopping it would break a
    // run's flow, or undo what the operator set. One that restarted is
    // opened as at the first connection; one that cannot tell is left
    // running, its CS and MS (which only ever hold 0) written again.
    const long reconnected = m_bOpened.exchange(true) ? ReconnectedPump() : CSubDevice::INSTRUMENT_RESTARTED;
    if (reconnected == CSubDevice::INSTRUMENT_KEPT_STATE) return true;
    // Only a restarted pump reaches StopIfRunning; for an unknown verdict the left side is already
    // true and no stop is sent.
    const bool stopped = reconnected != CSubDevice::INSTRUMENT_RESTARTED || StopIfRunning();
    const bool cs = WriteCSValue(0.0);
    const bool ms = WriteMSValue(0);
    // The results are combined only here, so a failed stop or CS write does not keep the MS write
    // from being sent.
    return stopped && cs && ms;
}

bool CUbraProtocol::CloseStream(int) {
    if (IsDemoMode()) return true;
    bool keepRunning = false;
    if (CDevice* device = GetDevice()) {
        CSingleLock lock(device->GetLock(), TRUE);
        const auto* rw = dynamic_cast<const CUbraRWConfig*>(device->GetRWConfig());
        // Without a device or a Ubra user configuration the flag stays false, so the pump is
        // stopped.
        keepRunning = rw && rw->m_bKeepLCRunningOnInstrumentClose != 0;
    }
    // Sent after the lock is released. Its result is ignored, so closing succeeds even when the
    // pump no longer answers.
    if (!keepRunning) StopIfRunning();
    return true;
}
