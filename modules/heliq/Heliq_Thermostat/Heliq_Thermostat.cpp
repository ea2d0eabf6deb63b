/*
 * Fits the thermostat into the runtime's run control by adding a small step of its own to the base
 * class's hooks. The run hooks set or clear the busy flag on the state, and that flag decides
 * which of the two method hooks acts: ConfirmReady while it is clear, RefreshIdentificationInRun
 * while it is set. Exchanges with the instrument go through a CHeliq_ThermostatProtocol made for
 * the single call, and configuration records are looked up through the device at each request.
 */
#include "Heliq_Thermostat.h"

#include <utility>

#include "ControlCodes.h"
#include "HeliqClassIds.h"
#include "HeliqDevice.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_ThermostatMethodCheck.h"
#include "Heliq_ThermostatProtocol.h"
#include "Heliq_ThermostatState.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"Heliq_Thermostat/Heliq_Thermostat.cpp";
// The runtime's name of the thermostat kind.
constexpr UINT kKindNameText = 228;

}  // namespace

CHeliq_Thermostat::CHeliq_Thermostat() = default;

CHeliq_Thermostat::~CHeliq_Thermostat() = default;

const GUID* CHeliq_Thermostat::GetCLSID() const { return &HELIQ_CLSID_THERMOSTAT; }

CHeliq_ThermostatState* CHeliq_Thermostat::GetHeliqState() const {
    return dynamic_cast<CHeliq_ThermostatState*>(GetState());
}

// The checks report and do not stop: the text is loaded whatever they find. The second hangs on
// the first by an else because it calls through the device pointer.
void CHeliq_Thermostat::GetType(CString& text) {
    CDevice* device = m_pDevice;
    if (!device) KvoAssertFailed(kSource, __LINE__, L"GetDevice()");
    else if (!device->IsIndivisible()) KvoAssertFailed(kSource, __LINE__, L"GetDevice()->IsIndivisible()");
    if (!IsMasterSubDevice()) KvoAssertFailed(kSource, __LINE__, L"IsMasterSubDevice()");
    text.LoadString(kKindNameText);
}

void CHeliq_Thermostat::SetBusy(bool busy) {
    if (CHeliq_ThermostatState* state = GetHeliqState()) state->SetBusy(busy);
}

bool CHeliq_Thermostat::Start(long code) {
    if (code == CONTROL_INIT_RUN) {
        // The mark is set before the base class starts its control, so that a reading from before
        // the preparation does not pass for a current one. Other codes leave the temperature
        // alone.
        if (CHeliq_ThermostatState* state = GetHeliqState()) state->SetTemperature(kUnknownTemperature, false);
    }
    return CThermostatSubDevice::Start(code);
}

bool CHeliq_Thermostat::OnInstrumentClose() {
    auto* device = dynamic_cast<CHeliqDevice*>(m_pDevice);
    if (!device || !device->GetRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRWConfig!=0");
        return false;
    }
    // The heating command is issued before the base class's close runs. When KeepsRunning answers
    // true nothing is sent and the heating stays as it is.
    if (!device->KeepsRunning()) CHeliq_ThermostatProtocol(this).SetHeating(false);
    return CThermostatSubDevice::OnInstrumentClose();
}

long CHeliq_Thermostat::CheckInstrumentRestart() { return CHeliq_ThermostatProtocol(this).CheckRestart(GetMethod()); }

CSubDevice::InstrumentSeconds CHeliq_Thermostat::ExchangeDeviceTime(const InstrumentSeconds& now) {
    // Reading the old value and storing the new one happen under one lock, so two callers cannot
    // be handed the same earlier reading or one that is half written.
    std::lock_guard g(m_DeviceTimeLock);
    return std::exchange(m_DeviceTime, now);
}

void CHeliq_Thermostat::OnRunStart() {
    SetBusy(true);
    CThermostatSubDevice::OnRunStart();
}

void CHeliq_Thermostat::OnRunEnd() {
    SetBusy(false);
    CThermostatSubDevice::OnRunEnd();
}

void CHeliq_Thermostat::OnRunStop() {
    SetBusy(false);
    CThermostatSubDevice::OnRunStop();
}

void CHeliq_Thermostat::OnRunAbort() {
    SetBusy(false);
    CThermostatSubDevice::OnRunAbort();
}

void CHeliq_Thermostat::OnRunCancel() {
    SetBusy(false);
    CThermostatSubDevice::OnRunCancel();
}

CSubDeviceRWConfig* CHeliq_Thermostat::GetSubDeviceRWConfig() {
    auto* device = dynamic_cast<CHeliqDevice*>(m_pDevice);
    CHeliqRWConfig* rw = device ? device->GetRWConfig() : nullptr;
    return rw ? SubDeviceRecordAt(rw->m_Heliq_ThermostatConfig, GetChannelNo()) : nullptr;
}

CSubDeviceROConfig* CHeliq_Thermostat::GetSubDeviceROConfig() {
    auto* device = dynamic_cast<CHeliqDevice*>(m_pDevice);
    CHeliqROConfig* ro = device ? device->GetROConfig() : nullptr;
    return ro ? SubDeviceRecordAt(ro->m_Heliq_ThermostatConfig, GetChannelNo()) : nullptr;
}

long CHeliq_Thermostat::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                    CString& methodErrors) {
    const long base = CThermostatSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // A base result other than 1 goes back to the caller unchanged, and the thermostat's own check
    // then adds no text.
    if (base != 1) return base;
    auto* device = dynamic_cast<CHeliqDevice*>(m_pDevice);
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pRO");
        return 0;
    }
    // The pages and the identification change these records on other
    // threads.
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    // The lock is a local and is released after this result is ready, because the check reads
    // through pointers into the device's records.
    return HeliqCheckThermostatMethodOf(method, GetSubDeviceRWConfig(), device->GetROConfig(), methodErrors);
}

bool CHeliq_Thermostat::ConfirmReady(bool flag) {
    CHeliq_ThermostatState* state = GetHeliqState();
    // True here means that there is nothing to confirm, not that the method was confirmed. A
    // missing state, one that is not ready and a busy one end this way without an exchange.
    if (!state || !state->IsReady() || state->GetBusy()) return true;
    return CHeliq_ThermostatProtocol(this).PrepareRun(flag, GetMethod());
}

bool CHeliq_Thermostat::RefreshIdentificationInRun(bool flag) {
    CHeliq_ThermostatState* state = GetHeliqState();
    if (!state || !state->GetBusy()) return true;
    return CHeliq_ThermostatProtocol(this).RefreshIdentification(flag);
}
