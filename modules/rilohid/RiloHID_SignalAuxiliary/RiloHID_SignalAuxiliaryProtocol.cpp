/*
 * Connects a signal subdevice to its box and turns the device's last input report into readiness
 * and samples. ConnectSubDevice identifies the box and stores the result in the device's read-only
 * configuration; PollStatus compares report counters and feeds the signal. The remaining requests
 * exchange nothing with the box and answer from the active state, some also from demo mode.
 */
#include "RiloHID_SignalAuxiliaryProtocol.h"

#include <limits>

#include "CtrlApp.h"
#include "RiloHIDDevice.h"
#include "RiloHIDProtocol.h"
#include "RiloHIDROConfig.h"
#include "RiloHID_SignalAuxiliary.h"
#include "RiloHID_SignalAuxiliaryState.h"
#include "afxmt.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\RiloHID_SignalAuxiliaryProtocol.cpp";
}  // namespace

CRiloHID_SignalAuxiliaryProtocol::CRiloHID_SignalAuxiliaryProtocol(CSubDevice* subDevice)
    : CAuxiliaryProtocol(subDevice) {}

CRiloHID_SignalAuxiliaryProtocol::~CRiloHID_SignalAuxiliaryProtocol() = default;

CRiloHID_SignalAuxiliary* CRiloHID_SignalAuxiliaryProtocol::GetSignal() const {
    return dynamic_cast<CRiloHID_SignalAuxiliary*>(GetSubDevice());
}

CRiloHIDDevice* CRiloHID_SignalAuxiliaryProtocol::GetRiloDevice() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CRiloHIDDevice*>(sub->GetDevice()) : nullptr;
}

bool CRiloHID_SignalAuxiliaryProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsActive();
}

// The device is not indivisible, so the flag is demo mode's alone.
bool CRiloHID_SignalAuxiliaryProtocol::DemoFlag() const { return IsDemoMode(); }

bool CRiloHID_SignalAuxiliaryProtocol::ConnectSubDevice() {
    if (!IsActive()) return false;
    if (IsDemoMode()) return true;
    CRiloHIDDevice* device = GetRiloDevice();
    if (!device) return false;
    CRiloHIDProtocol protocol(device);
    CString serial, firmware;
    const bool identified = protocol.IdentifyDevice(&serial, &firmware);
    // IsActive has already shown that the subdevice exists, so only its state needs a test here.
    if (!identified)
        if (IState* state = GetSubDevice()->GetState()) state->SetState(0);
    // Taken after the identification, to guard the write into the configuration. After a failure
    // the serial number is emptied while the firmware keeps its last value.
    CSingleLock lock(device->GetLock(), TRUE);
    CRiloHIDROConfig* ro = device->GetRiloROConfig();
    if (!ro) return identified;
    ro->m_strSerialNumber = identified ? serial : CString();
    if (identified) ro->m_strFirmware = firmware;
    return identified;
}

bool CRiloHID_SignalAuxiliaryProtocol::PrepareRun(bool, CBasePoolMethod* method) {
    if (!IsActive()) return false;
    // Comes after the active test, so an inactive subdevice gets false without a report, and an
    // active one without a method is reported.
    if (!method || !GetSubDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod && GetSubDevice()");
        return false;
    }
    return DemoFlag();
}

bool CRiloHID_SignalAuxiliaryProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod*) { return IsActive(); }

bool CRiloHID_SignalAuxiliaryProtocol::WriteMethodToInstrument(bool, CBasePoolMethod*) { return IsActive(); }

bool CRiloHID_SignalAuxiliaryProtocol::SpareRequest1(int) { return IsActive() && DemoFlag(); }

bool CRiloHID_SignalAuxiliaryProtocol::SpareRequest2(int) { return IsActive() && DemoFlag(); }

long CRiloHID_SignalAuxiliaryProtocol::PollStatus(bool, int) {
    if (!IsActive()) return 1;
    if (IsDemoMode()) return 2;
    CRiloHID_SignalAuxiliary* signal = GetSignal();
    CRiloHIDDevice* device = GetRiloDevice();
    if (!signal || !device) return 1;
    // One local copy serves the whole poll, so the counter and the voltage used below come from
    // the same read.
    const HIDInputState input = device->GetInputState();
    bool fresh = true;
    // With a stored counter of 7, a report counted 8 is fresh and 8 is stored; if the next poll
    // finds 8 again, it is not. A step from 7 to 9 between polls still gives one sample. Without a
    // state there is nothing to compare, and the poll counts as fresh.
    if (auto* state = signal->GetSignalState()) {
        fresh = state->GetLastCounter() != input.lastCounter;
        if (fresh) state->SetLastCounter(input.lastCounter);
        state->SetReady(fresh);
    }
    // A poll that saw no new report (the box gone or silent) has no voltage:
    // its sample is a gap at its place, as a detector leaves one, and not the
    // last voltage held over.
    if (signal->IsSignalMaster())
        signal->AddSample(fresh ? input.input3Voltage : std::numeric_limits<double>::quiet_NaN());
    return 2;
}
