// What the Gantu pump channel's method pages share: the read of the device's
// configurations they need (copied under the device lock, as the connecting
// thread may refresh the read-only one), the units and decimals their
// numeric fields show, the valve lists' length, and the filling of their
// drop lists from the module's value lists. Window thread.
#pragma once

#include <afxwin.h>

#include "GantuValueTexts.h"
#include "PumpStatus.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CROConfig;
class CRWConfig;
class CSubDevice;
class CUserUnits;

// The device's part of what a page shows.
struct GantuPageConfig {
    PumpLimits limits;
    int channels = 0;  // the channels in use (DB_LCCount, 1 to 4)
};

// Copies the limits of `ro` and, when `rw` is given, its channel count,
// under the lock of the subdevice's device when the page is bound to one.
// A missing read-only configuration is reported ("GetROConfig()") under
// `source` and gives false; so does a user configuration of another class
// ("pRW") when one is given.
bool ReadGantuPageConfig(CROConfig* ro, CRWConfig* rw, CSubDevice* subDevice, GantuPageConfig& out, LPCTSTR source);

// The flow and pressure unit the user sees (the runtime's codes); a code
// the runtime does not know, 0 among them, is the base unit the values
// then show in (ml/min, MPa).
long GantuShownFlowUnit(const CUserUnits& units);
long GantuShownPressureUnit(const CUserUnits& units);
// Decimals of a flow field: none in µl/min, five in l/min, three otherwise.
int GantuFlowDecimals(long flowUnit);
// Decimals of a pressure field: one in MPa and psi, none otherwise.
int GantuPressureDecimals(long pressureUnit);

// How many entries of the valve list ("0 (A)" ...) a valve combo offers:
// at least the four channels, at most the six the list names.
int GantuValveChoiceCount(long maxValves);

// Refills combo `id` of `page` with the first `count` names of `list` (all
// of them for a negative count).
void FillGantuCombo(HWND page, int id, GantuValueList list, int count = -1);
// Enables or disables item `id` of `page`.
void EnableGantuItem(HWND page, int id, bool enable);

