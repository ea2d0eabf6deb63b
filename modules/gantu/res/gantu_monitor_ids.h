// Identifiers of the Gantu monitor area (monitor.rc): the monitor panel 1101,
// the purge dialog 2608 and the solvent-volume dialog 613, their items and
// the texts of their lines, boxes and operator messages. The fixed ids are
// kept as the station knows them; the area's own take 31200-31399.
#pragma once

// ---- monitor panel ------------------------------------------------------------------
#define IDD_GANTU_LC_MONITOR 1101

// The monitor base's status button ("HW Status").
#define IDC_GANTU_MON_HW_STATUS 214
#define IDC_GANTU_MON_DECODE_ERRORS 215
#define IDC_GANTU_MON_DECODE_WARNINGS 216
#define IDC_GANTU_MON_STATE 2005
#define IDC_GANTU_MON_FLOW 2006
#define IDC_GANTU_MON_PRESSURE 2007
#define IDC_GANTU_MON_COMPENSATION 2008
#define IDC_GANTU_MON_STOP 2009
#define IDC_GANTU_MON_PURGE 2010
#define IDC_GANTU_MON_RESUME 2011
#define IDC_GANTU_MON_FLOW_LABEL 2012
#define IDC_GANTU_MON_PRESSURE_LABEL 2013
// Channel letters A to D (2014..2017) and their shares (2018..2021).
#define IDC_GANTU_MON_LETTER_A 2014
#define IDC_GANTU_MON_SHARE_A 2018
#define IDC_GANTU_MON_ERRORS 2022
#define IDC_GANTU_MON_WARNINGS 2023
#define IDC_GANTU_MON_LOG 2024
#define IDC_GANTU_MON_LEARNING 2025
#define IDC_GANTU_MON_INFO 2026
#define IDC_GANTU_MON_SOLVENT_VOLUMES 2027
// Hidden when the panel opens.
#define IDC_GANTU_MON_NOTE 2083
#define IDC_GANTU_MON_INPUT1 2085
#define IDC_GANTU_MON_INPUT2 2086
#define IDC_GANTU_MON_OUTPUT 2087
#define IDC_GANTU_MON_INPUT3 2088

// ---- purge dialog ---------------------------------------------------------------------
#define IDD_GANTU_PURGE 2608
#define IDC_GANTU_PURGE_FLOW 2055
#define IDC_GANTU_PURGE_PRESSURE 2056
#define IDC_GANTU_PURGE_FLOW_LABEL 2078
#define IDC_GANTU_PURGE_PRESSURE_LABEL 2079
// Solvent radio buttons A to D (31200..31203), one group.
#define IDC_GANTU_PURGE_SOLVENT_A 31200

// ---- solvent-volume dialog -----------------------------------------------------------
#define IDD_GANTU_SOLVENT_VOLUMES 613
// Volume fields A to D (2018..2021).
#define IDC_GANTU_SOLVENT_VOLUME_A 2018

// ---- operator messages ------------------------------------------------------------------
#define IDS_GANTU_MON_AUX_STOPPED 3027
#define IDS_GANTU_MON_STOPPED 3043
#define IDS_GANTU_MON_PURGED 3044
#define IDS_GANTU_MON_RESUMED 3045
#define IDS_GANTU_MON_AUX_PURGED 3046
#define IDS_GANTU_MON_AUX_RESUMED 3047

// ---- texts of the panel and its boxes ---------------------------------------------------
// "Total Flow" is the method print's text (3626, in pages.rc); "Pressure"
// follows it.
#define IDS_GANTU_MON_TOTAL_FLOW 3626
#define IDS_GANTU_MON_PRESSURE 3627
#define IDS_GANTU_MON_NO_ERROR 3646
#define IDS_GANTU_MON_DECODE_ERRORS 3647
#define IDS_GANTU_MON_NO_WARNING 3648
#define IDS_GANTU_MON_DECODE_WARNINGS 3649
#define IDS_GANTU_PURGE_FLOW_NAME 3650
#define IDS_GANTU_PURGE_PRESSURE_NAME 3651
#define IDS_GANTU_PURGE_MAX_FLOW 3652
#define IDS_GANTU_PURGE_MAX_PRESSURE 3653
#define IDS_GANTU_SOLVENT_VOLUME_NAME 3654
#define IDS_GANTU_MON_ASK_INFO 3655
#define IDS_GANTU_MON_ASK_LOG 3656
#define IDS_GANTU_MON_START_LEARNING 3657
#define IDS_GANTU_MON_NO_LEARNING 3658
#define IDS_GANTU_MON_ASK_LEARNING 3659
#define IDS_GANTU_MON_STOP_LEARNING 3660
#define IDS_GANTU_MON_ASK_STORE_LEARNED 3661
#define IDS_GANTU_MON_SOLVENT_VOLUMES 3662
#define IDS_GANTU_MON_ASK_SOLVENT_VOLUMES 3663
#define IDS_GANTU_MON_SOLVENT_VOLUMES_FAILED 3664
#define IDS_GANTU_MON_WARNING 3666
