// Identifiers of the UlmarDAD module's shell (res/app.rc): the about box's
// picture and texts (the model's name is IDS_ULMARDAD_NAME of
// res/ulmardad_texts.h) and the hardware configuration dialog's captions
// that the property and monitor controls give it. The framework's controls
// and every module's about box use these same numbers.
#pragma once

#define IDB_ULMARDAD_ABOUT 606
#define IDS_ULMARDAD_WEB_ADDRESS 2151
#define IDS_ULMARDAD_DRIVER 2152
#define IDS_ULMARDAD_NOTICE 2156
#define IDS_ULMARDAD_NO_COMMUNICATION 2514
#define IDS_ULMARDAD_DEMO 2518
#define IDS_ULMARDAD_BUILD 2535
