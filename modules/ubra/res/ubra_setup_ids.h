// Identifiers of the Ubra hardware dialog and the pump setup dialog
// (setup.rc). The templates, controls, help texts and the connection test's
// texts are at the station's fixed ids; the dialogs' own texts take
// 34800-34809, a range no other Ubra text uses.
#pragma once

// ---- templates -------------------------------------------------------------------
#define IDD_UBRA_RO_CONFIG 2602
#define IDD_UBRA_RW_CONFIG 2605

// ---- hardware configuration (2602) -----------------------------------------------
#define IDC_UBRA_HW_MODEL 2000
#define IDC_UBRA_HW_CONNECTION 2002
#define IDC_UBRA_HW_FIRMWARE 2003
#define IDC_UBRA_HW_SERIAL 2004
#define IDC_UBRA_HW_TOTAL_HOURS 2005
#define IDC_UBRA_HW_MOTOR_HOURS 2006
#define IDC_UBRA_HW_REVOLUTIONS 2007

// ---- setup (2605) ----------------------------------------------------------------
#define IDC_UBRA_RW_PUMP_NAME 1560
#define IDC_UBRA_RW_COM_PORT 2005
#define IDC_UBRA_RW_TEST 2013
#define IDC_UBRA_RW_TEST_RESULT 2061
#define IDC_UBRA_RW_KEEP_RUNNING 3009
#define IDC_UBRA_RW_AUXILIARY_PUMP 3010
#define IDC_UBRA_RW_USE_MONITOR 3011

// ---- context help ----------------------------------------------------------------
#define IDH_UBRA_HW_MODEL 1160
#define IDH_UBRA_HW_CONNECTION 1162
#define IDH_UBRA_RW_COM_PORT 1203
#define IDH_UBRA_RW_TEST 1205
#define IDH_UBRA_RW_AUXILIARY_PUMP 1207

// ---- texts -----------------------------------------------------------------------
#define IDS_UBRA_SEARCHING 3741
#define IDS_UBRA_DEVICE_NOT_FOUND 3742
#define IDS_UBRA_HW_DEMO_MODEL 34800
