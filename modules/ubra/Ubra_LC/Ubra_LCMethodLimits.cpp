#include "Ubra_LCMethodLimits.h"

#include "DataClass.h"
#include "UbraModelTable.h"

// One table serves the wire's scales and the method's limits, so a method
// is checked against the same head the pump is driven as.
UbraMethodLimits UbraModelLimits(long index) {
    UbraMethodLimits limits;
    limits.maxFlow = GetModelMaxFlow(index);
    limits.maxPressure = GetModelMaxPressure(index);
    limits.modelName = GetModelName(index);
    return limits;
}

bool GetUbraMethodLimits(const CROConfig* config, UbraMethodLimits& limits) {
    auto* model = dynamic_cast<const IUbraROMethodSource*>(config);
    if (!model) return false;
    limits = UbraModelLimits(model->GetUbraModelIndex());
    return true;
}
