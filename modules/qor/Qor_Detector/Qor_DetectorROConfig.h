// What the Qor instrument tells about one Detector channel (A to D): the
// runtime's subdevice part only. Owned by CQorROConfig; station and window
// threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CQor_DetectorROConfig : public CKindSubDeviceROConfig<CQor_DetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Qor_DetectorROConfig";
    static constexpr LPCTSTR kSource = L"Qor_Detector\\CQor_DetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CQor_DetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<CQor_DetectorROConfig>::operator=;
};
