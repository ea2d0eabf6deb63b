// The user's settings of the Ulvo detector subdevice: its name and the units
// its signal is reported in (the absorbance in mAU reaches the station as
// millivolts: "Voltage", "V", scalable, 0.001 to the base unit). Owned by
// CUlvoRWConfig; station and window threads.
#pragma once

#include "DetectorUnits.h"
#include "UnitsRWConfigT.h"

using CUlvo_DetectorUnits = CDetectorUnits;

class CUlvo_DetectorRWConfig : public CUnitsSubDeviceRWConfig<CUlvo_DetectorRWConfig, CUlvo_DetectorUnits> {
public:
    static constexpr LPCTSTR kClassName = L"Ulvo_DetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvo_DetectorRWConfig *>(& a)";
    static constexpr int kAssignLine = 61;
    static constexpr int kCompareLine = 78;

    CUlvo_DetectorRWConfig() { CUlvo_DetectorRWConfig::SetDefault(); }
    using CUnitsSubDeviceRWConfig::operator=;
    using CUnitsSubDeviceRWConfig::SetDefault;
    // The runtime's part, the units, then the name "Ulvo".
    void SetDefault() override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
};
