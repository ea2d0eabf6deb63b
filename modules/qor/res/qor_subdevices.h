// Identifiers of the texts of the Qor subdevices (subdevices.rc).
#pragma once

// The PDA channel's axis texts (the framework's IDS_PDA_* of PDADetectorChannel.h).
#define IDS_QOR_PDA_UNIT_AU 2538
#define IDS_QOR_PDA_AXIS_ABSORBANCE 2539
#define IDS_QOR_PDA_AXIS_WAVELENGTH 3001
#define IDS_QOR_PDA_UNIT_NM 3002
#define IDS_QOR_LAMP_IS_OFF 3727         // the Detector state text while the instrument is idle
// Method check messages.
#define IDS_QOR_BAD_BANDWIDTH 3502
#define IDS_QOR_BAD_THRESHOLD 3503
#define IDS_QOR_BAD_WAVELENGTH 3504
#define IDS_QOR_BAD_PDA_START 3505
#define IDS_QOR_BAD_PDA_END 3506
#define IDS_QOR_BAD_PDA_ORDER 3507
#define IDS_QOR_BAD_PDA_RATE 3508
#define IDS_QOR_BAD_OUTPUT_THRESHOLD 3509
#define IDS_QOR_BAD_ANALOG_OFFSET 3510
#define IDS_QOR_BAD_PDA_RATE_BAUD 3511
#define IDS_QOR_BAD_TIME_CONSTANT 4420
