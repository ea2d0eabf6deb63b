// The user's settings of one Tavra MathDetector channel.
#pragma once

#include "UnitsRWConfigT.h"
#include "Tavra_MathDetectorUnits.h"

class CTavra_MathDetectorRWConfig
    : public CUnitsSubDeviceRWConfig<CTavra_MathDetectorRWConfig, CTavra_MathDetectorUnits> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_MathDetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorRWConfig *>(&a)";
    static constexpr int kAssignLine = 61;
    static constexpr int kCompareLine = 78;

    CTavra_MathDetectorRWConfig() { SetDefault(); }
    using CUnitsSubDeviceRWConfig::operator=;
    // The text of the subdevice kind, as the setup dialog lists it: "Math"
    // before the detector kind.
    CString GetTypeText() const;
};
