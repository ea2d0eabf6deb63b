// The units of a Tavra MathDetector channel (the Tavra defaults).
#pragma once

#include "TavraUnits.h"

class CTavra_MathDetectorUnits : public CTavraUnits {
public:
    CTavra_MathDetectorUnits() { CTavra_MathDetectorUnits::SetDefault(); }
    CTavra_MathDetectorUnits(const CTavra_MathDetectorUnits&) = default;
    CTavra_MathDetectorUnits& operator=(const CTavra_MathDetectorUnits& other) {
        CTavraUnits::operator=(other);
        return *this;
    }
    using CTavraUnits::operator=;
    void SetDefault() override;
};
