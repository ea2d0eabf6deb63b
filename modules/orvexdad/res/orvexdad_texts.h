// Identifiers of the OrvexDAD texts (texts.rc) that the module names itself:
// the lamp-state choices of the method. The instrument's state, error-bit
// and absorbance texts in the same script keep the ids of the diode-array
// unit (units/DADState/DADTexts.h).
#pragma once

#define IDS_ORVEXDAD_LAMP_KEEP 3749     // LampState 0
#define IDS_ORVEXDAD_LAMP_ON 3750       // 1
#define IDS_ORVEXDAD_LAMP_OFF 3751      // 2
// The spectral channel's axis texts (the framework's IDS_PDA_* of
// PDADetectorChannel.h): without them its spectra reach the station with
// no unit.
#define IDS_ORVEXDAD_PDA_UNIT_AU 2538
#define IDS_ORVEXDAD_PDA_AXIS_ABSORBANCE 2539
#define IDS_ORVEXDAD_PDA_AXIS_WAVELENGTH 3001
#define IDS_ORVEXDAD_PDA_UNIT_NM 3002
