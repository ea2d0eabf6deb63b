// What the fraction method's four pages share: the rules that hold no
// window (the tube summary of two rack types with the tube edits' range,
// the beep mask's four panel bits - the instrument's other bits stay as
// stored - and the flow edit's decimals and range in the user's flow unit),
// the check that a page has its method and collector record, and the
// filling of their drop lists from the method's choice lists. Window thread.
#pragma once

#include <afxwin.h>

#include <cstddef>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CPemra_FRCMethod;
class CSubDeviceRWConfig;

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

// True when the page has both; otherwise the missing one is reported under
// the page's `source` ("pM", "pSDRW") and the page exchanges nothing.
bool HasPemraPageParts(const CPemra_FRCMethod* method, const CSubDeviceRWConfig* record, LPCTSTR source);

// Refills list `id` with the texts of string ids `ids`.
void FillPemraChoiceCombo(HWND page, int id, const UINT* ids, std::size_t count);
template <std::size_t N>
void FillPemraChoiceCombo(HWND page, int id, const UINT (&ids)[N]) {
    FillPemraChoiceCombo(page, id, ids, N);
}
// The rack types' and brightness levels' lists.
void FillPemraRackCombo(HWND page, int id);
void FillPemraBrightnessCombo(HWND page, int id);
