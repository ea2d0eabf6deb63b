// Identifiers of the UlmarDAD hardware dialog and setup dialog (setup.rc).
// The templates, controls and the station's fixed texts keep their fixed
// ids; the dialogs' own texts take 33800..33999, a range no other UlmarDAD
// text uses.
#pragma once

// ---- templates -------------------------------------------------------------------
#define IDD_ULMARDAD_RO_CONFIG 2602
#define IDD_ULMARDAD_RW_CONFIG 2605

// ---- hardware configuration (2602) -----------------------------------------------
#define IDC_ULMARDAD_HW_TYPE 2000
#define IDC_ULMARDAD_HW_TYPE_LABEL 2001
#define IDC_ULMARDAD_HW_CONNECTION 2002
#define IDC_ULMARDAD_HW_FIRMWARE 2003
#define IDC_ULMARDAD_HW_SERIAL 2004
#define IDC_ULMARDAD_HW_LAMP_TIME 2005

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_ULMARDAD_RW_CHANNEL_NAME 1500  // 1500..1503: channels 1 to 4
#define IDC_ULMARDAD_RW_PORT 2005
#define IDC_ULMARDAD_RW_MODEL 2006
#define IDC_ULMARDAD_RW_TEST 2013
#define IDC_ULMARDAD_RW_STATUS 2064

// ---- context help ----------------------------------------------------------------
#define IDH_ULMARDAD_HW_TYPE 1160
#define IDH_ULMARDAD_HW_CONNECTION 1162
#define IDH_ULMARDAD_RW_PORT 1203
#define IDH_ULMARDAD_RW_TEST 1205
#define IDH_ULMARDAD_RW_MODEL 1206

// ---- texts -----------------------------------------------------------------------
#define IDS_ULMARDAD_DEVICE_NOT_FOUND 3777
#define IDS_ULMARDAD_SEARCHING 33800
#define IDS_ULMARDAD_HW_DEMO_TYPE 33801
