// A signal subdevice's record in the device's user configuration: the
// runtime's subdevice part under the RiloHID class name, named "Input
// Signal" by default (the module's text of its entries). Held by value in
// CRiloHIDRWConfig (four); station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "rilohid_texts.h"

class CRiloHID_SignalAuxiliaryRWConfig : public CKindSubDeviceRWConfig<CRiloHID_SignalAuxiliaryRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"RILOHID_SignalAuxiliaryRWConfig";
    static constexpr LPCTSTR kSource = L"RiloHID_SignalAuxiliary\\CRiloHID_SignalAuxiliaryRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CRiloHID_SignalAuxiliaryRWConfig *>(& a)";
    static constexpr UINT kKindText = IDS_RILOHID_INPUT_SIGNAL;
    using CKindSubDeviceRWConfig<CRiloHID_SignalAuxiliaryRWConfig>::operator=;
    using CKindSubDeviceRWConfig<CRiloHID_SignalAuxiliaryRWConfig>::SetDefault;
};
