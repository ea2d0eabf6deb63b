// Identifiers of the OrvexDAD configuration texts (config.rc): the model
// names the configurations, the hardware dialog and the setup dialog show,
// and the units of the absorbance channels. The module's own ids of this
// area take 4600..4619.
#pragma once

#define IDS_ORVEXDAD_UNIT_BASE 2540     // the channels' units (IDS_DETECTOR_UNIT_BASE)
#define IDS_ORVEXDAD_UNIT_AXIS 2541     // (IDS_DETECTOR_UNIT_AXIS)
#define IDS_ORVEXDAD_MODEL_FIRST 4600   // + model number 0..1
#define IDS_ORVEXDAD_DEMO_TYPE 4602     // the hardware dialog's type line in demo mode

// The setup dialog ("Detector Setup") and its texts.
#define IDD_ORVEXDAD_RW_CONFIG 2605
#define IDC_ORVEXDAD_RW_PORT 2005
#define IDC_ORVEXDAD_RW_TEST 2013
#define IDC_ORVEXDAD_RW_CHANNELS_SPIN 2061
#define IDC_ORVEXDAD_RW_ENABLE_PDA 2062
#define IDC_ORVEXDAD_RW_MODEL 2063
#define IDC_ORVEXDAD_RW_STATUS 2064
#define IDC_ORVEXDAD_RW_ENABLE_MON_PDA 2065
#define IDC_ORVEXDAD_RW_CHANNELS 2066
#define IDC_ORVEXDAD_RW_CHANNEL_NAME 1500  // 1500..1503: channels 1 to 4
#define IDC_ORVEXDAD_RW_PDA_NAME 1510
#define IDC_ORVEXDAD_RW_HELP 57670

#define IDS_ORVEXDAD_DEMO_SERIAL 3034
#define IDS_ORVEXDAD_SEARCHING 3777
#define IDS_ORVEXDAD_DEVICE_NOT_FOUND 3778
