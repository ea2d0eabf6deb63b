// CTavra_MathDetectorState: the MathDetector channel's state; it mirrors the
// instrument's readiness and highest active error (see CTavraErrorIndexState).
#pragma once

#include "TavraErrorIndexState.h"

class CTavra_MathDetectorState : public CTavraErrorIndexState {
public:
    CTavra_MathDetectorState() = default;
    ~CTavra_MathDetectorState() override = default;
};
