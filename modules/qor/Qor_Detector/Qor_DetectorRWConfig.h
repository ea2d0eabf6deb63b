// The user's settings of one Qor Detector channel (A to D): its name and the
// units its signal is reported in. The default name is the detector kind
// followed by the channel's letter. Owned by CQorRWConfig; station and
// window threads.
#pragma once

#include "DetectorUnits.h"
#include "UnitsRWConfigT.h"

class CQor_DetectorRWConfig : public CUnitsSubDeviceRWConfig<CQor_DetectorRWConfig, CDetectorUnits> {
public:
    static constexpr LPCTSTR kClassName = L"Qor_DetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Qor_Detector\\CQor_DetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CQor_DetectorRWConfig *>(&a)";
    static constexpr int kAssignLine = 61;
    static constexpr int kCompareLine = 78;

    CQor_DetectorRWConfig() { CQor_DetectorRWConfig::SetDefault(); }
    using CUnitsSubDeviceRWConfig::operator=;
    using CUnitsSubDeviceRWConfig::SetDefault;
    void SetDefault() override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
};
