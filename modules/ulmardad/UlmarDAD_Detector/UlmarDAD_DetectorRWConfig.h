// A channel's record in the UlmarDAD user configuration: the runtime's
// subdevice part (index, name, units) under the module's class name, named
// after the detector kind by default. Held by value in CUlmarDADRWConfig
// (four); station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"

class CUlmarDAD_DetectorRWConfig : public CKindSubDeviceRWConfig<CUlmarDAD_DetectorRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"UlmarDAD_DetectorRWConfig";
    static constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUlmarDAD_DetectorRWConfig *>(& a)";
    static constexpr UINT kKindText = IDS_SDK_DETECTOR_KIND;
    using CKindSubDeviceRWConfig<CUlmarDAD_DetectorRWConfig>::operator=;
    using CKindSubDeviceRWConfig<CUlmarDAD_DetectorRWConfig>::SetDefault;
};
