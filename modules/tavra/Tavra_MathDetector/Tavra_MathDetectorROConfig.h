// What the instrument tells about one Tavra MathDetector channel.
#pragma once

#include "SubDeviceROConfigT.h"

// Binds CKindSubDeviceROConfig to the math channel's record and supplies its name and assertion
// constants. The numbers 30 and 45 match those reported by the assignment and the comparison when
// the cast fails.
class CTavra_MathDetectorROConfig : public CKindSubDeviceROConfig<CTavra_MathDetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_MathDetectorROConfig";
    static constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 30;
    static constexpr int kCompareLine = 45;
    using CKindSubDeviceROConfig<CTavra_MathDetectorROConfig>::operator=;
};
