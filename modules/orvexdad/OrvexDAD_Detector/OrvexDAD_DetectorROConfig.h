// What the OrvexDAD instrument tells about one absorbance channel (A to D):
// the runtime's subdevice part only. Owned by COrvexDADROConfig; station and
// window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class COrvexDAD_DetectorROConfig : public CKindSubDeviceROConfig<COrvexDAD_DetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"OrvexDAD_DetectorROConfig";
    static constexpr LPCTSTR kSource = L"OrvexDAD_Detector\\COrvexDAD_DetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDAD_DetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<COrvexDAD_DetectorROConfig>::operator=;
};
