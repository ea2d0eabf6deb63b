// Small value functions that the method pages, the method checks, the
// method report and the information dialogs share.
#pragma once

#include "OutputModes.h"
#include "TavraPars.h"
#include "kvo/win/cstring.h"

// The rates (Hz) and time constants (s) the pages offer, each ended by 0.
extern const double s_dTavra_DetectorRates[8];
extern const double s_dTavra_DetectorTCs[11];

// The allowed sample rates (Hz) and time constants (s) of a speed mode
// (0 SLOW, 2 FAST, anything else MIDD), each ended by 0.
const double* GetTavraRateList(int speedMode);
const double* GetTavraTimeConstantList(int speedMode);

// Places a stored rate (Hz; 0 counts as 1) into the page's rate list: the
// entry with the smallest ratio max(v/r, r/v) wins, the smaller on a tie.
// The rate takes the entry's value, the index its position 0..6.
void FindBestRate(WORD& rate, int& index);
// The same over the time constants; the value is in ms (0 counts as 1 s).
void FindBestTimeConstant(WORD& timeConstantMs, int& index);

// Which threshold a digital output's mode uses: IsOutputUsedByMode of
// OutputModes.h (sdk), shared with the other detector modules.

// The width in minutes of a peak base covered by 20 samples at the rate of
// the page's list position; 0 for a position outside the list.
double GetMinPeakWidth(int rateIndex);
// "(Min. peak width at base %.4lf min)", empty when there is no width.
CString FormatMinPeakWidth(int rateIndex);

// Membership and texts of lists ended by their first entry <= 0 (a null
// list is empty).
bool IsValueInList(WORD value, const double* list);
CString FormatValueList(const double* list);
bool IsMsValueInSecondsList(WORD valueMs, const double* list);
CString FormatSecondsList(const double* list);

// The serial line rate the instrument needs to send the channel data (and
// the spectra, with a spectrum record); 16800 without a configuration.
// A spectrum no line can carry (stop below start, or beyond 32 bits) gives
// kUnreachableBaudRate.
constexpr DWORD kUnreachableBaudRate = 0xFFFFFFFFu;
DWORD GetRequiredBaudRate(const TAVRA_CONFIG_PARS* config, const TAVRA_SPECTRUM_PARS* spectrum);

// Replaces the characters a file name cannot hold (< > : / \ | ? * and the
// double quote) by underscores.
void MakeValidFileName(CString& name);
