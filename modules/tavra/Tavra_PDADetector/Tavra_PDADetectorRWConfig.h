// The user's settings of the Tavra PDADetector: the runtime's subdevice
// part only, named after the PDA kind by default.
#pragma once

#include "KindSubDeviceRWConfigT.h"

class CTavra_PDADetectorRWConfig : public CKindSubDeviceRWConfig<CTavra_PDADetectorRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_PDADetectorRWConfig";
    static constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_PDADetectorRWConfig *>(&a)";
    static constexpr UINT kKindText = IDS_SDK_PDA_KIND;

    CTavra_PDADetectorRWConfig() = default;
    CTavra_PDADetectorRWConfig(const CTavra_PDADetectorRWConfig&) = default;
    CTavra_PDADetectorRWConfig& operator=(const CTavra_PDADetectorRWConfig& other) {
        CKindSubDeviceRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    using CKindSubDeviceRWConfig::operator=;
};
