/*
 * Fits the pump into the runtime's pump layer: the auxiliary option and the configuration records
 * come from the device, the initial flow from the method, and the remaining work goes to
 * CLCRunPump. The restart check spans a reconnection: BeginOperatingSecondsRead sets the previous
 * reading aside, NoteOperatingSeconds stores the new one, and CheckInstrumentRestart judges the
 * two and then asks the protocol whether the pump still shows the run's state. The readings are
 * shared between these calls under m_SecondsLock.
 */
#include "Ubra_LC.h"

#include <chrono>
#include <utility>

#include "UbraDevice.h"
#include "SubDeviceRecords.h"
#include "UbraMethodFields.h"
#include "Ubra_LCMethodCheck.h"
#include "Ubra_LCProtocol.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "ModuleText.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Ubra_LC\\Ubra_LC.cpp";
// The runtime's name of the pump kind.
constexpr UINT kKindNameText = 224;
}  // namespace

void CUbra_LC::GetType(CString& text) {
    // Broken preconditions are only reported; the name is delivered in either case.
    CDevice* device = GetDevice();
    if (!device) KvoAssertFailed(kSource, __LINE__, L"GetDevice()");
    else if (!device->IsIndivisible()) KvoAssertFailed(kSource, __LINE__, L"GetDevice()->IsIndivisible()");
    if (!IsMasterSubDevice()) KvoAssertFailed(kSource, __LINE__, L"IsMasterSubDevice()");
    text = LoadModuleText(kKindNameText, L"LC Pump");
}

CUbraDevice* CUbra_LC::GetUbraDevice() const { return dynamic_cast<CUbraDevice*>(GetDevice()); }

CUbra_LCState* CUbra_LC::GetUbraState() const { return dynamic_cast<CUbra_LCState*>(GetState()); }

// Takes no lock itself: a caller that reads the record's contents holds the device lock, as
// IsAuxiliaryPump does.
CSubDeviceRWConfig* CUbra_LC::GetSubDeviceRWConfig() {
    CUbraDevice* device = GetUbraDevice();
    CUbraRWConfig* rw = device ? device->GetRWConfig() : nullptr;
    return rw ? SubDeviceRecordAt(rw->m_Ubra_LCConfig, GetChannelNo()) : nullptr;
}

CSubDeviceROConfig* CUbra_LC::GetSubDeviceROConfig() {
    CUbraDevice* device = GetUbraDevice();
    CUbraROConfig* ro = device ? device->GetROConfig() : nullptr;
    return ro ? SubDeviceRecordAt(ro->m_Ubra_LCConfig, GetChannelNo()) : nullptr;
}

bool CUbra_LC::IsAuxiliaryPump() {
    CUbraDevice* device = GetUbraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDeviceRWConfig()");
        return false;
    }
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const auto* record = dynamic_cast<const CUbra_LCRWConfig*>(GetSubDeviceRWConfig());
    if (!record) {
        KvoAssertFailed(kSource, __LINE__, L"GetSubDeviceRWConfig()");
        return false;
    }
    return record->m_byAuxiliaryPump != 0;
}

bool CUbra_LC::QueryFlag(long code) {
    CUbraDevice* device = GetUbraDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    switch (code) {
    case QUERY_AUX_OPTION:
    case QUERY_AUX_PUMP:
        return IsAuxiliaryPump();
    case QUERY_AUX_MONITOR: {
        bool monitor = false;
        {
            // The lock covers just this read; IsAuxiliaryPump takes it again for its own.
            CSingleLock lock(&device->GetDeviceLock(), TRUE);
            const CUbraRWConfig* rw = device->GetRWConfig();
            monitor = rw && rw->m_bAuxMonitor != 0;
        }
        return monitor || IsAuxiliaryPump();
    }
    case QUERY_RESERVED:
        return false;
    default:
        return CLCRunPump::QueryFlag(code);
    }
}

bool CUbra_LC::OnInstrumentClose() {
    CUbraDevice* device = GetUbraDevice();
    CUbra_LCState* state = GetUbraState();
    if (!device || !state) {
        KvoAssertFailed(kSource, __LINE__, L"GetState()");
        return false;
    }
    // Set for the length of the base class's close and cleared after it, so that a later stop is
    // sent to the pump again.
    state->SetKeepRunning(device->KeepsRunningOnClose());
    const bool ok = CLCRunPump::OnInstrumentClose();
    state->SetKeepRunning(false);
    return ok;
}

bool CUbra_LC::ActivateMethod(CBasePoolMethod* method, bool flag) {
    if (IsAuxiliaryPump() && !flag) {
        // Without a method the current one counts. A method lacking the Ubra fields fails here,
        // before the base class has activated anything.
        CBasePoolMethod* pool = method ? method : GetCurrentMethod();
        if (!pool) {
            KvoAssertFailed(kSource, __LINE__, L"p");
            return false;
        }
        IUbraMethodFields* fields = GetUbraMethodFields(pool);
        if (!fields) {
            KvoAssertFailed(kSource, __LINE__, L"s");
            return false;
        }
        SetAuxiliaryPumpFlow(fields->GetUbraAuxFields().AuxInitFlow);
    }
    return CLCRunPump::ActivateMethod(method, flag);
}

long CUbra_LC::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                           CString& methodErrors) {
    // A base result other than 1 is returned unchanged, and the model's limits are then not
    // checked.
    const long base = CLCRunPump::CheckMethod(flags, method, data, errors, methodErrors);
    if (base != 1) return base;
    return UbraCheckSubDeviceMethod(*this, flags, method, methodErrors);
}

// ---- a reconnected pump ------------------------------------------------------------------------------

void CUbra_LC::BeginOperatingSecondsRead() {
    // The reading of the connection before is what this one's is measured
    // against; a read that fails leaves this connection's unknown.
    std::lock_guard g(m_SecondsLock);
    // When CheckInstrumentRestart has already used up the latest reading, the reference it left
    // stays in place.
    if (m_Latest.seconds >= 0) m_Reference = std::exchange(m_Latest, InstrumentSeconds{});
}

void CUbra_LC::NoteOperatingSeconds(long seconds, double nowMs) {
    std::lock_guard g(m_SecondsLock);
    m_Latest = {seconds, nowMs};
    // The very first reading becomes its own reference, so the first check has something to
    // compare with.
    if (m_Reference.seconds < 0) m_Reference = m_Latest;
}

// A steady clock, so that setting the host's time does not distort the interval; only differences
// between two readings mean anything.
double CUbra_LC::OperatingSecondsClockMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long CUbra_LC::JudgeOperatingSeconds(long seconds, double nowMs) {
    if (seconds < 0) return INSTRUMENT_RESTART_UNKNOWN;
    std::lock_guard g(m_SecondsLock);
    // The last connection's reading: still the latest, or taken over as the
    // reference by that connection's restart check.
    const InstrumentSeconds& last = m_Latest.seconds >= 0 ? m_Latest : m_Reference;
    return JudgeInstrumentSeconds(last, {seconds, nowMs});
}

long CUbra_LC::CheckInstrumentRestart() {
    if (IsDemo()) return INSTRUMENT_KEPT_STATE;
    long verdict = INSTRUMENT_RESTART_UNKNOWN;
    {
        std::lock_guard g(m_SecondsLock);
        // Taking the reading out makes it count once: another check without a new read starts from
        // unknown. With a reference of 5000 s and 5060 s now, the two are judged against the host
        // time between them, and 5060 becomes the reference whatever the verdict.
        const InstrumentSeconds latest = std::exchange(m_Latest, InstrumentSeconds{});
        if (latest.seconds >= 0) {
            verdict = JudgeInstrumentSeconds(m_Reference, latest);
            m_Reference = latest;
        }
    }
    // A restart shown by the seconds is final, so the pump is not asked. The comparison below runs
    // after m_SecondsLock is released, so readings can be noted meanwhile.
    if (verdict == INSTRUMENT_RESTARTED) return verdict;
    // Seconds that went on are not enough: the pump shows the run's state,
    // or it is taken for one that lost it.
    switch (CUbra_LCProtocol(this).CompareRunState(GetMethod())) {
    case CUbra_LCProtocol::RUN_STATE_DIFFERS:
        // Outside a run a limit set at the pump's keys is the operator's:
        // only its seconds tell a restart there.
        return IsAnalysisRunning() ? INSTRUMENT_RESTARTED : INSTRUMENT_RESTART_UNKNOWN;
    // A failed read-back overrides even seconds that went on, since the run's state could not be
    // confirmed.
    case CUbra_LCProtocol::RUN_STATE_UNREAD:
        return INSTRUMENT_RESTART_UNKNOWN;
    default:
        return verdict;
    }
}
