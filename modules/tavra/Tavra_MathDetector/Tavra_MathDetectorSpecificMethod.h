// The part of a Tavra MathDetector method that belongs to the channel.
#pragma once

#include "TavraSignFlagsSpecificMethod.h"

class CTavra_MathDetectorSpecificMethod : public CTavraSignFlagsSpecificMethod<CTavra_MathDetectorSpecificMethod> {
public:
    static constexpr LPCTSTR kClassName = L"Tavra_MathDetectorSpecificMethod";
    static constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorMethod";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorSpecificMethod *>(&a)";
    using CTavraSignFlagsSpecificMethod<CTavra_MathDetectorSpecificMethod>::operator=;
};
