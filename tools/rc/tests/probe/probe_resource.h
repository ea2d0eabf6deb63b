// Resource ids of the probe module.
#define IDS_PROBE_NAME 100
#define IDD_PROBE 200
#define IDC_PROBE_EDIT 1000
#define IDC_PROBE_LIST 1001
