// The records of the Pemra collector's calibration, motion and diagnostic
// commands (0x0201, 0x0250-0x0260, 0x02E0) in host order, and their pure
// decoders; the command chains that read them are CPemraProtocol's. Plain
// values; the information report reads them on the window thread.
#pragma once

#include <optional>

#include "kvo/win/types.h"

struct PEMRA_CALIBRATION {
    LONG MinPos[2] = {};  // x, y; motor steps
    LONG MaxPos[2] = {};
    float RefPos[2] = {};  // mm
    float HomePos[2] = {};
    float RackGapX = 0.0f;
    float StepsPerMm[2] = {};
};

struct PEMRA_MOTION {
    float MinSpeed[2] = {};  // x, y; mm/s
    float MaxSpeed[2] = {};
    float Acceleration[2] = {};  // mm/s^2
    float Deceleration[2] = {};
};

struct PEMRA_DIAGNOSTICS {
    WORD SupplyMv = 0;
    BYTE TemperatureC = 0;
    WORD LeakMv[4] = {};  // low S, high S, low R, high R
    WORD ValvesMv = 0;
    WORD ValvesMa = 0;
    BYTE Opto = 0;  // bit 0 X, bit 1 Y: set = closed
    // Motor travel in whole millimetres once divided by the steps-per-mm
    // coefficients; steps as read before that.
    double Travel[2] = {};
    // False for an axis whose coefficient is 0, negative or not a number:
    // its travel in millimetres is unknown, not infinite.
    bool TravelKnown[2] = {true, true};
    DWORD ValveSwitches = 0;
    DWORD RunTimeS = 0;
};

// Used when the collector does not answer its coefficients.
constexpr float PEMRA_DEFAULT_STEPS_PER_MM = 420.0f;
constexpr int PEMRA_DIAGNOSTICS_SIZE = 56;

// A big-endian IEEE 754 single.
float PemraFloatAt(const BYTE* p);
// The diagnostic record (PEMRA_DIAGNOSTICS_SIZE bytes), travel in steps.
PEMRA_DIAGNOSTICS DecodePemraDiagnostics(const BYTE* record);
// Each axis's travel from steps to whole millimetres by its coefficient.
void ApplyPemraStepsPerMm(PEMRA_DIAGNOSTICS& diagnostics, const float stepsPerMm[2]);
