// The audit of an edited Gantu pump method: when the station takes the method
// back from the pump channel's property control and it differs from the
// method as it was handed over, every setting of the pump's own part
// (CGantu_LCSpecificMethod) that changed becomes one line - its string id
// and its finished text, old value before new - in a fixed order: the
// auxiliary pump's set-up first (only when the pump has one), then the
// pump's settings as the instrument groups them. The property control's
// method-change hook writes each line through the device's message report;
// nothing here touches a window or a device. Pure; window thread.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CGantu_LCSpecificMethod;
class CUserUnits;

struct GantuAuditLine {
    UINT id = 0;
    CString text;
};

// The lines for the change from `before` to `after`. `channelCount` (1 to 4)
// is how many solvent channels the pump uses: the auxiliary composition
// shows and compares only those. `auxPump` says whether the pump is run as
// an auxiliary pump. Flows and pressures are shown in `units` (the channel's
// user units) with their unit texts; the method holds ml/min and MPa. Real
// values differ when they are 1e-6 or more apart; a value outside its list
// is named by its number.
std::vector<GantuAuditLine> GantuMethodAuditLines(const CGantu_LCSpecificMethod& before,
                                                  const CGantu_LCSpecificMethod& after, int channelCount,
                                                  bool auxPump, const CUserUnits& units);

// "A70.0%B30.0%": the auxiliary composition over the first `channelCount`
// channels, as the audit names it.
CString GantuAuditComposition(const double shares[], int channelCount);
