// Identifiers of the Ubra module's texts (texts.rc): the device's texts at
// the station's fixed ids, the pump's state and error texts by code from
// UBRA_STATE_TEXT_FIRST and UBRA_ERROR_TEXT_FIRST (UbraTexts.cpp).
#pragma once

#define IDS_UBRA_MODEL_NAME 2150
#define IDS_UBRA_DIGITAL_INPUT 2528
#define IDS_UBRA_READ_ERROR 2536
#define IDS_UBRA_ITEM_DISABLED 3021
#define IDS_UBRA_ITEM_FORMAT 3022
#define IDS_UBRA_ITEM_SERIAL 3023
#define IDS_UBRA_ITEM_CHANNEL 3025
#define IDS_UBRA_DEMO_SERIAL 3034

#define IDS_UBRA_INVALID_MODEL 34000
// State codes 0 to 8 at UBRA_STATE_TEXT_FIRST + code; any other code's text
// is IDS_UBRA_STATE_UNKNOWN.
#define IDS_UBRA_STATE_TEXT_FIRST 34010
#define IDS_UBRA_STATE_UNKNOWN 34019
// Error codes 0 to 9 at UBRA_ERROR_TEXT_FIRST + code.
#define IDS_UBRA_ERROR_TEXT_FIRST 34020
#define IDS_UBRA_ERROR_UNKNOWN 34021
