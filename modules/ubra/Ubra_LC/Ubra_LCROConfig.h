// The pump's record in the Ubra device's read-only configuration: the
// runtime's subdevice part under the Ubra class name. Held by value in
// CUbraROConfig (one per pump); station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CUbra_LCROConfig : public CKindSubDeviceROConfig<CUbra_LCROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Ubra_LCROConfig";
    static constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUbra_LCROConfig *>(& a)";
    static constexpr int kAssignLine = 1;
    static constexpr int kCompareLine = 2;
    using CKindSubDeviceROConfig<CUbra_LCROConfig>::operator=;
};
