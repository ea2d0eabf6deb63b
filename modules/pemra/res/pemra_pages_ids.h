// Identifiers of the fraction method pages' texts (pages.rc): the tube
// summary of the second page.
#pragma once

#define IDS_PEMRA_PAGE_MAX_TUBES 3819    // "Max. Tubes %d"
#define IDS_PEMRA_PAGE_MAX_VOLUME 3820   // "Max. Volume %.6g ml"

// Page templates and their captions.
#define IDD_PEMRA_FRC_PAGE1 1001
#define IDD_PEMRA_FRC_PAGE2 1002
#define IDD_PEMRA_FRC_PAGE3 1003
#define IDD_PEMRA_FRC_PAGE4 1004
#define IDS_PEMRA_PAGE_FRACTION_TABLE 2301
#define IDS_PEMRA_PAGE_TUBES 2302
#define IDS_PEMRA_PAGE_ADVANCE 2303
#define IDS_PEMRA_PAGE_IO 2304

// Page 1: fraction table.
#define IDC_PEMRA_FLOW_RATE 2064
#define IDC_PEMRA_FC_TABLE 2066
#define IDC_PEMRA_DEAD_VOLUME 2077
#define IDC_PEMRA_FLOW_BY 2078
#define IDC_PEMRA_SIMULATE 2079
#define IDC_PEMRA_FLOW_UNIT 2080
// Page 2: tubes. Each radio group is named by its first button; the others
// take ids 2350 on.
#define IDC_PEMRA_RACK_A 2067
#define IDC_PEMRA_RACK_B 2068
#define IDC_PEMRA_MAX_TUBES 2070
#define IDC_PEMRA_MAX_VOLUME 2071
#define IDC_PEMRA_START_TUBE 2073
#define IDC_PEMRA_LAST_TUBE 2075
#define IDC_PEMRA_RESET_AT 2076
#define IDC_PEMRA_RESET_AT_SEQUENCE 2350
#define IDC_PEMRA_RESET_AT_OPEN 2351
#define IDC_PEMRA_AFTER_LAST 2079
#define IDC_PEMRA_AFTER_LAST_SHUTDOWN 2352
// Page 3: advance settings; the beep check boxes by mask bit 0..3.
#define IDC_PEMRA_BEEP_KEYBOARD 2081
#define IDC_PEMRA_BEEP_WARNINGS 2082
#define IDC_PEMRA_BEEP_OPERATIONS 2083
#define IDC_PEMRA_BEEP_ERRORS 2084
#define IDC_PEMRA_BRIGHTNESS 2085
#define IDC_PEMRA_LEAK_MODE 2086
#define IDC_PEMRA_KEY_LOCK 2087
// Page 4: inputs and outputs.
#define IDC_PEMRA_DOUT_MODE 2088
#define IDC_PEMRA_DIN1_MODE 2089
#define IDC_PEMRA_DIN2_MODE 2090
#define IDC_PEMRA_AIN_MODE 2091
