// What the instrument tells about one Tavra PDADetector channel.
#pragma once

#include "SubDeviceROConfigT.h"

// Gives the CKindSubDeviceROConfig template this kind's class name and the source, cast text and
// line numbers for its assertions; it adds no data members and keeps the template's assignment
// usable.
class CTavra_PDADetectorROConfig : public CKindSubDeviceROConfig<CTavra_PDADetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_PDADetectorROConfig";
    static constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_PDADetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 30;
    static constexpr int kCompareLine = 45;
    using CKindSubDeviceROConfig<CTavra_PDADetectorROConfig>::operator=;
};
