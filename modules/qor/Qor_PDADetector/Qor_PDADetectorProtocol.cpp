#include "Qor_PDADetectorProtocol.h"

#include <cstdlib>

#include "CtrlApp.h"
#include "Device.h"
#include "QorDeviceRecord.h"
#include "QorTexts.h"
#include "Qor_PDADetectorState.h"
#include "SubDevice.h"
#include "kvobase.h"

CQor_PDADetectorProtocol::CQor_PDADetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CQor_PDADetectorProtocol::~CQor_PDADetectorProtocol() = default;

long CQor_PDADetectorProtocol::PollStatus(bool master, int) {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsActive()) return 1;
    if (!master && sub->m_pDevice && sub->m_pDevice->IsIndivisible()) return 2;
    auto* site = dynamic_cast<IQorDeviceSite*>(sub->m_pDevice);
    if (!KVO_ASSERT(site != nullptr)) return 1;
    auto* state = dynamic_cast<CQor_PDADetectorState*>(sub->GetState());
    if (!KVO_ASSERT(state != nullptr)) return 1;
    return Poll(site->GetQorRecord(), *state, IsDemoMode());
}

long CQor_PDADetectorProtocol::Poll(CQorDeviceRecord& record, CQor_PDADetectorState& state, bool demo) {
    const int deviceState = record.m_nState.load();
    state.SetReady(IsMeasuringState(deviceState) && !record.m_bFix.load());
    if (demo) {
        state.SetStatus(deviceState, -1, false);
        if (IsMeasuringState(deviceState)) record.m_Stream.MakeDemoSpectrum([] { return std::rand(); });
        return 2;
    }
    state.SetStatus(deviceState, record.m_Stream.GetErrorMask().HighestSetBit(), record.m_bSeries18.load());
    return 2;
}
