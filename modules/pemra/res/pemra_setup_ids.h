// Identifiers of the Pemra setup dialog, its search list and its owner's-text
// editor (setup.rc). The fixed texts take 3785-3796; the dialog's own texts
// take 3740-3742.
#pragma once

#include "SearchList_ids.h"

// ---- templates -------------------------------------------------------------------
#define IDD_PEMRA_RW_CONFIG 2605
#define IDD_PEMRA_SEARCH_LIST IDD_SEARCH_LIST  // sdk/res/SearchList.rc
#define IDD_PEMRA_USER_SPEC 662

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_PEMRA_RW_LABEL 1570
#define IDC_PEMRA_RW_COM_PORT 2005
#define IDC_PEMRA_RW_INTERFACE 2006
#define IDC_PEMRA_RW_AUTODETECT 2013
#define IDC_PEMRA_RW_TEST 2014
#define IDC_PEMRA_RW_USER_SPEC 2015
#define IDC_PEMRA_RW_COM_LABEL 2062
#define IDC_PEMRA_RW_IP_LABEL 2063
#define IDC_PEMRA_RW_IP_ADDRESS 2064
#define IDC_PEMRA_RW_PORT_LABEL 2065
#define IDC_PEMRA_RW_PORT 2066
#define IDC_PEMRA_RW_TEST_RESULT 2070
#define IDC_PEMRA_RW_HELP 57670

// ---- search list (661) and owner's text (662) ------------------------------------
#define IDC_PEMRA_SEARCH_TABLE IDC_SEARCH_LIST_TABLE
#define IDC_PEMRA_USER_SPEC_EDIT 2080

// ---- texts -----------------------------------------------------------------------
#define IDS_PEMRA_INTERFACE_SERIAL 3740
#define IDS_PEMRA_INTERFACE_LAN 3741
#define IDS_PEMRA_BAD_IP_ADDRESS 3742
#define IDS_PEMRA_SEARCHING 3785
#define IDS_PEMRA_DEVICE_NOT_FOUND 3786
#define IDS_PEMRA_SEARCH_RESULT 3787
#define IDS_PEMRA_NO_DEVICE_FOUND 3788
#define IDS_PEMRA_USER_SPEC_CAPTION 3789
#define IDS_PEMRA_COMM_PROBLEM 3790
// Headings of the search list's six columns (3791..3796).
#define IDS_PEMRA_SEARCH_COLUMN IDS_SEARCH_LIST_HEADINGS
