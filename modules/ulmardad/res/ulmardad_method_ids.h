// Ids of the channel method's texts and page: the rate hint and the lamp
// choices (3748-3751), the method check (3801-3803), the print's title (2526)
// and labels, and the method page 1001 with its controls, in method.rc. The
// ids the instrument's station knows are kept; the module's own lie in
// 33200-33399.
#pragma once

// The rate list's hint and the lamp choices, in LampState order.
#define IDS_ULMARDAD_MIN_PEAK_WIDTH 3748
#define IDS_ULMARDAD_LAMP_KEEP 3749
#define IDS_ULMARDAD_LAMP_ON 3750
#define IDS_ULMARDAD_LAMP_OFF 3751

// Method check.
#define IDS_ULMARDAD_CHECK_WAVELENGTH 3801
#define IDS_ULMARDAD_CHECK_THRESHOLD 3802
#define IDS_ULMARDAD_CHECK_TIME_CONSTANT 3803

// Method print: the title and the labels of its rows.
#define IDS_ULMARDAD_PRN_TITLE 2526
#define IDS_ULMARDAD_PRN_WAVELENGTH 33200
#define IDS_ULMARDAD_PRN_TIME_CONSTANT 33201
#define IDS_ULMARDAD_PRN_HALF_WIDTH 33202
#define IDS_ULMARDAD_PRN_SAMPLING_RATE 33203
#define IDS_ULMARDAD_PRN_LAMP_STATE 33204
#define IDS_ULMARDAD_PRN_AUTOZERO 33205
#define IDS_ULMARDAD_PRN_D_MATH 33206
#define IDS_ULMARDAD_PRN_THRESHOLD 33207
#define IDS_ULMARDAD_YES 33208
#define IDS_ULMARDAD_NO 33209

// The method page: template, help context (also the tab's caption), controls.
#define IDD_ULMARDAD_DETECTOR_PAGE1 1001
#define IDH_ULMARDAD_DETECTOR_PAGE1 33220
#define IDC_ULMARDAD_SAMPLE_RATE 2050
#define IDC_ULMARDAD_D_FUNCTION 2051
#define IDC_ULMARDAD_TIME_CONSTANT 2052
#define IDC_ULMARDAD_HALF_WIDTH 2054
#define IDC_ULMARDAD_WAVELENGTH 2055
#define IDC_ULMARDAD_THRESHOLD 2056
#define IDC_ULMARDAD_LAMP_STATE 2057
#define IDC_ULMARDAD_START_AUTOZERO 2058
#define IDC_ULMARDAD_PEAK_WIDTH 2084
