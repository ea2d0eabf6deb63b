// String ids of the Qor property controls: the messages of the record of
// method changes (res/property.rc). The ids are fixed by the station's logs.
#pragma once

#define IDS_QOR_STATUS_CAPTION 2527     // before the state text in both property controls

#define IDS_QOR_CHG_SAMPLE_RATE 3600     // "%.4g" from, to, unit
#define IDS_QOR_CHG_TIME_CONSTANT 3601   // texts
#define IDS_QOR_CHG_BANDWIDTH 3602       // "%u" from, to, unit
#define IDS_QOR_CHG_START_AUTOZERO 3603  // texts
#define IDS_QOR_CHG_LAMP_STATE 3604      // texts
#define IDS_QOR_CHG_LAMP_MODE 3605       // texts
#define IDS_QOR_CHG_D_FUNCTION 3606      // texts
#define IDS_QOR_CHG_D_THRESHOLD 3607     // "%.2lf" from, to, unit
#define IDS_QOR_CHG_WAVELENGTH 3608      // channel letter, "%u" from, to, unit
#define IDS_QOR_CHG_INPUT_MODE 3609      // input digit, texts
#define IDS_QOR_CHG_OUTPUT_MODE 3610     // output digit, texts
#define IDS_QOR_CHG_THRESHOLD 3611       // "S1"/"S2", "%d" from, to, unit
#define IDS_QOR_CHG_AO_RATIO 3612        // channel letter, texts
#define IDS_QOR_CHG_AO_OFFSET 3613       // channel letter, "%.4g" from, to, unit
#define IDS_QOR_CHG_DISPLAY_CHANNEL 3614 // texts
#define IDS_QOR_CHG_BRIGHTNESS 3615      // texts
#define IDS_QOR_CHG_LEAK_MODE 3616       // texts
#define IDS_QOR_CHG_KEY_LOCK 3617        // texts
#define IDS_QOR_CHG_NEGATIVE_RANGE 3618  // texts
#define IDS_QOR_CHG_SOUND_SET 3619       // flag text
#define IDS_QOR_CHG_SOUND_CLEARED 3620   // flag text
