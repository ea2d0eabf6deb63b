// A signal subdevice's record in the device's read-only configuration: the
// runtime's subdevice part under the RiloHID class name. Held by value in
// CRiloHIDROConfig (four); station and window threads.
#pragma once

#include "SubDeviceROConfigT.h"

class CRiloHID_SignalAuxiliaryROConfig : public CKindSubDeviceROConfig<CRiloHID_SignalAuxiliaryROConfig> {
public:
    static constexpr LPCTSTR kClassName = L"RILOHID_SignalAuxiliaryROConfig";
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryROConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CRiloHID_SignalAuxiliaryROConfig *>(& a)";
    static constexpr int kAssignLine = 1;
    static constexpr int kCompareLine = 2;
    using CKindSubDeviceROConfig<CRiloHID_SignalAuxiliaryROConfig>::operator=;
};
