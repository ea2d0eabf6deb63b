// CUlmarDAD_DetectorState: the state of one UlmarDAD channel - the
// diode-array state of units/DADState (device state, 32-bit error word,
// their texts and severity) under the module's name. Made by the factory,
// owned by its channel; the poll writes it, the station and the monitor
// read it, each value under the state's lock.
#pragma once

#include "DADDetectorState.h"

class CUlmarDAD_DetectorState : public CDADDetectorState {};
