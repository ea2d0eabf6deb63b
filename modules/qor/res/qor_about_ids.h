// Identifiers of the Qor about box: its picture and its texts (res/about.rc;
// the model's name is IDS_QOR_MODEL_NAME of res/qor_device.h).
#pragma once

#define IDB_QOR_ABOUT 606
#define IDS_QOR_WEB_ADDRESS 2151
#define IDS_QOR_DRIVER 2152
#define IDS_QOR_NOTICE 2156
#define IDS_QOR_BUILD 2535
