// Identifiers of the Ubra pump's method resources (method.rc): the two method
// pages with their titles and fields, the method check's messages and the
// method print's texts. The page templates, their fields and the message of
// a gradient step's flow keep the numbers the station and the pump's other
// tools know them by; everything else takes 34200-34399.
#pragma once

// ---- page templates --------------------------------------------------------------
#define IDD_UBRA_LC_PAGE1 2609
#define IDD_UBRA_LC_AUX_PAGE 2604

// ---- page titles (the sheet's tab texts) -----------------------------------------
#define IDS_UBRA_PAGE1_TITLE 34200
#define IDS_UBRA_PAGE_AUX_PUMP 34201

// ---- auxiliary pump page (2604) --------------------------------------------------
#define IDC_UBRA_AUX_HIGH_LIMIT 2014
#define IDC_UBRA_AUX_INIT_FLOW 2015
#define IDC_UBRA_AUX_FLOW_UNIT 2016
#define IDC_UBRA_AUX_PRESSURE_UNIT 2018

// ---- the subdevice's kind text (default name of its user record) ------------------

// ---- method check ---------------------------------------------------------------
#define IDS_UBRA_CHECK_SOLVENT_FLOW 3804
#define IDS_UBRA_CHECK_AUX_FLOW 34220
#define IDS_UBRA_CHECK_AUX_INIT_FLOW 34221
#define IDS_UBRA_CHECK_AUX_HIGH_LIMIT 34222
#define IDS_UBRA_CHECK_MAX_PRESSURE 34223

// ---- method print ----------------------------------------------------------------
#define IDS_UBRA_PRN_TITLE 34240
#define IDS_UBRA_PRN_AUX_TITLE 34241
#define IDS_UBRA_PRN_IDLE_FLOW 34242
#define IDS_UBRA_PRN_HIGH_LIMIT 34243
