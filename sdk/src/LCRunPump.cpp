/*
 * Ties a pump's state to the course of a run and checks its gradient table before one. The run
 * flag is set at the start and cleared on every way a run can finish, each time before the base
 * class is told. CLCState reports that flag as a busy condition.
 */
#include "LCRunPump.h"

#include <limits>

#include "BaseLCMethod.h"
#include "ControlCodes.h"

bool CLCRunPump::Start(long code) {
    if (code == CONTROL_INIT_RUN) {
        // The largest double, marked as not real, replaces the readings of an earlier run until
        // new ones arrive.
        constexpr double unknown = std::numeric_limits<double>::max();
        if (CLCState* state = GetLCState()) state->SetFlowAndPressure(unknown, false, unknown, false);
    }
    return CLCSubDevice::Start(code);
}

void CLCRunPump::ReportManualAction(UINT pumpText, UINT auxText) {
    // The station files an action during a run with the run (5), else as an
    // operator's action (3).
    constexpr long kDuringRun = 5;
    constexpr long kIdle = 3;
    IState* state = GetState();
    // A pump without a state is filed as idle.
    ReportMessage(state && state->IsBusy() ? kDuringRun : kIdle, 0, 0, IsAuxiliaryPumpUsed() ? auxText : pumpText);
}

void CLCRunPump::SetRunFlag(bool running) {
    if (CLCState* state = GetLCState()) state->SetExtraFlag(running);
}

void CLCRunPump::OnRunStart() {
    SetRunFlag(true);
    CLCSubDevice::OnRunStart();
}

void CLCRunPump::OnRunEnd() {
    SetRunFlag(false);
    CLCSubDevice::OnRunEnd();
}

void CLCRunPump::OnRunStop() {
    SetRunFlag(false);
    CLCSubDevice::OnRunStop();
}

// A run that ends by abort or cancel ends as well: the pump must not stay
// busy for the station after it.
void CLCRunPump::OnRunAbort() {
    SetRunFlag(false);
    CLCSubDevice::OnRunAbort();
}

void CLCRunPump::OnRunCancel() {
    SetRunFlag(false);
    CLCSubDevice::OnRunCancel();
}

bool CLCRunPump::DeliversOneSolvent() const {
    const CDevice* device = GetDevice();
    const GUID* kind = GetCLSID();
    return device && kind && device->ChannelCount(*kind) == 1;
}

long CLCRunPump::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                             CString& methodErrors) {
    // The base check goes first, and any verdict other than 1 is returned unchanged without
    // looking at the table.
    const long base = CLCSubDevice::CheckMethod(flags, method, data, errors, methodErrors);
    auto* pump = dynamic_cast<CBaseLCMethod*>(method);
    if (base != 1 || !pump) return base;
    const bool oneSolvent = DeliversOneSolvent();
    long verdict = 1;
    for (const CPumpGradientFault& fault : pump->GetTableFaults()) {
        // With a single channel there is nothing to mix, so shares that do not add up to 100 are
        // no fault. Other table faults still count.
        if (fault.m_bShareSum && oneSolvent) continue;
        // Faults are appended to whatever the base check wrote, one per line.
        if (!methodErrors.IsEmpty()) methodErrors += L"\n";
        methodErrors += fault.m_Text;
        verdict = 0;
    }
    return verdict;
}
