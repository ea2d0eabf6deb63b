// Identifiers of the Qor configuration resources (config.rc): the hardware
// configuration dialog with its value fields, and the texts of the
// configurations and that dialog.
#pragma once

#define IDD_QOR_RO_CONFIG 2602

#define IDC_QOR_RO_MODEL 2000
#define IDC_QOR_RO_CONNECTION 2002
#define IDC_QOR_RO_FIRMWARE 2171
#define IDC_QOR_RO_SERIAL 2172
#define IDC_QOR_RO_WL_RANGE 2173
#define IDC_QOR_RO_LAMPS 2174
#define IDC_QOR_RO_LAMP_TIMES 2175
#define IDC_QOR_RO_DISPLAY 2176
#define IDC_QOR_RO_ETH 2177
#define IDC_QOR_RO_ANALOG_OUT 2178
#define IDC_QOR_RO_LEAK_SENSOR 2179

#define IDS_QOR_DIGITAL_INPUT 2528      // "Digital Input %d", numbered from 1
#define IDS_QOR_UNIT_BASE 2540          // the Detector channels' units (IDS_DETECTOR_UNIT_BASE)
#define IDS_QOR_UNIT_AXIS 2541          // (IDS_DETECTOR_UNIT_AXIS)
#define IDS_QOR_MODULE_CONNECTED 3763   // an option module is fitted
#define IDS_QOR_MODULE_ABSENT 3764      // ... or not
