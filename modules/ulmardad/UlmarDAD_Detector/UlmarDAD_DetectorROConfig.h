// A channel's record in the UlmarDAD read-only configuration: the runtime's
// subdevice part under the module's class name. Held by value in
// CUlmarDADROConfig (four); station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CUlmarDAD_DetectorROConfig : public CKindSubDeviceROConfig<CUlmarDAD_DetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"UlmarDAD_DetectorROConfig";
    static constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUlmarDAD_DetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 1;
    static constexpr int kCompareLine = 2;
    using CKindSubDeviceROConfig<CUlmarDAD_DetectorROConfig>::operator=;
};
