// The texts of the instrument's device states, error codes and warning
// codes, and the small predicates on device states that the status poll,
// the state objects, the monitor and the setup dialog share.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"
#include "SubDeviceKindTexts.h"

// String ids of the texts (res/texts.rc).
enum : UINT {
    IDS_TAVRA_STATE_FIRST = 3775,    // state 1 "Starting up..." .. state 6 "Ready" (3780)
    IDS_TAVRA_STATE_SERVICE = 3781,  // every other state
    IDS_TAVRA_ERROR_FIRST = 4001,    // codes 0..35
    IDS_TAVRA_ERROR_HIGH = 4037,     // codes 52..57
    IDS_TAVRA_ERROR_UNKNOWN = 4043,
    IDS_TAVRA_WARNING_FIRST = 4101,  // codes 0..7
    IDS_TAVRA_WARNING_UNKNOWN = 4109,
    IDS_TAVRA_DIGITAL_INPUT = 2528,   // "Digital Input %d"
    IDS_TAVRA_DIGITAL_OUTPUT = 2529,  // "Digital Output %d"
    IDS_TAVRA_UNIT_BASE = 2540,       // "V"
    IDS_TAVRA_UNIT_AXIS = 2541,       // "Voltage"
    IDS_TAVRA_MIN_PEAK_WIDTH = 3769,  // "(Min. peak width at base %.4lf min)"
    IDS_TAVRA_MATH = 3870,            // "Math"
    // The losses of the data streams, as the station's error events tell them.
    IDS_TAVRA_CHANNEL_GAP = 3910,       // first and last missing sequence numbers, count
    IDS_TAVRA_SPECTRUM_GAP = 3911,      // the same for spectra
    IDS_TAVRA_CHANNEL_RESTART = 3912,   // seconds without frames, new and expected number, places lost
    IDS_TAVRA_SPECTRUM_RESTART = 3913,  // the same for spectra
    IDS_TAVRA_FILL_BOUNDED = 3914,      // places written as gaps, places beyond the bound
    IDS_TAVRA_CHANNEL_STILL = 3915,     // seconds without frames, the number after them, places lost
    IDS_TAVRA_SPECTRUM_STILL = 3916,    // the same for spectra
};

// Device states of the status record.
enum : int {
    TAVRA_STATE_STARTING = 1,
    TAVRA_STATE_LAMP_OFF = 2,
    TAVRA_STATE_LAMPS_UPDATING = 3,
    TAVRA_STATE_PREHEATING = 4,
    TAVRA_STATE_AUTOZERO = 5,
    TAVRA_STATE_READY = 6,
};

// The string ids of a state / error code / warning code; values outside the
// known ranges (negative ones too) give the catch-all text's id.
UINT GetDeviceStateTextId(int state);
UINT GetErrorTextId(int code);
UINT GetWarningTextId(int code);

// The text of `id` from the module's own resources (the module state's
// resource handle, not the current resource context).
CString LoadModuleString(UINT id);

// The texts; `fromModule` true loads from the module's resources, false
// through the current resource context.
CString GetDeviceStateText(int state, bool fromModule = true);
CString GetErrorText(int code, bool fromModule = true);
CString GetWarningText(int code, bool fromModule = true);

bool IsStateReady(int state);         // 6
bool IsStateLampsOff(int state);      // 2 and below
bool IsStateAutozero(int state);      // 5
bool IsStateNotOperating(int state);  // 1, 2 and 4 (also a lit lamp's status codes)
bool IsZeroOrOne(int value);

// Case-sensitive equality, as the configurations compare their texts.
bool StringsEqual(const CString& a, const CString& b);
