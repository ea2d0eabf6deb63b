// Resource ids of the framework tests' resource script.
#pragma once

#define IDD_SETTINGS 100
#define IDD_DETAILS 101
#define IDD_GALLERY 102
#define IDM_POPUP 200
#define IDS_GREETING 300

#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_RATIO 1003
#define IDC_ENABLED 1004
#define IDC_MODE_A 1005
#define IDC_MODE_B 1006
#define IDC_MODE_C 1007
#define IDC_UNIT 1008
#define IDC_SAMPLES 1009
#define IDC_MORE 1010
#define IDC_NOTE 1011
#define IDC_LEVEL 1012

#define IDC_G_STATIC 1101
#define IDC_G_EDIT 1102
#define IDC_G_PUSH 1103
#define IDC_G_CHECK 1104
// The gallery test passes the two radio ids to CheckRadioButton as the first and last of a range,
// so they must stay consecutive, with no other control's id between them.
#define IDC_G_RADIO1 1105
#define IDC_G_RADIO2 1106
#define IDC_G_GROUP 1107
#define IDC_G_COMBO 1108
#define IDC_G_LIST 1109
#define IDC_G_REPORT 1110
#define IDC_G_TAB 1111
#define IDC_G_SPIN 1112
#define IDC_G_SPINEDIT 1113
#define IDC_G_RICH 1114

#define ID_POPUP_COPY 40001
#define ID_POPUP_CLEAR 40002
#define ID_POPUP_DISABLED 40003
