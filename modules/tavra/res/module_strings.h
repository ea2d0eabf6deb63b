// Identifiers of the module's own strings (module_strings.rc) and of the
// about box's picture.
#pragma once

#define IDS_TAVRA_MODEL_NAME 2150
#define IDS_TAVRA_WEB_ADDRESS 2151
#define IDS_TAVRA_DRIVER 2152
#define IDS_TAVRA_NOTICE 2156
#define IDS_TAVRA_STATUS_CAPTION 2527  // before the state text in every property control
#define IDS_TAVRA_BUILD 2535
#define IDB_TAVRA_ABOUT 606
