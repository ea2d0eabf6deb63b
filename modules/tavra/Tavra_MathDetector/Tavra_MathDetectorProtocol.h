// CTavra_MathDetectorProtocol: the MathDetector channel's protocol. The
// instrument computes the math signals itself and the device reads them
// from the channel frames, so the protocol has no command of its own; its
// poll mirrors the instrument's readiness and highest error.
#pragma once

#include "DetectorProtocol.h"
#include "TavraSubDeviceProtocol.h"

class CTavra_MathDetector;

class CTavra_MathDetectorProtocol : public CTavraSubDeviceProtocol<CDetectorProtocol> {
public:
    explicit CTavra_MathDetectorProtocol(CSubDevice* subDevice);
    ~CTavra_MathDetectorProtocol() override;

    CTavra_MathDetector* GetSubDevice() const;
};
