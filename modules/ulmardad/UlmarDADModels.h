// The UlmarDAD model table: what the model letter of the "#MDr" reply fixes
// - the channel count, the serial baud rate, the wavelength range and the
// text shown to the user. The user configuration answers through it; the
// protocols, the device and the check read it. Constant data, any thread.
//
// The Qor models (indexes 8 to 10) end their range at the number in the last
// three characters of the device type text ("QOR620" ends at 620 nm).
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : int { ULMARDAD_MODEL_COUNT = 11, ULMARDAD_MAX_CHANNELS = 4 };

// Index of a model letter; a letter the table lacks ("G" among them) is
// model 0 ("A").
int UlmarDADModelFromLetter(char letter);
// The letter of a model index; "A" for 0 and any index outside 1 to 10.
char UlmarDADLetterOfModel(int model);
// An index outside the table answers as model 0.
int UlmarDADChannelCount(int model);
long UlmarDADBaudRate(int model);
int UlmarDADShortestWavelength(int model);
int UlmarDADLongestWavelength(int model, const CString& deviceType);
bool IsUlmarDADQorModel(int model);
// The table text; with `sendo` the UlmarDAD word becomes the Sendo word,
// otherwise "QOR" becomes the device type text.
CString UlmarDADModelText(int model, bool sendo, const CString& deviceType);
