// Identifiers of the OrvexDAD channel monitor (monitor.rc): dialog 1102, its
// controls and the texts of its display and commands. The state texts 3760
// to 3764 and "OVER" (3766) are the diode-array unit's (texts.rc).
#pragma once

#define IDD_ORVEXDAD_MONITOR 1102

#define IDC_ORVEXDAD_MON_LAMP 2070
#define IDC_ORVEXDAD_MON_STATE 2071
#define IDC_ORVEXDAD_MON_AUTOZERO 2072
#define IDC_ORVEXDAD_MON_WAVELENGTH_A 2073  // to 2076 for D
#define IDC_ORVEXDAD_MON_VALUE_A 2077       // to 2080 for D
#define IDC_ORVEXDAD_MON_SCAN 2081
#define IDC_ORVEXDAD_MON_REPORT 2082
#define IDC_ORVEXDAD_MON_ERRORS 2083
#define IDC_ORVEXDAD_MON_DECODE 2084
#define IDC_ORVEXDAD_MON_ABS_SCAN 2085
#define IDC_ORVEXDAD_MON_INT_SCAN 2086

#define IDS_ORVEXDAD_MON_CHG_AUTOZERO 3050    // "Manual autozero was done during analysis."
#define IDS_ORVEXDAD_MON_WARNING 3736
#define IDS_ORVEXDAD_MON_ERROR 3737
#define IDS_ORVEXDAD_MON_DECODE_CAPTION 3739
#define IDS_ORVEXDAD_MON_ASK_AUTOZERO 3742
#define IDS_ORVEXDAD_MON_ASK_REPORT 3744
#define IDS_ORVEXDAD_MON_REPORT_FAILED 3745
#define IDS_ORVEXDAD_MON_LAMP_OFF 3756        // "Turn Lamp Off"
#define IDS_ORVEXDAD_MON_LAMP_ON 3757         // "Turn Lamp On"
#define IDS_ORVEXDAD_MON_UNDER 3767
#define IDS_ORVEXDAD_MON_SCAN_FAILED 3771
#define IDS_ORVEXDAD_MON_REPORT_CAPTION 3772
