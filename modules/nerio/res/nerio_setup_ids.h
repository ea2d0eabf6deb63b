// Identifiers of the Nerio configuration dialogs (setup.rc): the hardware
// information and the device setup, their controls, context help and texts.
#pragma once

#define IDD_NERIO_RO_CONFIG 2602
#define IDD_NERIO_RW_CONFIG 2605

// Hardware information.
#define IDC_NERIO_HW_TYPE 2000
#define IDC_NERIO_HW_TYPE_LABEL 2001
#define IDC_NERIO_HW_CONNECTION 2002
#define IDC_NERIO_HW_FIRMWARE 2003
#define IDC_NERIO_HW_SERIAL 2004
#define IDC_NERIO_HW_LC_MODEL 2005
#define IDC_NERIO_HW_FC_TYPE 2006

// Device setup.
#define IDC_NERIO_RW_NAME 1500
#define IDC_NERIO_RW_INPUT_NAME 1504     // + input index 0..2
#define IDC_NERIO_RW_FILTER_TIME 1507    // + input index 0..2
#define IDC_NERIO_RW_PORT 2005
#define IDC_NERIO_RW_AUTODETECT 2013
#define IDC_NERIO_RW_TEST 2014
#define IDC_NERIO_RW_UP_THRESHOLD 2015
#define IDC_NERIO_RW_DOWN_THRESHOLD 2016
#define IDC_NERIO_RW_LC_MODEL 2017
#define IDC_NERIO_RW_FC_TYPE 2018
#define IDC_NERIO_RW_STATUS 2074

// Context help.
#define IDH_NERIO_HW_TYPE 1160
#define IDH_NERIO_HW_CONNECTION 1162
#define IDH_NERIO_RW_PORT 1203

// Texts.
#define IDS_NERIO_HW_TYPE 2610           // "RILOHID"
#define IDS_NERIO_HW_DEMO_TYPE 2611      // "RiloHID Demo"
#define IDS_NERIO_HW_DEMO_FIRMWARE 2612  // "1.00"
#define IDS_NERIO_LC_MODEL_FIRST 2613    // + LC model 0..2
#define IDS_NERIO_FC_TYPE_FIRST 2616     // + collector type 0..2
#define IDS_NERIO_CHECK_FILTER 3500
#define IDS_NERIO_CHECK_UP_THRESHOLD 3501
#define IDS_NERIO_CHECK_DOWN_THRESHOLD 3502
#define IDS_NERIO_CHECK_THRESHOLD_ORDER 3503
#define IDS_NERIO_SEARCHING 3744
#define IDS_NERIO_DEVICE_NOT_FOUND 3745
#define IDS_NERIO_ERROR_CAPTION 3834
