// Identifiers of the Gantu configurations and the hardware configuration
// dialog (config.rc): the texts the configurations default to and the value
// fields of template 2602. The fixed ids are the module's; its own take
// 3600-3619.
#pragma once

// ---- texts of the configurations ---------------------------------------------------
#define IDS_GANTU_MODEL_NAME 2150
#define IDS_GANTU_DIGITAL_INPUT 2528
#define IDS_GANTU_DIGITAL_OUTPUT 2529
#define IDS_GANTU_DEMO_SERIAL 3034

// ---- hardware configuration (2602) --------------------------------------------------
#define IDD_GANTU_RO_CONFIG 2602
#define IDC_GANTU_HW_CONNECTION 3600
#define IDC_GANTU_HW_MODEL 3601
#define IDC_GANTU_HW_FIRMWARE 3602
#define IDC_GANTU_HW_SERIAL 3603
#define IDC_GANTU_HW_MAX_FLOW 3604
#define IDC_GANTU_HW_MAX_PRESSURE 3605
#define IDC_GANTU_HW_MAX_VALVES 3606
#define IDC_GANTU_HW_USER_SPEC 3607
#define IDC_GANTU_HW_SOLVENTS 3608
#define IDS_GANTU_HW_DEMO_MODEL 3609
#define IDS_GANTU_HW_SOLVENT_UNIT 3610
