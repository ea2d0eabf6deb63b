// Ids of the monitor-control tests' panel and configuration dialog.
#pragma once

#define IDD_MONTEST_PANEL 4101
#define IDD_MONTEST_RO_CONFIG 4102
#define IDC_MONTEST_STATE 4110
#define IDC_MONTEST_RESETS 4111
#define IDC_MONTEST_STATUS_BUTTON 214
#define IDC_MONTEST_SERIAL 4112
#define IDC_MONTEST_SERIAL_EDIT 4113
