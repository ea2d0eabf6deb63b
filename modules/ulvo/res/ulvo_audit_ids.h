// Identifiers of the Ulvo method-change messages (audit.rc): one sentence per
// changed setting of the detector's method, and the yes/no texts that the
// audit and the method print share.
#pragma once

#define IDS_ULVO_CHG_RATE 3036             // "Rate was changed from %.2f to %.2f %s."
#define IDS_ULVO_CHG_WAVELENGTH 3043       // "Wavelength was changed from %.0lf to %.0lf %s."
#define IDS_ULVO_CHG_PRI_LAMP 3044
#define IDS_ULVO_CHG_SEC_LAMP 3045
#define IDS_ULVO_CHG_TIME_CONST 3046
#define IDS_ULVO_CHG_THRESHOLD 3047        // "Threshold %c was changed from %d to %d."
#define IDS_ULVO_CHG_PREHEAT 3048
#define IDS_ULVO_CHG_LAMP_USE 3049
#define IDS_ULVO_CHG_LAMP_TURN_MODE 3050
#define IDS_ULVO_CHG_OPT_FILTER 3051
#define IDS_ULVO_CHG_BRIGHTNESS 3052
#define IDS_ULVO_CHG_ABS_UNITS 3053
#define IDS_ULVO_CHG_ABS_PRECISION 3054
#define IDS_ULVO_CHG_FAN_MODE 3055
#define IDS_ULVO_CHG_FAN_SPEED 3056
#define IDS_ULVO_CHG_FAN_VOLTAGE 3057
#define IDS_ULVO_CHG_ILLUM_TEMPER 3058
#define IDS_ULVO_CHG_A_RANGE 3059
#define IDS_ULVO_CHG_A_RATIO 3060
#define IDS_ULVO_CHG_A_OFFSET 3061
#define IDS_ULVO_CHG_BEEP_SET 3062         // "Beeper flag %s was set."
#define IDS_ULVO_CHG_BEEP_CLEARED 3063
#define IDS_ULVO_CHG_LEAK_MODE 3064
#define IDS_ULVO_CHG_KEY_LOCK 3065
#define IDS_ULVO_CHG_AIN_CFG 3066
#define IDS_ULVO_CHG_DIN_CFG 3067          // "Digital input %d settings was changed from %s to %s."
#define IDS_ULVO_CHG_DOUT_CFG 3068
#define IDS_ULVO_CHG_START_AUTOZERO 3069
#define IDS_ULVO_CHG_WL_ROW_CHANGED 3070   // "Wavelength table item %d %s was changed to %s."
#define IDS_ULVO_CHG_WL_ROW_ADDED 3071
#define IDS_ULVO_CHG_WL_ROW_REMOVED 3072
#define IDS_ULVO_CHG_WL_CHG_AUTOZERO 3073
#define IDS_ULVO_CHG_NEGATIVE_RANGE 3074
