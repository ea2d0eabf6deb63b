// The texts and classes of the Qor instrument's states and error bits, and
// the state predicates the polling, the state object and the monitor share.
// Texts come from the module's string table (res/texts.rc); everything else
// is pure. Any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// Device states of the status record.
enum : int {
    QOR_STATE_IDLE = 0,
    QOR_STATE_INIT_LAMP = 1,
    QOR_STATE_MEASURING = 2,
    QOR_STATE_AUTOZERO = 3,
    QOR_STATE_SCAN_ABS = 4,
    QOR_STATE_SCAN_INT = 5,
    QOR_STATE_USER_CAL = 6,
    QOR_STATE_SELF_TEST = 7,
    QOR_STATE_FACTORY_CAL = 8,
    QOR_STATE_CONT_SCAN = 9,
    QOR_STATE_DEVICE_OFF = 16,
    QOR_STATE_RESET = 17,
    QOR_STATE_BOOTLOADER = 18,
};

// Severities handed to the station with an error bit.
enum : int { QOR_SEVERITY_ERROR = 0, QOR_SEVERITY_WARNING = 5, QOR_SEVERITY_NONE = 3 };

// A text of the module's string table (not the current resource context's).
CString LoadQorString(UINT id);

// "Idle" ... "Bootloader"; any other number "Unknown %u" with the number
// modulo 256.
CString GetQorStateText(int state);

// Error bits: series-18 instruments have a 64-bit table, the others a 32-bit
// one whose texts repeat every 32 numbers. A negative bit is "no error".
CString GetErrorText(int bit, bool series18);
CString GetErrorBitText(int bit);  // "Unknown error!" above 63
CString GetOldErrorText(int bit);
bool CountsAsError(int bit, bool series18, int level);
// Warning bits are not errors; "Leakage!" (57) is one from level 3 up; every
// other number, above 63 too, is.
bool BitCountsAsError(int bit, int level);
bool OldBitCountsAsError(int bit);
// QOR_SEVERITY_NONE for a negative bit, else error or warning by its class.
int GetErrorSeverity(int bit, bool series18, int level);
// The level the detector's poll and state weigh error bits at: "Leakage!"
// stays a warning.
constexpr int kQorErrorLevel = 0;

bool IsMeasuringState(int state);   // 2, 9
bool IsStreamingState(int state);   // 9, 3
bool IsIdleState(int state);        // <= 0
bool IsFactoryCalState(int state);  // 8
bool IsAutozeroState(int state);    // 3
bool IsBusyState(int state);        // neither 0 nor 7
// The monitor's lamp: 0 off (states 0, 7), 2 updating (1, 8), 1 otherwise.
int GetLampIndicator(int state);
CString GetLampStateText(int state);
