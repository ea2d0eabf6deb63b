// Identifiers of the property-control tests' pages and the module strings
// the control loads.
#pragma once

#define IDD_PROPCTL_RANGE 3400
#define IDD_PROPCTL_RATE 3401
#define IDD_PROPCTL_HIDDEN 3402

#define IDC_PROPCTL_RANGE 3410
#define IDC_PROPCTL_RATE 3411
#define IDC_PROPCTL_CHOICE 3412
#define IDC_PROPCTL_LABEL 3413

// The module's texts (numbers fixed by the control).
#define IDS_PROPCTL_MODEL 2150
#define IDS_PROPCTL_NO_COMMUNICATION 2514
#define IDS_PROPCTL_DEMO 2518
#define IDS_PROPCTL_STATUS 2527
