// The Gantu pump channel's method check against the pump's limits: the
// gradient's total flow and the method's pressure limits for a gradient
// pump, the auxiliary pump's set-up (or, for a change of its flow, that flow
// alone), then the checks every pump method needs: pulsation, solvents
// limit, I/O modes by firmware and the valve map. Every check runs and each
// failure appends one message of the module's string table, so the user
// sees every problem at once.
//
// Pure: the channel (CGantu_LC::CheckMethod) gathers the inputs under the
// device's lock and calls it on the caller's thread (station or window).
#pragma once

#include <vector>

#include "MethodCheck.h"
#include "PumpGradient.h"
#include "PumpStatus.h"

class CGantu_LCSpecificMethod;
class CUserUnits;

// The check kind of a change of the auxiliary pump's flow alone.
constexpr long GANTU_CHECK_AUX_FLOW_CHANGE = 6;

struct GantuLCCheckInput {
    const CGantu_LCSpecificMethod* specific = nullptr;
    // The method's common low and high pressure limits (MPa) and the unit
    // they are kept in.
    double lowLimit = 0.0;
    double highLimit = 0.0;
    long limitUnit = 0;
    // Each channel's steps (its flow at each row's time), channels A to D.
    std::vector<std::vector<CPumpGradientStep>> channelSteps;
    PumpLimits limits;
    LONG firmware = 0;
    bool auxPump = false;
    bool master = false;
    long kind = 0;
    // The flow a change of the auxiliary pump's flow asks for (ml/min).
    double auxFlowChange = 0.0;
    CString pumpName;  // the pump's name (identification, else the device's)
    CString subName;   // the channel's own name
    const CUserUnits* units = nullptr;
};

// Appends the messages of the failed checks to `check`. False (reported)
// when the input lacks what the check needs: the method then cannot pass.
bool GantuCheckLCMethod(const GantuLCCheckInput& in, CMethodCheck& check);
