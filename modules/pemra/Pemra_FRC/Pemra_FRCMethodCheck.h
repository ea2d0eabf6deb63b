// The checks a fraction method must pass before a run: racks and tubes,
// flow and dead volume, every row of the fraction table, and the digital
// input modes the collector's firmware knows. Every check runs and appends
// its message, so the user sees all problems of a method at once.
//
// The collector subdevice's CheckMethod runs the runtime's check first,
// makes sure it has its method and user configuration, and then calls this
// with what it knows of the collector; pure otherwise, any thread.
#pragma once

#include "Pemra_FRCMethod.h"

class CUserUnits;

struct PemraMethodCheckContext {
    // The firmware text without its points as a number; 100 when there is
    // no read-only configuration.
    long firmwareNumber = 100;
    // The subdevice's units: flows are compared and shown in its flow unit.
    const CUserUnits* units = nullptr;
    // The LC method the subdevice follows has a gradient table.
    bool lcGradient = false;
};

// Limits of the method's values.
inline constexpr double kPemraMinFlow = 0.1;  // ml/min
inline constexpr double kPemraMaxFlow = 300.0;
inline constexpr double kPemraMaxDeadVolume = 1000.0;  // ml
inline constexpr double kPemraMinFractionVolume = 0.1;  // ml
// The first firmware with the level and pulse modes of the digital inputs.
inline constexpr long kPemraInputModesFirmware = 107;
inline constexpr int kPemraFirstNewInputMode = 3;

// 1 when every check passed, else 0 with one message per failed check
// appended to `methodErrors`.
long CheckPemraFRCMethod(const CPemra_FRCMethod& method, const PemraMethodCheckContext& context,
                         CString& methodErrors);
