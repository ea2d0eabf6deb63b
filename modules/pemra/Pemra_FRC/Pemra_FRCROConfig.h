// What the instrument tells about the Pemra collector subdevice: the
// runtime's subdevice part only. Held by value in CPemraROConfig, one per
// collector; station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CPemra_FRCROConfig : public CKindSubDeviceROConfig<CPemra_FRCROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Pemra_FRCROConfig";
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CPemra_FRCROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<CPemra_FRCROConfig>::operator=;
};
