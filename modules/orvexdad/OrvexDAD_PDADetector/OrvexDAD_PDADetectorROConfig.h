// What the OrvexDAD instrument tells about its spectral (PDA) subdevice: the
// runtime's subdevice part only. Owned by COrvexDADROConfig; station and
// window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class COrvexDAD_PDADetectorROConfig : public CKindSubDeviceROConfig<COrvexDAD_PDADetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"OrvexDAD_PDADetectorROConfig";
    static constexpr LPCTSTR kSource = L"OrvexDAD_PDADetector\\COrvexDAD_PDADetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDAD_PDADetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<COrvexDAD_PDADetectorROConfig>::operator=;
};
