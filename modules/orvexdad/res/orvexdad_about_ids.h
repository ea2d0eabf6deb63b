// Identifiers of the OrvexDAD about box: its picture and its texts
// (res/about.rc; the model's name is IDS_ORVEXDAD_NAME of res/orvexdad_device.h).
#pragma once

#define IDB_ORVEXDAD_ABOUT 606
#define IDS_ORVEXDAD_WEB_ADDRESS 2151
#define IDS_ORVEXDAD_DRIVER 2152
#define IDS_ORVEXDAD_NOTICE 2156
#define IDS_ORVEXDAD_BUILD 2535
