// Identifiers of the Heliq module's shell (res/app.rc): the about box's
// picture and texts (the model's name is IDS_HELIQ_MODEL_NAME of
// res/heliq_config.h) and the hardware configuration dialog's captions that
// the property and monitor controls give it. The framework's controls and
// every module's about box use these same numbers.
#pragma once

#define IDB_HELIQ_ABOUT 606
#define IDS_HELIQ_WEB_ADDRESS 2151
#define IDS_HELIQ_DRIVER 2152
#define IDS_HELIQ_NOTICE 2156
#define IDS_HELIQ_NO_COMMUNICATION 2514
#define IDS_HELIQ_DEMO 2518
#define IDS_HELIQ_BUILD 2535
