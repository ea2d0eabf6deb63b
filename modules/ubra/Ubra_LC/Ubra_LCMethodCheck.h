// The Ubra pump's method check against the pump model's limits. A solvent
// pump checks every step of the flow it delivers and the method's maximum
// pressure limit; an auxiliary pump checks its initial flow and high
// pressure limit, or, for a change of its flow alone, that flow. Every check
// runs and each failure appends one message of the module's string table,
// so the user sees every problem at once. All bounds are inclusive; values
// are kept in ml/min and MPa and shown in the user's units.
//
// UbraCheckLCMethod is pure. UbraCheckSubDeviceMethod gathers its input from
// the pump subdevice (its user record, the device's read-only configuration
// under the device lock, the gradient of the method) and is what the
// subdevice's CheckMethod calls after the runtime's own check passed. Both
// run on the caller's thread (station or window).
#pragma once

#include <vector>

#include "MethodCheck.h"
#include "PumpGradient.h"
#include "UbraMethodFields.h"
#include "Ubra_LCMethodLimits.h"

class CLCSubDevice;
class CMethod;
class CUserUnits;

// The check kind of a change of the auxiliary pump's flow alone.
constexpr long UBRA_CHECK_AUX_FLOW_CHANGE = 6;

struct UbraLCCheckInput {
    bool auxPump = false;
    long kind = 0;
    // Auxiliary pump: the method's fields, and the flow a change of the
    // auxiliary pump's flow asks for (ml/min).
    UBRA_AUX_METHOD_FIELDS aux;
    double auxFlowChange = 0.0;
    // Solvent pump: every channel's steps of the gradient, the solvent this
    // pump delivers (its index among them) and its name, and the method's
    // pressure unit and maximum pressure limit.
    std::vector<std::vector<CPumpGradientStep>> channelSteps;
    int solvent = -1;
    CString solventName;
    long pressureUnit = 0;
    double maxPressureLimit = 0.0;

    UbraMethodLimits limits;
    CString pumpName;  // the model's name, else the device's
    CString subName;   // the subdevice's own name
    const CUserUnits* units = nullptr;
};

// Appends the messages of the failed checks to `check`. False (reported)
// when the input lacks what the check needs: the method then cannot pass.
bool UbraCheckLCMethod(const UbraLCCheckInput& in, CMethodCheck& check);

// The check of `method` for the pump subdevice `pump`, as an auxiliary pump
// when its user record says so: 1 when it passed, 0 when a message was
// added or something the check needs is missing (reported: an Ubra method
// with its pump part, the subdevice's Ubra user record).
long UbraCheckSubDeviceMethod(CLCSubDevice& pump, long kind, CMethod* method, CString& methodErrors);
