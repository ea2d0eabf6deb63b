// The user's settings of one OrvexDAD absorbance channel (A to D): its name
// and the units its signal is reported in. The default name is the detector
// kind followed by the channel's letter. Owned by COrvexDADRWConfig; station
// and window threads.
#pragma once

#include "DetectorUnits.h"
#include "UnitsRWConfigT.h"

class COrvexDAD_DetectorRWConfig : public CUnitsSubDeviceRWConfig<COrvexDAD_DetectorRWConfig, CDetectorUnits> {
public:
    static constexpr LPCTSTR kClassName = L"OrvexDAD_DetectorRWConfig";
    static constexpr LPCTSTR kSource = L"OrvexDAD_Detector\\COrvexDAD_DetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDAD_DetectorRWConfig *>(&a)";
    static constexpr int kAssignLine = 61;
    static constexpr int kCompareLine = 78;

    COrvexDAD_DetectorRWConfig() { COrvexDAD_DetectorRWConfig::SetDefault(); }
    using CUnitsSubDeviceRWConfig::operator=;
    using CUnitsSubDeviceRWConfig::SetDefault;
    void SetDefault() override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
};
