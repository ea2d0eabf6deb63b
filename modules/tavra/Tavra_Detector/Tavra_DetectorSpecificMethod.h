// The part of a Tavra Detector method that belongs to the channel.
#pragma once

#include "TavraSignFlagsSpecificMethod.h"

class CTavra_DetectorSpecificMethod : public CTavraSignFlagsSpecificMethod<CTavra_DetectorSpecificMethod> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_DetectorSpecificMethod";
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorMethod";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_DetectorSpecificMethod *>(&a)";
    using CTavraSignFlagsSpecificMethod<CTavra_DetectorSpecificMethod>::operator=;
};
