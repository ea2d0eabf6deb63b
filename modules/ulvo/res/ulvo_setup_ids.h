// Identifiers of the Ulvo setup dialog, its search list and its owner's-text
// editor (setup.rc). The fixed texts take 3774-3788; the dialog's own texts
// take 3970-3979, a range no other Ulvo text uses.
#pragma once

#include "SearchList_ids.h"

// ---- templates -------------------------------------------------------------------
#define IDD_ULVO_RW_CONFIG 2605
#define IDD_ULVO_SEARCH_LIST 610
#define IDD_ULVO_USER_SPEC 611

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_ULVO_RW_DETECTOR_NAME 1500
#define IDC_ULVO_RW_COM_PORT 2005
#define IDC_ULVO_RW_INTERFACE 2006
#define IDC_ULVO_RW_AUTODETECT 2013
#define IDC_ULVO_RW_TEST 2014
#define IDC_ULVO_RW_USER_SPEC 2015
#define IDC_ULVO_RW_COM_LABEL 2062
#define IDC_ULVO_RW_IP_LABEL 2063
#define IDC_ULVO_RW_IP_ADDRESS 2064
#define IDC_ULVO_RW_PORT_LABEL 2065
#define IDC_ULVO_RW_PORT 2066
#define IDC_ULVO_RW_TEST_RESULT 2070
#define IDC_ULVO_RW_STOP_LAMPS 2082
#define IDC_ULVO_RW_HELP 57670

// ---- search list (610) and owner's text (611) ------------------------------------
#define IDC_ULVO_SEARCH_TABLE IDC_SEARCH_LIST_TABLE
#define IDC_ULVO_USER_SPEC_EDIT 2086

// ---- texts -----------------------------------------------------------------------
#define IDS_ULVO_SEARCHING 3774
#define IDS_ULVO_DEVICE_NOT_FOUND 3775
#define IDS_ULVO_SEARCH_RESULT 3776
#define IDS_ULVO_NO_DEVICE_FOUND 3777
#define IDS_ULVO_USER_SPEC_CAPTION 3778
#define IDS_ULVO_COMM_PROBLEM 3779
// Headings of the search list's six columns (3780..3785).
#define IDS_ULVO_SEARCH_COLUMN 3780
// Notes Online, Used, Unreachable of the search list (3786..3788).
#define IDS_ULVO_SEARCH_NOTE 3786
#define IDS_ULVO_INTERFACE_SERIAL 3970
#define IDS_ULVO_INTERFACE_LAN 3971
#define IDS_ULVO_BAD_IP_ADDRESS 3972
