// The texts of the diode-array detectors (the OrvexDAD and UlmarDAD modules
// share them under the same string ids): the instrument's device states,
// the error bits of its 32-bit error word, an absorbance for display and the
// instrument's device report as an aligned table. The strings live in the
// module's string table; these routines only pick the ids and format. No
// shared state; any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// String ids every module that compiles this unit holds in its table.
#define IDS_DAD_NO_ERROR 3738          // "No error."
#define IDS_DAD_LAMP_OFF 3760          // device state 0, and the state text's note
#define IDS_DAD_LAMP_WARMING 3761      // device state 1
#define IDS_DAD_LAMP_ON 3762           // every other device state (9 measuring)
#define IDS_DAD_AUTOZERO 3763          // device state 3
#define IDS_DAD_SELFTEST 3764          // device state 7
#define IDS_DAD_ABSORBANCE_OVER 3766   // "OVER"
#define IDS_DAD_ERROR_FIRST 3901       // + bit 0..25 of the error word
#define IDS_DAD_ERROR_UNKNOWN 3933     // bits 26..31

// Instrument device states the texts tell apart.
enum : int {
    DAD_STATE_LAMP_OFF = 0,
    DAD_STATE_LAMP_WARMING = 1,
    DAD_STATE_AUTOZERO = 3,
    DAD_STATE_SELFTEST = 7,
    DAD_STATE_MEASURING = 9,
};

// Which bits of the error word are errors for the station (the others are
// notes the instrument keeps), and which of those are severe.
inline constexpr DWORD kDADErrorMask = 0xFDFFF1FF;
inline constexpr DWORD kDADSevereErrorMask = 0x008041F7;
// Severities handed to the station with an error word.
enum : int { DAD_SEVERITY_ERROR = 0, DAD_SEVERITY_WARNING = 5 };

// The severity of an error word that has an error bit (kDADErrorMask).
int GetDADErrorSeverity(DWORD errorBits);

// The string id of a device state / of one error bit (0..31; others 0).
UINT GetDADDeviceStateTextId(int deviceState);
UINT GetDADErrorBitTextId(int bit);
CString GetDADDeviceStateText(int deviceState);

// One line per set bit, lowest first: "ERR<byte> bit<bit>: <text>", the
// byte counted from the word's lowest; "No error." for none. With
// fromModuleResources the texts come from the current module state's
// resources, else from the usual search (module, then the runtimes).
CString FormatErrorBits(DWORD bits, bool fromModuleResources);

// "OVER" from 900 up (the instrument's overrange), else "%.2lf".
CString FormatAbsorbanceText(double value);

// The instrument's report line ("key:value;key:value;...") as one aligned
// line per record: the key (with its colon) in 20 characters, a blank and a
// tab, the value, and in parentheses the value of a later record whose key
// contains this one's, when that differs (the later record is then not
// listed). Items without a colon are dropped. Always true.
bool FormatDeviceReport(CString& text);
