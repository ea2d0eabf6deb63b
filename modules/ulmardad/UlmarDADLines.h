// The UlmarDAD detector's lines, decoded and composed: the identification
// replies, the status record, the channel items of the wavelength and
// intensity replies, the range replies and the absorbance stream line. The
// scan reply is the diode-array scan of units/DADState.
//
// Pure functions over a received line (CAsciiLine, line feed included as the
// frame layer keeps it): no device, lock or pipe. Positions count from the
// line's first byte, so 0 to 2 hold the echo. Nothing past the line is read:
// a channel item that does not lie whole before the line feed is skipped,
// whatever count the caller asks for. The receive thread (stream), the poll,
// the station's and windows' threads, tests and the fuzz target call them.
#pragma once

#include <vector>

#include "AsciiLineFields.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// ---- identification -----------------------------------------------------------------------
// The device types the module drives: exactly "ULMARDAD" or "T-913" (an OEM
// name of the same detector), or anything that begins with "QOR".
bool IsUlmarDADDeviceType(const CString& type);
// The firmware word of "#SWr" as text: "%X.%02X" of high part and low byte.
CString FormatUlmarDADFirmware(unsigned word);
// The display firmware number of "#XSr": "%u.%02u" of v / 100 and v % 100.
CString FormatUlmarDADDisplayFirmware(unsigned value);
// "LLr" reply longer than 10 bytes with "L" at 3 and "H" at 6: the hundredths
// of an hour from 7 (the digits there, up to nine) as "%.2lf" hours. False
// otherwise, and for more than nine digits, `hours` untouched.
bool ParseUlmarDADLampHours(const CAsciiLine& reply, CString* hours);

// The decimal number a read reply carries after its echo, up to its line
// feed: blanks, one sign, then digits only, at least one. False, `value`
// untouched, otherwise.
bool ReadUlmarDADNumber(const CAsciiLine& reply, int* value);

// ---- status -------------------------------------------------------------------------------
// Device states of the status record.
enum : int { ULMARDAD_STATE_LAMP_OFF = 0, ULMARDAD_STATE_WARMING = 1, ULMARDAD_STATE_LAMP_ON = 2,
             ULMARDAD_STATE_AUTOZERO = 3, ULMARDAD_STATE_SELFTEST = 7 };
// Error bits that block readiness: all but 9, 10, 11 and 25.
inline constexpr DWORD kUlmarDADNotReadyMask = 0xFDFFF1FF;

struct UlmarDADStatus {
    int deviceState = 0;
    DWORD errors = 0;  // bit 0 is bit 0 of the first error byte
};
// "STr", two digits of device state, four error bytes of two digits each,
// lowest first. False, `status` untouched, for anything else.
bool ParseUlmarDADStatus(const CAsciiLine& reply, UlmarDADStatus* status);
bool IsUlmarDADReady(const UlmarDADStatus& status);

// ---- channel items ------------------------------------------------------------------------
// The wavelength above which no channel item is valid, and the one a channel
// without value gets.
enum : int { ULMARDAD_NO_WAVELENGTH = 254 };
// "WLr" reply: from position 3 one 4-character item per channel ("A254").
// Item i that lies whole in the line gives its number when its letter is
// "A" + i, else 254; an item that does not fit leaves wavelengths[i] alone.
// Answers the number of items that fit.
int ParseUlmarDADWavelengths(const CAsciiLine& reply, int channels, int* wavelengths);
// "ITr" reply: from position 3 one 8-character item per channel: letter,
// number from the second character in hundredths of a percent, ":" as the
// seventh, "0" as the eighth unless the channel is over range (999.9).
// Items with another letter or no ":" leave their value; items that do not
// fit end the list. Answers the number of items used (that matched).
int ParseUlmarDADIntensities(const CAsciiLine& reply, int count, double* values);
// "WRr"/"WSr" replies: longer than 10 bytes, `first` at 3 and `second` at 7,
// the numbers from 4 and from 8. False, outputs untouched, otherwise.
bool ParseUlmarDADRange(const CAsciiLine& reply, char first, char second, double* lower, double* upper);

// ---- the absorbance stream ------------------------------------------------------------------
// Over and under range as the stream reports them, in mAU.
inline constexpr double kUlmarDADOverRange = 5000.0;
inline constexpr double kUlmarDADUnderRange = -5000.0;

enum UlmarDADStreamKind : int {
    ULMARDAD_STREAM_ERROR = 0,  // "ABsERR": the instrument has no values this time
    ULMARDAD_STREAM_VALUES = 1,
};

// One stream line: "ABs" and one 10-character item per channel, channel A
// first - the letter, a signed decimal number of 7 characters in hundredths
// of a mAU, ":" and a range digit ("1" over, "2" under range, anything else
// keeps the number).
struct UlmarDADStreamLine {
    int kind = ULMARDAD_STREAM_VALUES;
    // Per channel: whether its item was whole and well formed, and its value.
    bool present[4] = {false, false, false, false};
    double value[4] = {0.0, 0.0, 0.0, 0.0};
};
// The stream lines a received line stands for, in order: one for each "ABs"
// before its line feed (a line whose line feed was lost took the next one
// along), none when it holds no "ABs". Each reaches to the next "ABs" or the
// line's end, and of the first `channels` (at most 4) channels it carries
// every item that lies whole in it, has its channel's letter, ":" and a
// number. An item cut off, garbled or shifted by lost or stray bytes gives
// its channel nothing; bytes ahead of the first "ABs" belong to no line.
std::vector<UlmarDADStreamLine> ParseUlmarDADStream(const CAsciiLine& line, int channels);
