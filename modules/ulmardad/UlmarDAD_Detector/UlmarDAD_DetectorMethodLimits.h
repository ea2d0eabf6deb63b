// What the channel method's check, page and print need of the instrument, as
// its read-only configuration knows it: the model's wavelength range (for the
// models numbered by their range, the longest wavelength from the type text),
// whether all seven time constants are offered (new firmware, or a QOR
// device), whether the instrument has the D-channel functions, and the type
// text and serial number the print's title names.
//
// The device's read-only configuration answers IUlmarDADROMethodLimits from
// its own fields, its firmware tests and the model table; the check and the
// pages reach it through the device or their property control, the print
// through the device the station lends it. Plain data; the answer is a copy,
// taken under the device's lock by whoever reads it.
#pragma once

#include "DataClass.h"
#include "kvo/win/cstring.h"

struct UlmarDADMethodLimits {
    // The range a method check starts from before it asks the model.
    static constexpr double kDefaultShortest = 200.0;  // nm
    static constexpr double kDefaultLongest = 400.0;   // nm

    double shortestWavelength = kDefaultShortest;
    double longestWavelength = kDefaultLongest;
    // Time constants up to "16 s"; otherwise up to "2 s".
    bool allTimeConstants = false;
    bool dChannelFunctions = true;
    CString typeText = L"ULMARDAD";
    CString serialNumber;
};

class IUlmarDADROMethodLimits {
public:
    virtual ~IUlmarDADROMethodLimits() = default;
    virtual UlmarDADMethodLimits GetMethodLimits() const = 0;
};

// The limits of a read-only configuration that answers them; false (and
// `limits` left alone) for none or another module's.
inline bool GetUlmarDADMethodLimits(const CROConfig* config, UlmarDADMethodLimits& limits) {
    auto* source = dynamic_cast<const IUlmarDADROMethodLimits*>(config);
    if (!source) return false;
    limits = source->GetMethodLimits();
    return true;
}
