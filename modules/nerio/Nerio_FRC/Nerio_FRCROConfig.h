// What the box tells about the Nerio collector subdevice: the runtime's
// subdevice part only. Held by value in CNerioROConfig; station and window
// threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CNerio_FRCROConfig : public CKindSubDeviceROConfig<CNerio_FRCROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Nerio_FRCROConfig";
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CNerio_FRCROConfig *>(&a)";
    static constexpr int kAssignLine = 28;
    static constexpr int kCompareLine = 35;
    using CKindSubDeviceROConfig<CNerio_FRCROConfig>::operator=;
};
