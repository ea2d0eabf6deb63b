// What the instrument tells about the Ulvo detector channel: the runtime's
// subdevice part only. Held by value in the device's read-only
// configuration (CUlvoROConfig), one per channel; station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CUlvo_DetectorROConfig : public CKindSubDeviceROConfig<CUlvo_DetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Ulvo_DetectorROConfig";
    static constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvo_DetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<CUlvo_DetectorROConfig>::operator=;
};
