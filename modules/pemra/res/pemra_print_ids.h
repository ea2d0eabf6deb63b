// Identifiers of the fraction-method report's texts (print.rc) and of the
// fraction table's column headers, which the report and the table grid share.
#pragma once

#define IDS_PEMRA_MODEL_NAME 2150        // "Pemra", the title when the station names no device
#define IDS_PEMRA_PRN_FLOW_BY 3700
#define IDS_PEMRA_PRN_FLOW_RATE 3701
#define IDS_PEMRA_PRN_DEAD_VOLUME 3702
#define IDS_PEMRA_PRN_RACK 3703          // "Rack %c"
#define IDS_PEMRA_PRN_START_TUBE 3705
#define IDS_PEMRA_PRN_LAST_TUBE 3706
#define IDS_PEMRA_PRN_RESET_AT 3707
#define IDS_PEMRA_PRN_LEAKAGE_USE 3716
#define IDS_PEMRA_PRN_REMOTE_KEYLOCK 3717
#define IDS_PEMRA_PRN_DIG_INPUT_MODE 3719   // "Dig. Input %c Mode"
#define IDS_PEMRA_PRN_DIG_OUTPUT_MODE 3720  // "Dig. Output %c Mode"
#define IDS_PEMRA_PRN_ANALOG_INPUT_MODE 3721
#define IDS_PEMRA_PRN_BRIGHTNESS 3728
#define IDS_PEMRA_PRN_SOUND_SETTINGS 3731
#define IDS_PEMRA_PRN_TITLE 3750         // "%s Method - %s (SN:%s)"
#define IDS_PEMRA_PRN_AFTER_LAST 3865

// Fraction table headers, column 1 .. 11 (3804 + column - 1).
#define IDS_PEMRA_FC_HEADER_FIRST 3804
#define IDS_PEMRA_FC_HEADER_LAST 3814
