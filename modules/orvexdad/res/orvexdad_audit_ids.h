// Identifiers of the OrvexDAD method-change messages (audit.rc): one sentence
// per changed setting of a channel or spectral method, and the yes/no texts
// that the audit and the method prints share.
#pragma once

#define IDS_ORVEXDAD_CHG_RATE 3036          // "Rate was changed from %.2f to %.2f %s."
#define IDS_ORVEXDAD_CHG_RANGE 3037         // range in the stored units
#define IDS_ORVEXDAD_CHG_RANGE_SCALED 3038  // range in the display units, then in the stored ones
#define IDS_ORVEXDAD_CHG_TIME_CONST 3043
#define IDS_ORVEXDAD_CHG_WAVELENGTH 3045    // "Wavelength%c was changed from %d to %d %s."
#define IDS_ORVEXDAD_CHG_LAMP_STATE 3046
#define IDS_ORVEXDAD_CHG_AUTOZERO 3047
#define IDS_ORVEXDAD_CHG_SCAN_START 3048
#define IDS_ORVEXDAD_CHG_SCAN_END 3049
#define IDS_ORVEXDAD_YES 3754
#define IDS_ORVEXDAD_NO 3755
