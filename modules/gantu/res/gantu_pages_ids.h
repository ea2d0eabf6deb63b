// Identifiers of the Gantu pump's method pages, method print and method
// audit (pages.rc). The page templates and the print's and audit's texts
// keep the numbers the pump's other tools know them by; the page titles and
// the controls take 31000-31099.
#pragma once

// ---- page templates --------------------------------------------------------------
#define IDD_GANTU_LC_PAGE1 1001
#define IDD_GANTU_LC_PAGE2 1002
#define IDD_GANTU_LC_PAGE3 1003
#define IDD_GANTU_LC_AUX_PAGE 2604

// ---- page titles (the sheet's tab texts) -----------------------------------------
#define IDS_GANTU_PAGE_AUX_PUMP 2537
#define IDS_GANTU_PAGE1_TITLE 31000
#define IDS_GANTU_PAGE2_TITLE 31001
#define IDS_GANTU_PAGE3_TITLE 31002

// ---- page 1 (1001) ---------------------------------------------------------------
#define IDC_GANTU_COMPENSATION 31010
#define IDC_GANTU_MAX_PULSATION 31011
#define IDC_GANTU_PULSATION_UNIT 31012
#define IDC_GANTU_LEAKAGE_USE 31013
#define IDC_GANTU_KEY_LOCK 31014
#define IDC_GANTU_SOLVENT_USE 31015
#define IDC_GANTU_SOLVENTS_LIMIT 31016
#define IDC_GANTU_AUTO_VALVE_CLOSING 31017

// ---- page 2 (1002) ---------------------------------------------------------------
#define IDC_GANTU_BRIGHTNESS 31020
#define IDC_GANTU_PRESS_UNIT 31021
#define IDC_GANTU_LOG_LEVEL 31022
// The beep flags' check boxes, bit 0 to bit 3 (31023..31026).
#define IDC_GANTU_BEEP_FIRST 31023
// The valve index lists A to D (31027..31030).
#define IDC_GANTU_VALVE_FIRST 31027

// ---- page 3 (1003) ---------------------------------------------------------------
#define IDC_GANTU_AIN1_MODE 31040
#define IDC_GANTU_DIN1_MODE 31041
#define IDC_GANTU_DIN2_MODE 31042
#define IDC_GANTU_DOUT_MODE 31043

// ---- auxiliary pump page (2604) --------------------------------------------------
#define IDC_GANTU_AUX_MODE 31050
#define IDC_GANTU_AUX_FLOW 31051
#define IDC_GANTU_AUX_FLOW_UNIT 31052
#define IDC_GANTU_AUX_PRESSURE 31053
#define IDC_GANTU_AUX_PRESSURE_UNIT 31054
#define IDC_GANTU_AUX_LOW_LIMIT 31055
#define IDC_GANTU_AUX_LOW_LIMIT_UNIT 31056
#define IDC_GANTU_AUX_HIGH_LIMIT 31057
#define IDC_GANTU_AUX_HIGH_LIMIT_UNIT 31058
// The share edits A to D (31060..31063).
#define IDC_GANTU_AUX_SHARE_FIRST 31060

// ---- print texts -----------------------------------------------------------------
#define IDS_GANTU_PRN_CONSTANT_PRESSURE 3619
#define IDS_GANTU_PRN_TOTAL_FLOW 3626
#define IDS_GANTU_PRN_SOLVENTS 3628
#define IDS_GANTU_PRN_LOW_LIMIT 3629
#define IDS_GANTU_PRN_HIGH_LIMIT 3630
#define IDS_GANTU_PRN_COMPENSATION 3631
#define IDS_GANTU_PRN_MAX_PULSATION 3632
#define IDS_GANTU_PRN_LEAKAGE_USE 3633
#define IDS_GANTU_PRN_KEY_LOCK 3634
#define IDS_GANTU_PRN_SOLVENT_USE 3635
#define IDS_GANTU_PRN_SOLVENTS_LIMIT 3636
#define IDS_GANTU_PRN_DIN1_MODE 3637
#define IDS_GANTU_PRN_DIN2_MODE 3638
#define IDS_GANTU_PRN_AIN1_MODE 3639
#define IDS_GANTU_PRN_DOUT_MODE 3640
#define IDS_GANTU_PRN_BRIGHTNESS 3641
#define IDS_GANTU_PRN_LOG_LEVEL 3642
#define IDS_GANTU_PRN_PRESS_UNIT 3643
#define IDS_GANTU_PRN_AUTO_VALVE_CLOSING 3644
#define IDS_GANTU_PRN_SOUND 3645
#define IDS_GANTU_PRN_TITLE 3668
#define IDS_GANTU_PRN_AUXILIARY 3669
#define IDS_GANTU_PRN_VALVE_MAPPING 3670

// ---- audit texts (3901..3922, in the order the audit writes them) ---------------
#define IDS_GANTU_AUDIT_AUX_MODE 3901
#define IDS_GANTU_AUDIT_AUX_FLOW 3902
#define IDS_GANTU_AUDIT_AUX_PRESSURE 3903
#define IDS_GANTU_AUDIT_AUX_COMPOSITION 3904
#define IDS_GANTU_AUDIT_AUX_LOW_LIMIT 3905
#define IDS_GANTU_AUDIT_AUX_HIGH_LIMIT 3906
#define IDS_GANTU_AUDIT_COMPENSATION 3907
#define IDS_GANTU_AUDIT_MAX_PULSATION 3908
#define IDS_GANTU_AUDIT_BRIGHTNESS 3909
#define IDS_GANTU_AUDIT_PRESS_UNIT 3910
#define IDS_GANTU_AUDIT_BEEP_SET 3911
#define IDS_GANTU_AUDIT_BEEP_CLEARED 3912
#define IDS_GANTU_AUDIT_KEY_LOCK 3913
#define IDS_GANTU_AUDIT_LEAKAGE_USE 3914
#define IDS_GANTU_AUDIT_SOLVENT_USE 3915
#define IDS_GANTU_AUDIT_SOLVENTS_LIMIT 3916
#define IDS_GANTU_AUDIT_AUTO_VALVE_CLOSING 3917
#define IDS_GANTU_AUDIT_LOG_LEVEL 3918
#define IDS_GANTU_AUDIT_ANALOG_INPUT 3919
#define IDS_GANTU_AUDIT_DIGITAL_INPUT 3920
#define IDS_GANTU_AUDIT_DIGITAL_OUTPUT 3921
#define IDS_GANTU_AUDIT_VALVE_INDEX 3922
