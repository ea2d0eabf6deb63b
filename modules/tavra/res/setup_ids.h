// Identifiers of the setup area: the hardware-configuration and setup
// dialogs, the LAN search list and the owner's-text editor, their
// controls and their texts.
#pragma once

#include "SearchList_ids.h"

// ---- templates -------------------------------------------------------------------
#define IDD_TAVRA_RO_CONFIG 2602
#define IDD_TAVRA_RW_CONFIG 2605
#define IDD_TAVRA_SEARCH_LIST IDD_SEARCH_LIST  // sdk/res/SearchList.rc
#define IDD_TAVRA_USER_SPEC 662

// ---- hardware configuration (2602): the value fields ---------------------------
#define IDC_TAVRA_RO_MODEL 2000
#define IDC_TAVRA_RO_CONNECTION 2002
#define IDC_TAVRA_RO_FIRMWARE 2003
#define IDC_TAVRA_RO_SERIAL 2004
#define IDC_TAVRA_RO_WL_RANGE 2005
#define IDC_TAVRA_RO_LAMPS 2006
#define IDC_TAVRA_RO_LEAK_SENSOR 2007
#define IDC_TAVRA_RO_AMBIENT_TEMP 2008
#define IDC_TAVRA_RO_HEATED_CELL 2009
#define IDC_TAVRA_RO_USER_SPEC 2010
#define IDC_TAVRA_RO_LAMP_TIMES 2011

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_TAVRA_RW_COM_PORT 2005
#define IDC_TAVRA_RW_INTERFACE 2006
#define IDC_TAVRA_RW_AUTODETECT 2013
#define IDC_TAVRA_RW_TEST 2014
#define IDC_TAVRA_RW_USER_SPEC 2015
#define IDC_TAVRA_RW_CHANNELS_SPIN 2016
#define IDC_TAVRA_RW_CHANNELS 2017
#define IDC_TAVRA_RW_MATH_CHANNELS 2018
#define IDC_TAVRA_RW_MATH_SPIN 2019
#define IDC_TAVRA_RW_COM_LABEL 2062
#define IDC_TAVRA_RW_IP_LABEL 2063
#define IDC_TAVRA_RW_IP_ADDRESS 2064
#define IDC_TAVRA_RW_PORT_LABEL 2065
#define IDC_TAVRA_RW_PORT 2066
#define IDC_TAVRA_RW_TEST_RESULT 2070
#define IDC_TAVRA_RW_STOP_LAMPS 2082
#define IDC_TAVRA_RW_ENABLE_PDA 2083
#define IDC_TAVRA_RW_ENABLE_MON_PDA 2084
// Names of Detector channels A..H (1500..1507), M1 and M2, and the PDA.
#define IDC_TAVRA_RW_CHANNEL_NAME 1500
#define IDC_TAVRA_RW_MATH_NAME 1508
#define IDC_TAVRA_RW_PDA_NAME 1511
#define IDC_TAVRA_RW_HELP 57670

// ---- search list (661) and owner's text (662) -----------------------------
#define IDC_TAVRA_SEARCH_TABLE IDC_SEARCH_LIST_TABLE
#define IDC_TAVRA_USER_SPEC_EDIT 2086

// ---- texts -----------------------------------------------------------------------
#define IDS_TAVRA_OPTION_ENABLED 3782
#define IDS_TAVRA_OPTION_DISABLED 3783
#define IDS_TAVRA_SEARCHING 3785
#define IDS_TAVRA_DEVICE_NOT_FOUND 3786
#define IDS_TAVRA_SEARCH_RESULT 3787
#define IDS_TAVRA_NO_DEVICE_FOUND 3788  // module_strings.rc
#define IDS_TAVRA_USER_SPEC_CAPTION 3789
#define IDS_TAVRA_COMM_PROBLEM 3790
// Headings of the search list's six columns (3791..3796).
#define IDS_TAVRA_SEARCH_COLUMN 3791
#define IDS_TAVRA_USER_SPEC_LOCKED 3875
#define IDS_TAVRA_INTERFACE_SERIAL 3876
#define IDS_TAVRA_INTERFACE_LAN 3877
#define IDS_TAVRA_BAD_IP_ADDRESS 3878
#define IDS_TAVRA_SERIAL_ERROR 2536  // module_strings.rc

// The help identifier of the COM-port combo box.
#define IDH_TAVRA_RW_COM_PORT 1203
