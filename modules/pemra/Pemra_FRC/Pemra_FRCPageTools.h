// The rules of the fraction method's pages that hold no window: the tube
// summary of two rack types with the tube edits' range, the beep mask's
// four panel bits (the instrument's other bits stay as stored), and the
// flow edit's decimals and range in the user's flow unit. Pure; the pages
// call them on their window thread.
#pragma once

#include "kvo/win/cstring.h"

struct PemraTubeSummary {
    int tubes = 0;         // tubes of both racks
    double volume = 0.0;   // the smaller tube volume of the racks present, 0 without racks
    int maxTube = 1;       // the start and last tube edits take 1 .. maxTube
    CString tubesText;     // "Max. Tubes %d"
    CString volumeText;    // "Max. Volume %.6g ml"
};
PemraTubeSummary GetPemraTubeSummary(int rackA, int rackB);

// `mask` with bits 0..3 taken from `panelBits` (bit n of panelBits is the
// check box of beep bit n) and every higher bit kept.
int SetPemraBeepBits(int mask, int panelBits);

// Decimals of the flow edit: none in µl/min, five in l/min, three otherwise.
int PemraFlowDecimals(long flowUnit);
// The flow edit's limits, 0.1 to 300 ml/min, in `flowUnit`.
inline constexpr double kPemraMinFlow = 0.1;
inline constexpr double kPemraMaxFlow = 300.0;
void GetPemraFlowRange(long flowUnit, double& minimum, double& maximum);
