// Identifiers of the fraction method's texts (method.rc): the choice texts
// of the method fields and fraction conditions (value n is entry n of its
// list, PemraMethodTexts.h) and the method check's messages.
#pragma once

#define IDS_PEMRA_LEAK_OFF 3771
#define IDS_PEMRA_LEAK_WARNING 3821
#define IDS_PEMRA_LEAK_ERROR 3822
#define IDS_PEMRA_KEYLOCK_LOCKED 3823
#define IDS_PEMRA_KEYLOCK_RUN_CW 3824
#define IDS_PEMRA_KEYLOCK_UNLOCKED 3825
#define IDS_PEMRA_BEEP_KEYBOARD 3826     // bit 0 of the beep mask .. 3829 bit 3
#define IDS_PEMRA_BEEP_OPERATIONS 3829
#define IDS_PEMRA_AIN_NONE 3830
#define IDS_PEMRA_DOUT_FIRST 3833        // + digital output mode 0..8
#define IDS_PEMRA_CONDITION_FIRST 3852   // + fraction condition 0..7
#define IDS_PEMRA_FLOW_BY_CONST 3860
#define IDS_PEMRA_FLOW_BY_GRADIENT 3861
#define IDS_PEMRA_RESET_AT_FIRST 3862    // + reset-at choice 0..2
#define IDS_PEMRA_AFTER_LAST_WASTE 3866
#define IDS_PEMRA_AFTER_LAST_SHUTDOWN 3867
#define IDS_PEMRA_DIN_FIRST 3869         // + digital input mode 0..5

#define IDS_PEMRA_CHECK_NO_GRADIENT 3900
#define IDS_PEMRA_CHECK_NO_RACK 3901
#define IDS_PEMRA_CHECK_START_TUBE 3902
#define IDS_PEMRA_CHECK_LAST_TUBE 3903
#define IDS_PEMRA_CHECK_TUBE_ORDER 3904
#define IDS_PEMRA_CHECK_FLOW 3905
#define IDS_PEMRA_CHECK_DEAD_VOLUME 3906
#define IDS_PEMRA_CHECK_START_TIME 3907
#define IDS_PEMRA_CHECK_STOP_TIME 3908
#define IDS_PEMRA_CHECK_FRACTION_VOLUME 3909
#define IDS_PEMRA_CHECK_SIGNAL_INDEX 3910
#define IDS_PEMRA_CHECK_FILTER 3911
#define IDS_PEMRA_CHECK_DIN_FIRMWARE 3913
