// Identifiers of the Ulvo method print (print.rc): the module's name for the
// title line, the labels of the settings rows and the wavelength program's
// title and headings. The yes/no texts are in ulvo_audit_ids.h.
#pragma once

#define IDS_ULVO_MODEL_NAME 2150            // "Ulvo", the title when the station names no device
#define IDS_ULVO_PRN_WAVELENGTH 3703
#define IDS_ULVO_PRN_SAMPLING_RATE 3704
#define IDS_ULVO_PRN_TIME_CONSTANT 3705
#define IDS_ULVO_PRN_D2_LAMP 3706
#define IDS_ULVO_PRN_W_LAMP 3707
#define IDS_ULVO_PRN_NEGATIVE_RANGE 3708
#define IDS_ULVO_PRN_AO_RANGE 3709
#define IDS_ULVO_PRN_AO_RATIO 3710
#define IDS_ULVO_PRN_AO_OFFSET 3711
#define IDS_ULVO_PRN_LEAKAGE_USE 3712
#define IDS_ULVO_PRN_REMOTE_KEYLOCK 3713
#define IDS_ULVO_PRN_START_AUTOZERO 3714
#define IDS_ULVO_PRN_PREHEAT_TIME 3715
#define IDS_ULVO_PRN_LAMP_USE 3716
#define IDS_ULVO_PRN_LAMP_TURN_MODE 3717
#define IDS_ULVO_PRN_OPT_FILTER 3718
#define IDS_ULVO_PRN_FAN_MODE 3719
#define IDS_ULVO_PRN_FAN_VOLTAGE 3720
#define IDS_ULVO_PRN_FAN_SPEED 3721
#define IDS_ULVO_PRN_ILLUM_TEMPER 3722      // also the label of the page's temperature edit
#define IDS_ULVO_PRN_BRIGHTNESS 3723
#define IDS_ULVO_PRN_ABS_UNIT 3724
#define IDS_ULVO_PRN_ABS_PRECISION 3725
#define IDS_ULVO_PRN_DIG_INPUT_MODE 3726    // "Dig. Input %c Mode"
#define IDS_ULVO_PRN_DIG_OUTPUT_MODE 3727   // "Dig. Output %c Mode"
#define IDS_ULVO_PRN_THRESHOLD 3729         // "Threshold %c"
#define IDS_ULVO_PRN_WL_CHG_AUTOZERO 3730
#define IDS_ULVO_PRN_SOUND_SETTINGS 3731
#define IDS_ULVO_PRN_TITLE 3732             // "%s Method - %s (SN:%s)"
#define IDS_ULVO_PRN_PROGRAM_TITLE 3733     // "Wavelength Program - %s (SN:%s)"
#define IDS_ULVO_PRN_PROGRAM_TIME 3734
#define IDS_ULVO_PRN_PROGRAM_WAVELENGTH 3735
