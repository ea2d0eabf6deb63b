// Identifiers of the Ubra monitor area (monitor.rc): the monitor panel 1200,
// the purge dialog 2608, the texts of the panel's operator messages and the
// audit lines the method's property control writes. The fixed ids are kept
// as the station knows them; the area's own take 34600-34799.
#pragma once

// ---- monitor panel ------------------------------------------------------------------
#define IDD_UBRA_LC_MONITOR 1200

#define IDC_UBRA_MON_STOP 215
#define IDC_UBRA_MON_PURGE 216
#define IDC_UBRA_MON_RESUME 217
#define IDC_UBRA_MON_STATE 2063
#define IDC_UBRA_MON_FLOW 2064
#define IDC_UBRA_MON_PRESSURE 2065
// The indicator of digital input 1.
#define IDC_UBRA_MON_INPUT1 2066

// ---- purge dialog ---------------------------------------------------------------------
#define IDD_UBRA_PURGE 2608
#define IDC_UBRA_PURGE_FLOW 2055

// ---- operator messages ------------------------------------------------------------------
#define IDS_UBRA_MON_AUX_STOPPED 3027
#define IDS_UBRA_MON_STOPPED 3046
#define IDS_UBRA_MON_PURGED 3047
#define IDS_UBRA_MON_RESUMED 3048
#define IDS_UBRA_MON_AUX_PURGED 3049
#define IDS_UBRA_MON_AUX_RESUMED 3050

// ---- the panel's boxes ----------------------------------------------------------------
#define IDS_UBRA_MON_STOP_REFUSED 34600
#define IDS_UBRA_MON_WARNING 34601

// ---- audit lines of the method's property control ------------------------------------
#define IDS_UBRA_AUDIT_AUX_INIT_FLOW 34610
#define IDS_UBRA_AUDIT_AUX_HIGH_LIMIT 34611
