// Identifiers of the Qor texts (texts.rc): ranges indexed by the state
// number or the error bit, and the single texts around them.
#pragma once

#define IDS_QOR_DEMO_SERIAL 3020        // serial number of the demo instrument
#define IDS_QOR_LAMP_STARTING 3735      // monitor lamp indicator texts 3735..3740
#define IDS_QOR_LAMP_OFF 3736
#define IDS_QOR_LAMP_UPDATING 3737
#define IDS_QOR_LAMP_AUTOZERO 3738
#define IDS_QOR_LAMP_READY 3739
#define IDS_QOR_LAMP_SERVICE 3740
#define IDS_QOR_STATE_FIRST 3900        // + state number 0..18 (9 .. 15 have none)
#define IDS_QOR_STATE_UNKNOWN 3920      // "Unknown %u"
#define IDS_QOR_NO_ERROR 4199
#define IDS_QOR_ERROR18_FIRST 4200      // + bit 0..63, series-18 instruments
#define IDS_QOR_ERROR_UNKNOWN 4264      // a series-18 bit above 63
#define IDS_QOR_OLD_ERROR_FIRST 4300    // + bit 0..31, the other instruments
