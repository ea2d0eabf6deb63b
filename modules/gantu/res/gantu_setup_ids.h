// Identifiers of the Gantu "Pump Setup" dialog, its search list and its
// owner's-text editor (setup.rc). The fixed texts take 3574-3588 and 3042;
// the dialog's own texts take 31190-31199 (3618-3670 are the method print's
// and the monitor's).
#pragma once

#include "SearchList_ids.h"

// ---- templates -------------------------------------------------------------------
#define IDD_GANTU_RW_CONFIG 2605
#define IDD_GANTU_SEARCH_LIST 610
#define IDD_GANTU_USER_SPEC 614

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_GANTU_RW_PUMP_NAME 1560
#define IDC_GANTU_RW_COM_PORT 2005
#define IDC_GANTU_RW_INTERFACE 2006
#define IDC_GANTU_RW_CYCLES 2007
#define IDC_GANTU_RW_AUTODETECT 2013
#define IDC_GANTU_RW_TEST 2014
#define IDC_GANTU_RW_USER_SPEC 2015
#define IDC_GANTU_RW_COM_LABEL 2062
#define IDC_GANTU_RW_IP_LABEL 2063
#define IDC_GANTU_RW_IP_ADDRESS 2064
#define IDC_GANTU_RW_PORT_LABEL 2065
#define IDC_GANTU_RW_PORT 2066
#define IDC_GANTU_RW_COMPONENTS 2067
#define IDC_GANTU_RW_COMPONENTS_SPIN 2068
#define IDC_GANTU_RW_TEST_RESULT 2070
#define IDC_GANTU_RW_KEEP_RUNNING 3009
#define IDC_GANTU_RW_AUX_PUMP 3010
#define IDC_GANTU_RW_AUX_MONITOR 3011
#define IDC_GANTU_RW_HELP 57670

// ---- search list (610) and owner's text (614) ------------------------------------
#define IDC_GANTU_SEARCH_TABLE IDC_SEARCH_LIST_TABLE
#define IDC_GANTU_USER_SPEC_EDIT 2086

// ---- texts -----------------------------------------------------------------------
#define IDS_GANTU_USER_SPEC_PROMPT 3042
#define IDS_GANTU_SEARCHING 3574
#define IDS_GANTU_DEVICE_NOT_FOUND 3575
#define IDS_GANTU_SEARCH_RESULT 3576
#define IDS_GANTU_NO_DEVICE_FOUND 3577
#define IDS_GANTU_USER_SPEC_CAPTION 3578
#define IDS_GANTU_COMM_PROBLEM 3579
// Headings of the search list's six columns (3580..3585).
#define IDS_GANTU_SEARCH_COLUMN 3580
// Notes Online, Used, Unreachable of the search list (3586..3588).
#define IDS_GANTU_SEARCH_NOTE 3586
#define IDS_GANTU_INTERFACE_SERIAL 31190
#define IDS_GANTU_INTERFACE_LAN 31191
#define IDS_GANTU_BAD_IP_ADDRESS 31192
// The gradient cycles list "Auto", "1", "2", "4" (31193..31196).
#define IDS_GANTU_CYCLES_FIRST 31193
#define IDS_GANTU_CYCLES_COUNT 4
#define IDS_GANTU_SETUP_CAPTION 31197
