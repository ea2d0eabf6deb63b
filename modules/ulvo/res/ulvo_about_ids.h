// Identifiers of the Ulvo about box: its picture and its texts (res/about.rc;
// the model's name is IDS_ULVO_MODEL_NAME of res/ulvo_print_ids.h).
#pragma once

#define IDB_ULVO_ABOUT 606
#define IDS_ULVO_WEB_ADDRESS 2151
#define IDS_ULVO_DRIVER 2152
#define IDS_ULVO_NOTICE 2156
#define IDS_ULVO_BUILD 2535
