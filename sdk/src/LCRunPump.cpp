#include "LCRunPump.h"

#include <limits>

#include "ControlCodes.h"

bool CLCRunPump::Start(long code) {
    if (code == CONTROL_INIT_RUN) {
        constexpr double unknown = std::numeric_limits<double>::max();
        if (CLCState* state = GetLCState()) state->SetFlowAndPressure(unknown, false, unknown, false);
    }
    return CLCSubDevice::Start(code);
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
