// The units of a Tavra Detector channel (the Tavra defaults).
#pragma once

#include "TavraUnits.h"

class CTavra_DetectorUnits : public CTavraUnits {
public:
    CTavra_DetectorUnits() { CTavra_DetectorUnits::SetDefault(); }
    CTavra_DetectorUnits(const CTavra_DetectorUnits&) = default;
    CTavra_DetectorUnits& operator=(const CTavra_DetectorUnits& other) {
        CTavraUnits::operator=(other);
        return *this;
    }
    using CTavraUnits::operator=;
    void SetDefault() override;
};
