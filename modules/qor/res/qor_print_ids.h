// Identifiers of the Qor method reports' texts (print.rc). The value texts
// the reports share with the method pages (lamp state, leak mode, input and
// output modes, key lock, negative range, ratio and offset headings) keep
// their ids in qor_pages_ids.h.
#pragma once

#define IDS_QOR_PRN_CHANNEL 3700
#define IDS_QOR_PRN_WAVELENGTH 3701
#define IDS_QOR_PRN_SAMPLE_RATE 3702
#define IDS_QOR_PRN_TIME_CONSTANT 3703
#define IDS_QOR_PRN_BAND_WIDTH 3704
#define IDS_QOR_PRN_LAMP_STATE 3705
#define IDS_QOR_PRN_START_AUTOZERO 3706
#define IDS_QOR_PRN_LAMP_TURN_MODE 3707
#define IDS_QOR_PRN_D_FUNCTION 3708
#define IDS_QOR_PRN_AB_THRESHOLD 3709
#define IDS_QOR_PRN_START_WL 3710
#define IDS_QOR_PRN_STOP_WL 3711
#define IDS_QOR_PRN_TITLE 3712          // title, subdevice name, serial number
#define IDS_QOR_PRN_YES 3733
#define IDS_QOR_PRN_NO 3734
#define IDS_QOR_PRN_SOUND_KEYBOARD 3788  // .. "State change" 3792, by BeepMask bit
#define IDS_QOR_PRN_LEAKAGE_USE 3813
#define IDS_QOR_PRN_REMOTE_KEYLOCK 3814
#define IDS_QOR_PRN_NEGATIVE_RANGE 3815
#define IDS_QOR_PRN_DIG_INPUT_MODE 3816   // "%c": the input's number
#define IDS_QOR_PRN_DIG_OUTPUT_MODE 3817  // "%c": the output's number
#define IDS_QOR_PRN_THRESHOLD 3818        // "%s": S1 or S2
#define IDS_QOR_PRN_DISPLAY_SELECTION 3819
#define IDS_QOR_PRN_BRIGHTNESS 3820
#define IDS_QOR_PRN_SOUND_SETTINGS 3821
