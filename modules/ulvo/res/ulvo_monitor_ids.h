// Identifiers of the Ulvo detector's monitor panel and its three dialogs
// (monitor.rc): panel 1101, device information 615, device log 616 and
// detector scan 617, their items, the lamp icons and the texts.
#pragma once

#define IDD_ULVO_DETECTOR_MONITOR 1101
#define IDD_ULVO_DEV_INFO 615
#define IDD_ULVO_DEV_LOG 616
#define IDD_ULVO_DET_SCAN 617

// The monitor base's status button ("HW Status").
#define IDC_ULVO_MON_HW_STATUS 214

#define IDC_ULVO_MON_STATE 2271
#define IDC_ULVO_MON_WAVELENGTH 2272
#define IDC_ULVO_MON_LAMPS_OFF 2273
#define IDC_ULVO_MON_LAMPS_BOTH 2274
#define IDC_ULVO_MON_AUTOZERO 2275
#define IDC_ULVO_MON_WAVELENGTH_LABEL 2276
#define IDC_ULVO_MON_ABSORBANCE_LABEL 2277
#define IDC_ULVO_MON_ABSORBANCE 2278
#define IDC_ULVO_MON_INFO 2279
#define IDC_ULVO_MON_LOG 2280
#define IDC_ULVO_MON_TEST 2281
#define IDC_ULVO_MON_INPUT1 2282
#define IDC_ULVO_MON_INPUT2 2283
#define IDC_ULVO_MON_SCAN 2284
#define IDC_ULVO_MON_D2_INDICATOR 2285
#define IDC_ULVO_MON_OUTPUT 2286
#define IDC_ULVO_MON_ERRORS 2287
#define IDC_ULVO_MON_WARNINGS 2288
#define IDC_ULVO_MON_DECODE_ERRORS 2289
#define IDC_ULVO_MON_DECODE_WARNINGS 2290
#define IDC_ULVO_MON_W_INDICATOR 2291
#define IDC_ULVO_MON_LAMP_W 2292
#define IDC_ULVO_MON_LAMP_D2 2293
#define IDC_ULVO_MON_REFERENCE_LABEL 2294
#define IDC_ULVO_MON_REFERENCE 2295
#define IDC_ULVO_MON_SAMPLE_LABEL 2296
#define IDC_ULVO_MON_SAMPLE 2297

// The scan dialog: "Scan Intensity" is IDOK, the copy and save buttons and
// the graph.
#define IDC_ULVO_SCAN_ENERGY 2072
#define IDC_ULVO_SCAN_TO_CLIPBOARD 2073
#define IDC_ULVO_SCAN_SAVE 2074
#define IDC_ULVO_SCAN_GRAPH 2080

// Lamp indicator icons: off, on, any other lamp state (the ids the shared
// indicator of units/MyControls loads).
#define IDI_ULVO_LAMP_OFF 651
#define IDI_ULVO_LAMP_ON 652
#define IDI_ULVO_LAMP_OTHER 653

// Run events recorded in the running analysis.
#define IDS_ULVO_MON_EVENT_AUTOZERO 3075
#define IDS_ULVO_MON_EVENT_INFO 3076
#define IDS_ULVO_MON_EVENT_LOG 3077
#define IDS_ULVO_MON_EVENT_SCAN 3078

// Texts of the panel's boxes.
#define IDS_ULVO_MON_WARNING 3736
#define IDS_ULVO_MON_ERROR 3737
#define IDS_ULVO_MON_NO_ERROR 3738
#define IDS_ULVO_MON_DECODE_ERRORS 3739
#define IDS_ULVO_MON_NO_WARNING 3740
#define IDS_ULVO_MON_DECODE_WARNINGS 3741
#define IDS_ULVO_MON_ASK_AUTOZERO 3742
#define IDS_ULVO_MON_ASK_INFO 3743
#define IDS_ULVO_MON_ASK_LOG 3744
#define IDS_ULVO_MON_ASK_SCAN 3745
#define IDS_ULVO_MON_SCAN_FAILED 3746
#define IDS_ULVO_MON_SAVE_FAILED 3747
