// Identifiers of the Gantu module's shell: the about box's picture and texts
// (res/KvoVakuGantu.rc; the model's name is IDS_GANTU_MODEL_NAME of
// res/gantu_config.h). Every module's about box uses these same numbers.
#pragma once

#define IDB_GANTU_ABOUT 606
#define IDS_GANTU_WEB_ADDRESS 2151
#define IDS_GANTU_DRIVER 2152
#define IDS_GANTU_NOTICE 2156
#define IDS_GANTU_BUILD 2535
