// The units of a Tavra Detector channel (the Tavra defaults).
#pragma once

#include "DetectorUnits.h"

class CTavra_DetectorUnits : public CDetectorUnits {
public:
    CTavra_DetectorUnits() { CTavra_DetectorUnits::SetDefault(); }
    CTavra_DetectorUnits(const CTavra_DetectorUnits&) = default;
    CTavra_DetectorUnits& operator=(const CTavra_DetectorUnits& other) {
        CDetectorUnits::operator=(other);
        return *this;
    }
    using CDetectorUnits::operator=;
    void SetDefault() override;
};
