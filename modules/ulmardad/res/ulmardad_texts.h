// Identifiers of the UlmarDAD module's own texts (texts.rc). The instrument's
// state, error-bit and absorbance texts in the same script keep the ids of
// the diode-array unit (units/DADState/DADTexts.h).
#pragma once

#define IDS_ULMARDAD_NAME 2150             // the instrument's name without a configuration
#define IDS_ULMARDAD_ERROR 2536            // a serial number that could not be read
#define IDS_ULMARDAD_DESC_DISABLED 3021    // ", Disabled"
#define IDS_ULMARDAD_DESC_FORMAT 3022      // "%s%s%s%s"
#define IDS_ULMARDAD_DESC_SERIAL 3023      // ", SN %s"
#define IDS_ULMARDAD_DESC_CHANNEL 3025     // ", Channel %i"
#define IDS_ULMARDAD_DEMO_SERIAL 3034      // "DemoSN"
#define IDS_ULMARDAD_STREAM_SILENCE 3035   // places of a silence written as gaps, places not written
#define IDS_ULMARDAD_LAMP_NOT_LIT_AGAIN 3060  // the run's lamp refused or unanswered at a reconnection
