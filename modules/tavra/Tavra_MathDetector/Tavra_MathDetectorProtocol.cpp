/*
 * Hands the subdevice to the common protocol base and gives it back as the math channel's type.
 */
#include "Tavra_MathDetectorProtocol.h"

#include "Tavra_MathDetector.h"

CTavra_MathDetectorProtocol::CTavra_MathDetectorProtocol(CSubDevice* subDevice)
    : CTavraSubDeviceProtocol<CDetectorProtocol>(subDevice) {}
CTavra_MathDetectorProtocol::~CTavra_MathDetectorProtocol() = default;

// A subdevice of another class raises the assertion and yields null.
CTavra_MathDetector* CTavra_MathDetectorProtocol::GetSubDevice() const {
    auto* p = dynamic_cast<CTavra_MathDetector*>(CDetectorProtocol::GetSubDevice());
    KVO_ASSERT(p != nullptr);
    return p;
}
