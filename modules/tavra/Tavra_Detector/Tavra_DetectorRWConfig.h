// The user's settings of one Tavra Detector channel; its default name is
// the detector kind followed by the channel's letter.
#pragma once

#include "UnitsRWConfigT.h"
#include "Tavra_DetectorUnits.h"

class CTavra_DetectorRWConfig : public CUnitsSubDeviceRWConfig<CTavra_DetectorRWConfig, CTavra_DetectorUnits> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_DetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_DetectorRWConfig *>(&a)";
    static constexpr int kAssignLine = 61;
    static constexpr int kCompareLine = 78;

    CTavra_DetectorRWConfig() { CTavra_DetectorRWConfig::SetDefault(); }
    using CUnitsSubDeviceRWConfig::operator=;
    using CUnitsSubDeviceRWConfig::SetDefault;
    void SetDefault() override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
};
