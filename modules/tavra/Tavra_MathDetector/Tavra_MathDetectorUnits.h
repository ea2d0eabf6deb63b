// The units of a Tavra MathDetector channel (the Tavra defaults).
#pragma once

#include "DetectorUnits.h"

class CTavra_MathDetectorUnits : public CDetectorUnits {
public:
    CTavra_MathDetectorUnits() { CTavra_MathDetectorUnits::SetDefault(); }
    CTavra_MathDetectorUnits(const CTavra_MathDetectorUnits&) = default;
    CTavra_MathDetectorUnits& operator=(const CTavra_MathDetectorUnits& other) {
        CDetectorUnits::operator=(other);
        return *this;
    }
    using CDetectorUnits::operator=;
    void SetDefault() override;
};
