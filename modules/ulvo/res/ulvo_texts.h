// Identifiers of the Ulvo module's texts (texts.rc): the instrument's state,
// error and warning tables (ranges indexed by the number), the lamp remark,
// the default names and units of the configurations, and the choice texts
// of the method's fields.
#pragma once

#define IDS_ULVO_DIGITAL_INPUT 2528      // "Digital Input %d"
#define IDS_ULVO_DIGITAL_OUTPUT 2529     // "Digital Output %d"
#define IDS_ULVO_UNIT_BASE 2540          // "V"
#define IDS_ULVO_UNIT_AXIS 2541          // "Voltage"
#define IDS_ULVO_DETECTOR_NAME 3700      // "Ulvo", the detector's default name
#define IDS_ULVO_MIN_PEAK_WIDTH 3748     // "(Min. peak width at base %.4lf min)"
#define IDS_ULVO_LAMP_KEEP 3749          // lamp at the start: 3749..3751
#define IDS_ULVO_OFF 3752                // "Off"
#define IDS_ULVO_ON 3753                 // "On"
#define IDS_ULVO_STATE_FIRST 3756        // + state 1..10 (3756..3765)
#define IDS_ULVO_STATE_RUNNING 3766
#define IDS_ULVO_STATE_PAUSED 3767
#define IDS_ULVO_STATE_TESTING 3768      // states 16..18
#define IDS_ULVO_STATE_SERVICE 3769      // every other state
#define IDS_ULVO_LEAK_WARNING 3789       // leakage use "As warning", "As error" (3790); "Off" is 3752
#define IDS_ULVO_KEYLOCK_FIRST 3791      // 3791..3793
#define IDS_ULVO_LAMP_USE_FIRST 3794     // 3794..3796
#define IDS_ULVO_OPT_FILTER_FIRST 3797   // 3797..3800
#define IDS_ULVO_ABS_UNITS_FIRST 3801    // 3801..3803
#define IDS_ULVO_FAN_MODE_FIRST 3804     // 3804..3807
#define IDS_ULVO_BEEP_FIRST 3808         // beeper bits 0..3: 3808..3811
#define IDS_ULVO_DIN_FIRST 3812          // digital input modes 3812, 3813
#define IDS_ULVO_DOUT_FIRST 3814         // digital output modes 3814..3823
#define IDS_ULVO_NEGATIVE_RANGE_FIRST 3826  // 3826, 3827
#define IDS_ULVO_LAMP_IS_OFF 3831        // "Lamp is OFF"
#define IDS_ULVO_ERROR_FIRST 4001        // + error 0..46 (4001..4047)
#define IDS_ULVO_ERROR_HIGH 4048         // + error 52..57 (4048..4053)
#define IDS_ULVO_ERROR_UNKNOWN 4054
#define IDS_ULVO_WARNING_FIRST 4101      // + warning 0..18 (4101..4119)
#define IDS_ULVO_WARNING_UNKNOWN 4120
#define IDS_ULVO_YES 3754                // "Yes", the reports', prints' and audit's flag text
#define IDS_ULVO_NO 3755                 // "No"
