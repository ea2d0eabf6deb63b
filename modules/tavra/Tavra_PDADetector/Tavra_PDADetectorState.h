// CTavra_PDADetectorState: the PDA channel's state; it mirrors the
// instrument's readiness and highest active error (see CTavraErrorIndexState).
// Its detector flag gates the spectra: the device writes spectra into the
// channel only while it is set.
#pragma once

#include "TavraErrorIndexState.h"

class CTavra_PDADetectorState : public CTavraErrorIndexState {
public:
    CTavra_PDADetectorState() = default;
    ~CTavra_PDADetectorState() override = default;
};
