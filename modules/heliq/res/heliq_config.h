// Identifiers of the Heliq device's and configurations' texts (config.rc).
#pragma once

#define IDS_HELIQ_MODEL_NAME 2150
#define IDS_HELIQ_DIGITAL_INPUT 2528
#define IDS_HELIQ_DIGITAL_OUTPUT 2529
#define IDS_HELIQ_READ_ERROR 2536
#define IDS_HELIQ_TEXT_DISABLED 3021
#define IDS_HELIQ_TEXT_CHANNEL_FORMAT 3022
#define IDS_HELIQ_TEXT_SERIAL 3023
#define IDS_HELIQ_TEXT_CHANNEL 3025
