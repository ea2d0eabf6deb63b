// Identifiers of the Pemra collector's monitor panel (monitor.rc): panel 1101,
// its items and the texts of its lines and boxes. The information and log
// dialogs are the framework's templates 663 and 664.
#pragma once

#define IDD_PEMRA_FRC_MONITOR 1101

// The monitor base's status button ("HW Status").
#define IDC_PEMRA_MON_HW_STATUS 214

#define IDC_PEMRA_MON_STATE 2200
#define IDC_PEMRA_MON_FLOW 2201
#define IDC_PEMRA_MON_TUBE 2202
#define IDC_PEMRA_MON_LAST_VOLUME 2204
#define IDC_PEMRA_MON_NEXT 2205
#define IDC_PEMRA_MON_START 2207
#define IDC_PEMRA_MON_RESUME 2208
#define IDC_PEMRA_MON_RESET 2210
#define IDC_PEMRA_MON_COLLECT_ALL 2212
#define IDC_PEMRA_MON_WASTE_ALL 2213
#define IDC_PEMRA_MON_STOP 2214
#define IDC_PEMRA_MON_INFO 2215
#define IDC_PEMRA_MON_LOG 2216
#define IDC_PEMRA_MON_TEST 2217
#define IDC_PEMRA_MON_INPUT1 2218
#define IDC_PEMRA_MON_INPUT2 2219
#define IDC_PEMRA_MON_INPUT3 2220
#define IDC_PEMRA_MON_OUTPUT 2221
#define IDC_PEMRA_MON_ERRORS 2222
#define IDC_PEMRA_MON_WARNINGS 2223
#define IDC_PEMRA_MON_DECODE_ERRORS 2224
#define IDC_PEMRA_MON_DECODE_WARNINGS 2225

// Operator action recorded by "Reset" (the other buttons' are the worker's).
#define IDS_PEMRA_MON_MANUAL_RESET 3667

// Texts of the panel's boxes.
#define IDS_PEMRA_MON_WARNING 3751
// 3752 "Error" and 3763 "Saving file failed!" are the report dialogs' (res/reports.rc).
#define IDS_PEMRA_MON_NO_ERROR 3757
#define IDS_PEMRA_MON_DECODE_ERRORS 3758
#define IDS_PEMRA_MON_NO_WARNING 3759
#define IDS_PEMRA_MON_DECODE_WARNINGS 3760
#define IDS_PEMRA_MON_ASK_INFO 3761
#define IDS_PEMRA_MON_ASK_LOG 3762

// Lines of the panel.
#define IDS_PEMRA_MON_HOME 3800
#define IDS_PEMRA_MON_UNDEFINED 3801
#define IDS_PEMRA_MON_COLLECTING 3802
