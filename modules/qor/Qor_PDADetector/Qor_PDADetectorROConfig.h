// What the Qor instrument tells about its PDA (spectra) subdevice: the
// runtime's subdevice part only. Owned by CQorROConfig; station and window
// threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CQor_PDADetectorROConfig : public CKindSubDeviceROConfig<CQor_PDADetectorROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Qor_PDADetectorROConfig";
    static constexpr LPCTSTR kSource = L"Qor_PDADetector\\CQor_PDADetectorROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CQor_PDADetectorROConfig *>(&a)";
    static constexpr int kAssignLine = 33;
    static constexpr int kCompareLine = 48;
    using CKindSubDeviceROConfig<CQor_PDADetectorROConfig>::operator=;
};
