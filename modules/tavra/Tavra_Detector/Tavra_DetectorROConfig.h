// What the instrument tells about one Tavra Detector channel.
#pragma once

#include "SubDeviceROConfigT.h"

// Binds CKindSubDeviceROConfig to this class and supplies its name and assertion constants. The
// numbers 33 and 48 match those reported by the assignment and the comparison when the cast fails.
class CTavra_DetectorROConfig : public CKindSubDeviceROConfig<CTavra_DetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_DetectorROConfig";
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_DetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<CTavra_DetectorROConfig>::operator=;
};
