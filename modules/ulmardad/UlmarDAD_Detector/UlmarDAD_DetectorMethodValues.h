// The value lists of the UlmarDAD channel method that the check, the page and
// the print share: the sampling rates with the rate matching and the peak
// width each resolves, the time constants, the D-channel functions and the
// lamp choices. An index outside a list has no text of its own and is shown
// as its number, so a method from a damaged file still says what it holds.
// Read-only tables; any thread (the texts load from the module's strings).
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// The instrument's rates, fastest first; the 0 ends the list.
inline constexpr int kUlmarDADRateCount = 5;
extern const double g_dUlmarDADRates[kUlmarDADRateCount + 1];

// The table rate nearest to `rate` by ratio (of two equally near the first):
// its index and the table value replace the arguments. A rate that is not
// above 0 is reported ("dRate>0") and left, as is `index`; false then.
bool UlmarDADMatchRate(double& rate, unsigned& index);

// The narrowest peak, in minutes at its base, the rate at `index` resolves
// (20 samples); 0 outside the table.
double UlmarDADMinPeakWidth(int index);
// The hint under the page's rate list; empty outside the table.
CString FormatUlmarDADMinPeakWidth(int index);

// Time constants: all of them on new firmware and QOR devices, otherwise up
// to "2 s".
inline constexpr int kUlmarDADTimeConstantCount = 7;
inline constexpr int kUlmarDADShortTimeConstantCount = 4;
extern const LPCTSTR g_szUlmarDADTimeConstants[kUlmarDADTimeConstantCount + 1];
inline int UlmarDADTimeConstantsOffered(bool all) {
    return all ? kUlmarDADTimeConstantCount : kUlmarDADShortTimeConstantCount;
}
CString UlmarDADTimeConstantText(long index);

// D-channel functions by DFunction (ULMARDAD_DFUNC_*).
inline constexpr int kUlmarDADDFunctionCount = 9;
extern const LPCTSTR g_szUlmarDADDFunctions[kUlmarDADDFunctionCount + 1];
CString UlmarDADDFunctionText(long index);

// Lamp choices by LampState; the 0 ends the list.
extern const UINT g_nUlmarDADLampStateIds[4];
CString UlmarDADLampStateText(long index);

// The half widths the instrument takes.
inline constexpr long kUlmarDADMaxHalfWidth = 15;
