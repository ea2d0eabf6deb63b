// The user's record of the Nerio collector subdevice: the runtime's part
// (index, channel name, the user's units - the flow unit of the method page,
// print and check among them). Its kind text, and default name, is "FC".
// Held by value in CNerioRWConfig; station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "nerio_texts.h"

class CNerio_FRCRWConfig : public CKindSubDeviceRWConfig<CNerio_FRCRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Nerio_FRCRWConfig";
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CNerio_FRCRWConfig *>(&a)";
    static constexpr UINT kKindText = IDS_NERIO_FC_KIND;
    using CKindSubDeviceRWConfig<CNerio_FRCRWConfig>::operator=;
};
