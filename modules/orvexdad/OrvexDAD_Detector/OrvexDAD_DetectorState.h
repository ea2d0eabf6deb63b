// COrvexDAD_DetectorState: the state of each OrvexDAD absorbance channel, the
// diode-array detectors' shared state (units/DADState) unchanged: device
// state and error word of the last poll, error severities, the lamp-off
// note. Owned by its channel; written by the poll, read by the station and
// the monitors, under the state's lock.
#pragma once

#include "DADDetectorState.h"

using COrvexDAD_DetectorState = CDADDetectorState;
