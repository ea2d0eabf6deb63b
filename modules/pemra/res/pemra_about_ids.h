// Identifiers of the Pemra about box: its picture and its texts (res/about.rc;
// the model's name is IDS_PEMRA_MODEL_NAME of res/pemra_print_ids.h).
#pragma once

#define IDB_PEMRA_ABOUT 606
#define IDS_PEMRA_WEB_ADDRESS 2151
#define IDS_PEMRA_DRIVER 2152
#define IDS_PEMRA_NOTICE 2156
#define IDS_PEMRA_BUILD 2535
