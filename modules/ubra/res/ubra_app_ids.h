// Identifiers of the Ubra module's shell (res/app.rc): the about box's
// picture and texts (the model's name is IDS_UBRA_MODEL_NAME of
// res/ubra_texts.h) and the hardware configuration dialog's captions that
// the monitor control gives it. The framework's controls and every module's about box
// use these same numbers. The audit lines of the property control are the
// module's own.
#pragma once

#define IDB_UBRA_ABOUT 606
#define IDS_UBRA_WEB_ADDRESS 2151
#define IDS_UBRA_DRIVER 2152
#define IDS_UBRA_NOTICE 2156
#define IDS_UBRA_NO_COMMUNICATION 2514
#define IDS_UBRA_DEMO 2518
#define IDS_UBRA_BUILD 2535

