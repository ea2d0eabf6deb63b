// What the thermostat method's check, pages and print need of the device's
// read-only configuration: the set temperature's range as the instrument
// reported it (degrees Celsius) and the firmware number, which decides
// whether the instrument has the input/output settings at all.
//
// The read-only configuration answers IHeliqROMethodLimits; the pages reach
// it through their property control's read-only configuration, the print
// through its source. Plain data; any thread (the answer is a copy).
#pragma once

#include "DataClass.h"
#include "HeliqWire.h"
#include "kvo/win/types.h"

struct HeliqMethodLimits {
    double minTemp = 0.0;  // degrees Celsius
    double maxTemp = 80.0;
    LONG firmware = 0;  // the firmware text without its points, as a number
};

class IHeliqROMethodLimits {
public:
    virtual ~IHeliqROMethodLimits() = default;
    virtual HeliqMethodLimits GetMethodLimits() const = 0;
};

// The limits of a read-only configuration that answers them; false (and
// `limits` left alone) for none or another module's.
inline bool GetHeliqMethodLimits(const CROConfig* config, HeliqMethodLimits& limits) {
    auto* source = dynamic_cast<const IHeliqROMethodLimits*>(config);
    if (!source) return false;
    limits = source->GetMethodLimits();
    return true;
}
