// The user's settings of the OrvexDAD spectral (PDA) subdevice: the
// runtime's subdevice part only, named after the PDA kind by default. Owned
// by COrvexDADRWConfig; station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"

class COrvexDAD_PDADetectorRWConfig : public CKindSubDeviceRWConfig<COrvexDAD_PDADetectorRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"OrvexDAD_PDADetectorRWConfig";
    static constexpr LPCTSTR kSource = L"OrvexDAD_PDADetector\\COrvexDAD_PDADetectorRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDAD_PDADetectorRWConfig *>(&a)";
    static constexpr UINT kKindText = IDS_SDK_PDA_KIND;

    COrvexDAD_PDADetectorRWConfig() = default;
    COrvexDAD_PDADetectorRWConfig(const COrvexDAD_PDADetectorRWConfig&) = default;
    COrvexDAD_PDADetectorRWConfig& operator=(const COrvexDAD_PDADetectorRWConfig& other) {
        CKindSubDeviceRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    using CKindSubDeviceRWConfig::operator=;
};
