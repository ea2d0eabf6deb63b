// Identifiers of the Qor Detector monitor panel (monitor.rc): the dialog,
// its items, the lamp icons and the panel's texts.
#pragma once

#define IDD_QOR_DETECTOR_MONITOR 1101

// The monitor base's status button ("HW Status").
#define IDC_QOR_MON_HW_STATUS 214

#define IDC_QOR_MON_INPUT1 2066
#define IDC_QOR_MON_INPUT2 2067
#define IDC_QOR_MON_OUTPUT1 2068
#define IDC_QOR_MON_IN1_LABEL 2069
#define IDC_QOR_MON_IN2_LABEL 2070
#define IDC_QOR_MON_OUT1_LABEL 2071
#define IDC_QOR_MON_OUT2_LABEL 2072
#define IDC_QOR_MON_STATE 2200
#define IDC_QOR_MON_LAMP_INDICATOR 2201
#define IDC_QOR_MON_LAMP 2202
#define IDC_QOR_MON_AUTOZERO 2203
#define IDC_QOR_MON_WL_FIRST 2204     // channels A-D: 2204-2207
#define IDC_QOR_MON_VALUE_FIRST 2208  // channels A-D: 2208-2211
#define IDC_QOR_MON_OUTPUT2 2212
#define IDC_QOR_MON_INFO 2213
#define IDC_QOR_MON_ERRORS 2214
#define IDC_QOR_MON_DECODE 2215
#define IDC_QOR_MON_SCAN 2216
#define IDC_QOR_MON_SCAN_CCD 2217
#define IDC_QOR_MON_RATE 2220

// Lamp indicator icons: grey (off), green (on), yellow (lamp starting or
// calibrating); the ids the shared indicator (units/MyControls) loads.
#define IDI_QOR_LAMP_OFF 651
#define IDI_QOR_LAMP_ON 652
#define IDI_QOR_LAMP_OTHER 653

// Texts.
#define IDS_QOR_MON_WARNING 3713
#define IDS_QOR_MON_LAMP_OFF 3715
#define IDS_QOR_MON_LAMP_ON 3716
#define IDS_QOR_MON_ASK_AUTOZERO 3718
#define IDS_QOR_MON_ASK_OPERATION 3719
#define IDS_QOR_MON_NO_ERROR 3720
#define IDS_QOR_MON_DECODE_ERRORS 3721
#define IDS_QOR_MON_CCD_SCAN_FAILED 3761
#define IDS_QOR_MON_SCAN_FAILED 3762
#define IDS_QOR_MON_AUDIT_AUTOZERO 3951
