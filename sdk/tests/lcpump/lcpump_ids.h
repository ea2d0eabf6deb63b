// Identifiers of the pump layer's test pages and panels, and the module
// strings the controls load.
#pragma once

// The module's texts (numbers fixed by the controls).
#define IDS_LCPUMP_MODEL 2150
#define IDS_LCPUMP_NO_COMMUNICATION 2514
#define IDS_LCPUMP_DEMO 2518
#define IDS_LCPUMP_STATUS 2527

// The pump method page: the upper pressure limit (0..100 MPa).
#define IDD_LCPUMP_PRESSURE 3500
#define IDC_LCPUMP_MAXPRESSURE 3510

// The monitor panel: the channel's flow and the hardware-status button.
#define IDD_LCPUMP_MONITOR 1101
#define IDC_LCPUMP_FLOW 3520
#define IDC_LCPUMP_HWSTATUS 214
