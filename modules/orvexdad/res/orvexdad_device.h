// String ids of the OrvexDAD device and its subdevices (texts, method checks).
#pragma once

#define IDS_ORVEXDAD_NAME 2150            // the instrument's name
#define IDS_ORVEXDAD_SERIAL_ERROR 2536    // a serial number that cannot be read
#define IDS_ORVEXDAD_INFO_DISABLED 3021
#define IDS_ORVEXDAD_INFO_FORMAT 3022
#define IDS_ORVEXDAD_INFO_SERIAL 3023
#define IDS_ORVEXDAD_INFO_CHANNEL 3025
#define IDS_ORVEXDAD_MIN_PEAK_WIDTH 3748
#define IDS_ORVEXDAD_CHECK_WAVELENGTH 3801
#define IDS_ORVEXDAD_CHECK_PDA_START 3804
#define IDS_ORVEXDAD_CHECK_PDA_END 3805
#define IDS_ORVEXDAD_CHECK_PDA_ORDER 3806
#define IDS_ORVEXDAD_SILENCE_GAP 3970     // the stream fell silent; its places are gaps
#define IDS_ORVEXDAD_SLOW_PACE 3971       // lines slower than the method's rate; the places between are gaps
#define IDS_ORVEXDAD_STREAM_RESTARTED 3972  // switched on at every poll and no line came
#define IDS_ORVEXDAD_LAMP_NOT_LIT_AGAIN 3973  // the run's lamp refused or unanswered at a reconnection
