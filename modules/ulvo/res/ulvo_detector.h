// Identifiers of the Ulvo detector subdevice's texts (detector.rc): the
// wavelength signal, the method check's messages and the data losses. The
// losses take 3961-3969, a range no other Ulvo text uses.
#pragma once

#define IDS_ULVO_SIGNAL_WAVELENGTH 3001  // "Wavelength"
#define IDS_ULVO_SIGNAL_NM 3002          // "nm"
#define IDS_ULVO_CHECK_WAVELENGTH 3901
#define IDS_ULVO_CHECK_D2_ON 3902
#define IDS_ULVO_CHECK_W_ON 3903
#define IDS_ULVO_CHECK_PREHEAT 3904
#define IDS_ULVO_CHECK_D2_USE 3905
#define IDS_ULVO_CHECK_W_USE 3906
#define IDS_ULVO_CHECK_FAN_VOLTAGE 3907
#define IDS_ULVO_CHECK_FAN_SPEED 3908
#define IDS_ULVO_CHECK_ILLUMINATOR 3909
#define IDS_ULVO_CHECK_WL_AUTOZERO 3910
#define IDS_ULVO_CHECK_DOUT 3911
#define IDS_ULVO_CHECK_THRESHOLD 3912
#define IDS_ULVO_CHECK_AOFFSET 3913
#define IDS_ULVO_CHECK_ARATIO 3914
#define IDS_ULVO_CHECK_WL_TABLE 3915
#define IDS_ULVO_CHECK_RATE 3916
#define IDS_ULVO_CHECK_TIME_CONST 3917
#define IDS_ULVO_DATA_GAP 3961      // points lost, first and last missing number
#define IDS_ULVO_DATA_RESTART 3962  // the new number, the expected one
#define IDS_ULVO_DATA_SILENCE 3963  // points lost while the instrument was off
#define IDS_ULVO_DATA_FOREIGN 3964  // the instrument's rate, the method's
#define IDS_ULVO_DATA_FOREIGN_END 3965  // the gap places written meanwhile
#define IDS_ULVO_DATA_TOO_FAST 3966  // the method's rate
#define IDS_ULVO_DATA_TOO_FAST_END 3967  // the points dropped meanwhile
#define IDS_ULVO_DATA_TOO_FAST_RUN_END 3968  // the points dropped in the run
