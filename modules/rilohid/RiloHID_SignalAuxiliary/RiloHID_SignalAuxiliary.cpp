/*
 * Offers the box's analog input to the station as one signal and links run events, method checks
 * and configuration records to the runtime and the device. GetSignalInfo must open the signal
 * first, because AddSample refuses while the signal id is -1. The run events meet in SetRunFlag,
 * which changes the state's flag before the runtime's own handler runs. Records are looked up by
 * channel number on each call and not cached here.
 */
#include "RiloHID_SignalAuxiliary.h"

#include "ModuleText.h"
#include "RiloHIDClassIds.h"
#include "RiloHIDDevice.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDRWConfig.h"
#include "RiloHID_SignalAuxiliaryMethod.h"
#include "RiloHID_SignalAuxiliaryState.h"
#include "afxmt.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {

constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\RiloHID_SignalAuxiliary.cpp";

// Gives an address inside the vector, not a copy, so it can go stale when the vector is resized.
// With four records, channels 0 to 3 are found, while -1 and 4 give null.
template <class R>
R* RecordOf(std::vector<R>& records, long channel) {
    return channel >= 0 && channel < static_cast<long>(records.size()) ? &records[channel] : nullptr;
}

}  // namespace

CRiloHID_SignalAuxiliary::CRiloHID_SignalAuxiliary() = default;

CRiloHID_SignalAuxiliary::~CRiloHID_SignalAuxiliary() = default;

const GUID* CRiloHID_SignalAuxiliary::GetCLSID() const { return &RILOHID_CLSID_SIGNAL; }

CRiloHID_SignalAuxiliaryState* CRiloHID_SignalAuxiliary::GetSignalState() const {
    return dynamic_cast<CRiloHID_SignalAuxiliaryState*>(GetState());
}

bool CRiloHID_SignalAuxiliary::IsSignalMaster() const {
    if (IsMasterSubDevice()) return true;
    CDevice* device = GetDevice();
    return device && !device->IsIndivisible() && device->GetSubDeviceAt(0) == this;
}

bool CRiloHID_SignalAuxiliary::QueryFlag(long code) {
    return code == kFeatureMaster ? IsSignalMaster() : CAuxiliarySubDevice::QueryFlag(code);
}

void CRiloHID_SignalAuxiliary::SetRunFlag(bool running) {
    if (CRiloHID_SignalAuxiliaryState* state = GetSignalState()) state->SetRunFlag(running);
}

void CRiloHID_SignalAuxiliary::OnRunStart() {
    SetRunFlag(true);
    CAuxiliarySubDevice::OnRunStart();
}

void CRiloHID_SignalAuxiliary::OnRunEnd() {
    SetRunFlag(false);
    CAuxiliarySubDevice::OnRunEnd();
}

void CRiloHID_SignalAuxiliary::OnRunStop() {
    SetRunFlag(false);
    CAuxiliarySubDevice::OnRunStop();
}

void CRiloHID_SignalAuxiliary::OnRunAbort() {
    SetRunFlag(false);
    CAuxiliarySubDevice::OnRunAbort();
}

void CRiloHID_SignalAuxiliary::OnRunCancel() {
    SetRunFlag(false);
    CAuxiliarySubDevice::OnRunCancel();
}

long CRiloHID_SignalAuxiliary::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                           CString& methodErrors) {
    const long checked = CAuxiliarySubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    // A result other than 1 is handed back unchanged. The class test follows for a method the
    // runtime has accepted, and null or another class turns the 1 into 0.
    if (checked != 1) return checked;
    if (!dynamic_cast<CRiloHID_SignalAuxiliaryMethod*>(method)) {
        KvoAssertFailed(kSource, __LINE__, L"p");
        return 0;
    }
    return 1;
}

CSubDeviceRWConfig* CRiloHID_SignalAuxiliary::GetSubDeviceRWConfig() {
    auto* device = dynamic_cast<CRiloHIDDevice*>(GetDevice());
    CRiloHIDRWConfig* rw = device ? device->GetRiloRWConfig() : nullptr;
    return rw ? RecordOf(rw->m_RILOHID_SignalAuxiliaryConfig, GetChannelNo()) : nullptr;
}

CSubDeviceROConfig* CRiloHID_SignalAuxiliary::GetSubDeviceROConfig() {
    auto* device = dynamic_cast<CRiloHIDDevice*>(GetDevice());
    CRiloHIDROConfig* ro = device ? device->GetRiloROConfig() : nullptr;
    return ro ? RecordOf(ro->m_RILOHID_SignalAuxiliaryConfig, GetChannelNo()) : nullptr;
}

long CRiloHID_SignalAuxiliary::GetSignalCount() { return IsSignalMaster() ? 1 : 0; }

bool CRiloHID_SignalAuxiliary::GetSignalInfo(long index, long* signalId, long& signalType, CString& name,
                                             CString& baseUnits, bool& scalable, double* coefToBase) {
    // An id other than -1 means a signal is already open. The count is at most 1, so only index 0
    // can pass, and a repeated call fails until the id is back at -1.
    if (GetSignalID() != -1 || index < 0 || index >= GetSignalCount()) return false;
    SetSignalID(index);
    if (signalId) *signalId = 0;
    signalType = kSignalType;
    name.Format(LoadModuleText(IDS_RILOHID_SIGNAL_NAME, L"Input3 Voltage %s"), GetName().GetString());
    baseUnits = L"V";
    scalable = true;
    // Samples stay in millivolts and this factor converts them: 2500 mV times 0.001 is 2.5 V,
    // matching the unit given above.
    if (coefToBase) *coefToBase = kCoefToBase;
    return true;
}

// The runtime's version takes time and value and is hidden by this one-argument overload, so the
// call below must name the base class.
bool CRiloHID_SignalAuxiliary::AddSample(double millivolts) {
    if (GetSignalID() == -1) return false;
    // The runtime's part appends under its signal lock and tells the station
    // after releasing it.
    CAuxiliarySubDevice::AddSample(GetRunTime(), millivolts);
    return true;
}
