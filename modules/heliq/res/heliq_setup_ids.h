// Identifiers of the Heliq hardware dialog, the setup dialog, its search list
// and its owner's-text editor (setup.rc). The fixed texts take 3774-3788; the
// dialogs' own texts take 32800-32809, a range no other Heliq text uses.
#pragma once

#include "SearchList_ids.h"

// ---- templates -------------------------------------------------------------------
#define IDD_HELIQ_RO_CONFIG 2602
#define IDD_HELIQ_RW_CONFIG 2605
#define IDD_HELIQ_SEARCH_LIST 610
#define IDD_HELIQ_USER_SPEC 614

// ---- hardware configuration (2602) -----------------------------------------------
#define IDC_HELIQ_HW_MODEL 2000
#define IDC_HELIQ_HW_CONNECTION 2002
#define IDC_HELIQ_HW_FIRMWARE 2003
#define IDC_HELIQ_HW_SERIAL 2004
#define IDC_HELIQ_HW_RANGE 2005
#define IDC_HELIQ_HW_USER_SPEC 2008

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_HELIQ_RW_THERMOSTAT_NAME 1500
#define IDC_HELIQ_RW_COM_PORT 2005
#define IDC_HELIQ_RW_INTERFACE 2006
#define IDC_HELIQ_RW_AUTODETECT 2013
#define IDC_HELIQ_RW_TEST 2014
#define IDC_HELIQ_RW_USER_SPEC 2015
#define IDC_HELIQ_RW_COM_LABEL 2062
#define IDC_HELIQ_RW_IP_LABEL 2063
#define IDC_HELIQ_RW_IP_ADDRESS 2064
#define IDC_HELIQ_RW_PORT_LABEL 2065
#define IDC_HELIQ_RW_PORT 2066
#define IDC_HELIQ_RW_KEEP_RUNNING 2069
#define IDC_HELIQ_RW_TEST_RESULT 2070
#define IDC_HELIQ_RW_HELP 57670

// ---- search list (610) and owner's text (614) ------------------------------------
#define IDC_HELIQ_SEARCH_TABLE IDC_SEARCH_LIST_TABLE
#define IDC_HELIQ_USER_SPEC_EDIT 2086

// ---- texts -----------------------------------------------------------------------
#define IDS_HELIQ_SEARCHING 3774
#define IDS_HELIQ_DEVICE_NOT_FOUND 3775
#define IDS_HELIQ_SEARCH_RESULT 3776
#define IDS_HELIQ_NO_DEVICE_FOUND 3777
#define IDS_HELIQ_USER_SPEC_CAPTION 3778
#define IDS_HELIQ_COMM_PROBLEM 3779
// Headings of the search list's six columns (3780..3785).
#define IDS_HELIQ_SEARCH_COLUMN 3780
// Notes Online, Used, Unreachable of the search list (3786..3788).
#define IDS_HELIQ_SEARCH_NOTE 3786
#define IDS_HELIQ_INTERFACE_SERIAL 32800
#define IDS_HELIQ_INTERFACE_LAN 32801
#define IDS_HELIQ_BAD_IP_ADDRESS 32802
#define IDS_HELIQ_HW_DEMO_MODEL 32803
