// The user's record of the Pemra collector subdevice: the runtime's part
// (index, name) only; the first collector's name is the instrument's label
// in the setup dialog. Its kind text is the runtime's collector caption.
// Held by value in CPemraRWConfig; station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"

class CPemra_FRCRWConfig : public CKindSubDeviceRWConfig<CPemra_FRCRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Pemra_FRCRWConfig";
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CPemra_FRCRWConfig *>(&a)";
    static constexpr UINT kKindText = IDS_SDK_FRC_KIND;
    using CKindSubDeviceRWConfig<CPemra_FRCRWConfig>::operator=;
};
