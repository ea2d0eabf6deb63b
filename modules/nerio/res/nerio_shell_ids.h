// Identifiers of the Nerio module's shell (res/shell.rc): the method page and
// its texts, the method print's texts, the audit lines of a method change,
// the monitor panel, and the about box's picture and texts. The about box's
// numbers are the ones every module's about box uses.
#pragma once

// ---- method page 1001 ----------------------------------------------------------------
#define IDD_NERIO_FRC_PAGE1 1001
#define IDS_NERIO_PAGE_BASIC 2301           // "Basic Settings"
#define IDC_NERIO_FLOW_UNIT 2066            // the user's flow unit beside the flow rate
#define IDC_NERIO_FLOW_RATE 2080
#define IDC_NERIO_DEAD_VOLUME 2081
#define IDC_NERIO_COLOR_BUTTON 2091         // "Recycle Event Color ..."
#define IDC_NERIO_COLOR_SWATCH 2092

// ---- method print ---------------------------------------------------------------------
#define IDS_NERIO_PRN_TITLE 3840            // "%s Method - %s (SN:%s)"
#define IDS_NERIO_PRN_FLOW_RATE 3841
#define IDS_NERIO_PRN_DEAD_VOLUME 3842

// ---- audit lines of a method change -------------------------------------------------------
#define IDS_NERIO_FLOW_CHANGED 3900         // "Flow rate was changed from %.6lg to %.6lg %s."
#define IDS_NERIO_DEAD_VOLUME_CHANGED 3901  // "Dead volume was changed from %.6lg to %.6lg %s."

// ---- monitor panel 1101 -----------------------------------------------------------------
#define IDD_NERIO_FRC_MONITOR 1101
#define IDC_NERIO_MON_HW_STATUS 214         // the monitor template's hardware-status button
#define IDC_NERIO_MON_HIDDEN 2064           // a text the monitor hides
#define IDC_NERIO_MON_INPUT1 2065           // In1..In3: 2065 + input index
#define IDC_NERIO_MON_INPUT2 2066
#define IDC_NERIO_MON_INPUT3 2067
#define IDC_NERIO_MON_INPUT_NAME1 2068      // the inputs' names: 2068 + input index
#define IDC_NERIO_MON_INPUT_NAME2 2069
#define IDC_NERIO_MON_INPUT_NAME3 2070
#define IDC_NERIO_MON_STATUS 2072

// ---- about box ------------------------------------------------------------------------------
#define IDB_NERIO_ABOUT 606
#define IDS_NERIO_MODEL_NAME 2150           // "Nerio", the print's name when the station names none
#define IDS_NERIO_WEB_ADDRESS 2151
#define IDS_NERIO_DRIVER 2152
#define IDS_NERIO_NOTICE 2156
#define IDS_NERIO_BUILD 2535
