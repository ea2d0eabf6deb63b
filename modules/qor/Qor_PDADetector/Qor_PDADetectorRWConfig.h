// The user's settings of the Qor PDA subdevice: the runtime's subdevice part
// only, named after the PDA kind by default. Owned by CQorRWConfig; station
// and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"

class CQor_PDADetectorRWConfig : public CKindSubDeviceRWConfig<CQor_PDADetectorRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Qor_PDADetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Qor_PDADetector\\CQor_PDADetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CQor_PDADetectorRWConfig *>(&a)";
    static constexpr UINT kKindText = IDS_SDK_PDA_KIND;

    CQor_PDADetectorRWConfig() = default;
    CQor_PDADetectorRWConfig(const CQor_PDADetectorRWConfig&) = default;
    CQor_PDADetectorRWConfig& operator=(const CQor_PDADetectorRWConfig& other) {
        CKindSubDeviceRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    using CKindSubDeviceRWConfig::operator=;
};
