// UbraModelTable: the Ubra pump models - the name, largest flow and largest
// pressure of each, and which model an identification's model text names.
// The model index lives in the read-only configuration (RO_Model) and fixes
// every scale of the command lines (UbraWire.h): the pressure is counted in
// 0.01 MPa on the low-pressure heads, the flow ten times finer on the
// 10 ml/min heads. Pure functions; any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// The index a model text that names no known model maps to.
constexpr long UBRA_MODEL_UNKNOWN = -1;
// The heads whose flow is counted ten times finer (the 10 ml/min heads).
constexpr long UBRA_MODEL_S10 = 3;
constexpr long UBRA_MODEL_ZORVA10PP = 4;

// The table's name of the model; "Ubra Unknown" for an index outside it.
CString GetModelName(long index);
// ml/min and MPa; an index outside the table gives the 10 ml/min, 40 MPa head.
double GetModelMaxFlow(long index);
double GetModelMaxPressure(long index);
// The model index of an identification's model text ("UBRAS050" -> 0,
// "ZORVA010PP..." -> 4, "UBRA400" -> 7); UBRA_MODEL_UNKNOWN for a model
// word with a number the table does not know. Case-sensitive.
long ModelIndexFromText(const CString& modelText);

// The scales the model fixes on the wire.
// MPa per count of "PAr"/"PSr" (0.01 below 6.999 MPa maximum, else 0.1).
double UbraPressureScale(long index);
// Whether the flow counts are ten times finer (indexes 3 and 4).
bool UbraHasFineHead(long index);
