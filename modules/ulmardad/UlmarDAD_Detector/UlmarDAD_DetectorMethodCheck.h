// The UlmarDAD channel method's check against the instrument: the channel's
// wavelength within the model's range, the A/B threshold within 0.5 to
// 999.99 mAU (whatever the D function, since the instrument takes it
// anyway), and the time constant among those the firmware offers. Every rule
// runs and each failure appends its message, so the user sees every problem
// at once.
//
// The channel subdevice's CheckMethod runs the runtime's base check first
// and, when that passed, calls UlmarDADCheckDetectorMethodOf under the
// device's lock (the connect and the setup dialog change the read-only
// configuration on other threads). Station's or window thread.
#pragma once

#include "MethodCheck.h"
#include "UlmarDAD_DetectorMethodLimits.h"

class CMethod;
class CUlmarDADCommonDetectorMethod;
class CUlmarDAD_DetectorSpecificMethod;

// The threshold's bounds, mAU.
constexpr double kUlmarDADMinDThreshold = 0.5;
constexpr double kUlmarDADMaxDThreshold = 999.99;

// Appends the messages of the failed rules to `check`; its result is then 0.
void UlmarDADCheckDetectorMethod(const CUlmarDADCommonDetectorMethod& common,
                                 const CUlmarDAD_DetectorSpecificMethod& specific, const UlmarDADMethodLimits& limits,
                                 CMethodCheck& check);

// The module's part of the subdevice's check: the method must be an UlmarDAD
// channel method with both parts ("pMethod", "pCommon", "pSpecific") and the
// read-only configuration must answer the limits ("pRO"); what is missing is
// reported and fails the method (0, nothing appended). Otherwise 1 when the
// method passes, else 0 with the messages appended to `errors`.
long UlmarDADCheckDetectorMethodOf(const CMethod* method, const CROConfig* roConfig, CString& errors);
