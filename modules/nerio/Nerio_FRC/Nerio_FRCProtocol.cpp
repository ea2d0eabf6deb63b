/*
 * Serves the runtime's requests for the collector and turns each status poll into readiness, a
 * signal sample and the place of the delay mark. The requests refuse an inactive subdevice first,
 * and demo mode is answered without looking for the box. The poll ties the parts together: the
 * device supplies the report counter and voltage, the state decides whether the report is new, and
 * the collector takes the sample and the mark.
 */
#include "Nerio_FRCProtocol.h"

#include <limits>

#include "CtrlApp.h"
#include "NerioDevice.h"
#include "Nerio_FRC.h"
#include "Nerio_FRCMethod.h"
#include "Nerio_FRCState.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCProtocol";

CNerio_FRCMethod* AsCollectorMethod(CBasePoolMethod* method) {
    // The pool method has CBasePoolMethod and CNerio_FRCMethod as separate bases, so it takes a
    // dynamic cast to cross from one to the other. Null or another kind of method gives null,
    // which the callers test.
    return dynamic_cast<CNerio_FRCMethod*>(static_cast<CMethod*>(method));
}
}  // namespace

CNerio_FRC* CNerio_FRCProtocol::GetCollector() const { return dynamic_cast<CNerio_FRC*>(GetSubDevice()); }

CNerioDevice* CNerio_FRCProtocol::GetNerioDevice() const {
    return GetSubDevice() ? dynamic_cast<CNerioDevice*>(GetSubDevice()->GetDevice()) : nullptr;
}

bool CNerio_FRCProtocol::ConnectSubDevice() {
    if (!IsSubDeviceActive()) return false;
    if (IsDemoMode()) return true;
    CNerioDevice* device = GetNerioDevice();
    if (!device) return false;
    CString serial, firmware;
    if (device->IdentifyBox(&serial, &firmware)) {
        device->TakeIdentity(nullptr, serial, &firmware);
        return true;
    }
    if (IState* state = GetSubDevice()->GetState()) state->SetState(0);
    // Without this reset the configuration could go on naming a box that no longer answers.
    device->ResetROIdentity();
    return false;
}

bool CNerio_FRCProtocol::PrepareRun(bool, CBasePoolMethod* method) {
    if (!IsSubDeviceActive()) return false;
    if (!method || !GetSubDevice()) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod && GetSubDevice()");
        return false;
    }
    return IsDemoMode();
}

bool CNerio_FRCProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod* method) {
    if (!IsSubDeviceActive()) return false;
    if (IsDemoMode()) return true;
    CNerio_FRCMethod* m = AsCollectorMethod(method);
    CNerio_FRC* collector = GetCollector();
    if (!m || !collector) return false;
    // The flow rate alone is replaced; the method's dead volume and recycle colour stay as they
    // were.
    m->m_dFlowRate = collector->GetFlowRate();
    return true;
}

bool CNerio_FRCProtocol::WriteMethodToInstrument(bool, CBasePoolMethod* method) {
    if (!IsSubDeviceActive()) return false;
    if (IsDemoMode()) return true;
    CNerio_FRCMethod* m = AsCollectorMethod(method);
    CNerio_FRC* collector = GetCollector();
    if (!m || !collector) return false;
    collector->SetFlowRate(m->m_dFlowRate);
    return true;
}

bool CNerio_FRCProtocol::SpareRequest1(int) { return IsSubDeviceActive() && IsDemoMode(); }

bool CNerio_FRCProtocol::SpareRequest2(int) { return IsSubDeviceActive() && IsDemoMode(); }

long CNerio_FRCProtocol::PollStatus(bool, int) {
    if (!IsSubDeviceActive()) return kNoPoll;
    if (IsDemoMode()) return kPolled;
    CNerio_FRC* collector = GetCollector();
    CNerioDevice* device = GetNerioDevice();
    CNerio_FRCState* state = collector ? collector->GetFRCState() : nullptr;
    // All three are checked before the counter is taken, since taking it marks the report as seen
    // and a poll that stopped later would lose its sample.
    if (!collector || !device || !state) return kNoPoll;
    // Ready only while the box reports: a new counter since the last poll.
    const bool fresh = state->TakePolledCounter(device->GetLastCounter());
    // The result is kept in a variable because a second take in the same poll would find the
    // counter already stored and answer false.
    state->SetReady(fresh);
    // A poll that saw no new report (the box gone or silent) has no voltage:
    // its sample is a gap at its place, as a detector leaves one, and not the
    // last voltage held over.
    if (collector->GetSignalCount() != 0)
        collector->AddSample(fresh ? device->GetInput3Voltage() : std::numeric_limits<double>::quiet_NaN());
    // Minutes the liquid needs through the dead volume, ml divided by ml/min: 2 ml at 0.5 ml/min
    // is 4. The test for a positive flow avoids a division by zero and leaves the delay at 0.
    double delay = 0.0;
    if (const CNerio_FRCMethod* method = collector->GetFRCMethod(); method && method->m_dFlowRate > 0.0)
        delay = method->m_dDeadVolume / method->m_dFlowRate;
    // The mark trails the run by the delay: at minute 10 with a delay of 4 it stands at 6. When
    // idle or without a delay it is taken down.
    if (state->IsBusy() && delay != 0.0)
        collector->UpdateFractionDelay(true, collector->GetRunMinutes() - delay);
    else
        collector->UpdateFractionDelay(false, 0.0);
    return kPolled;
}
