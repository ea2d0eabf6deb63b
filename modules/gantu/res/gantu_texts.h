// Identifiers of the Gantu pump state's texts (texts.rc): the state texts,
// and the texts of unknown error and warning codes. The other error and
// warning ids are listed by code in GantuTexts.cpp.
#pragma once

#define IDS_GANTU_STATE_PURGING 3401
#define IDS_GANTU_STATE_VALVES_CLOSED 3402
#define IDS_GANTU_STATE_PROGRAM_RUNNING 3403
#define IDS_GANTU_STATE_PROGRAM_MODE 3404
#define IDS_GANTU_STATE_RUNNING 3405
#define IDS_GANTU_STATE_READY 3406
#define IDS_GANTU_STATE_NOT_READY 3407
#define IDS_GANTU_ERROR_FIRST 4001
#define IDS_GANTU_ERROR_UNKNOWN 4099
#define IDS_GANTU_WARNING_FIRST 4101
#define IDS_GANTU_WARNING_UNKNOWN 4128
