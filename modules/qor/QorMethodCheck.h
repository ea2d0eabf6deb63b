// The method checks of the Qor channels: every check runs and each failure
// adds its message (res/subdevices.rc) on its own line, so the user sees all
// problems of a method at once. Limits come from the instrument's read-only
// configuration and the model classes. Pure; the station's thread calls them
// through the subdevices' CheckMethod, tests directly.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CQorCommonDetectorMethod;
class CQorROConfig;
class CQorRWConfig;

// The Detector's settings: the PDA sample rate the line carries, bandwidth,
// D threshold, time constant, the wavelengths of the model's channels, and
// on series-18 instruments the output thresholds and analog offsets.
// 1 accepted, 0 refused.
long CheckQorDetectorMethod(const CQorCommonDetectorMethod& method, const CQorROConfig& ro, const CQorRWConfig& rw,
                            CString& errors);
// The PDA's scan range within the instrument's wavelengths, start first.
long CheckQorPdaMethod(const CQorCommonDetectorMethod& method, const CQorROConfig& ro, CString& errors);
