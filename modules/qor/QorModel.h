// What the Qor instrument's identity says about it: the device type words
// the module drives, the model classes (series 18, FIX, Zet, DAD800, EX),
// the channel count of a model code, the bandwidth limits, the highest PDA
// sample rate a serial baud rate carries, and the two identification fields
// that need decoding (firmware word, lamp-hours reply). Pure functions on
// the texts of the read-only configuration; any thread.
#pragma once

#include "AsciiLineFields.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// The device type text begins with one of "Qor", "Pimo18", "Qor18", "Zet18":
// any other instrument is not driven.
bool IsAcceptedDeviceType(LPCTSTR devName);

bool IsExtendedModel(LPCTSTR devName);  // every instrument speaks the extended protocol
bool IsSeries18Model(LPCTSTR devName);  // "Pimo", "Qor18", "Zet18"
bool IsFixModel(LPCTSTR devName);       // fixed wavelengths: "QorFIX", "Qor18FIX", "Pimo18FIX", "Zet18FIX"
bool IsZetModel(LPCTSTR devName);       // "Zet"
bool IsDad800Model(LPCTSTR devName);    // wider bandwidth: "QorDAD800", "Qor18DAD800", "Pimo18DAD800"
// Model code beginning with "S": four channels and spectra.
bool IsPdaModel(LPCTSTR devName, LPCTSTR model);
// EX variant: series 18 by the model code's second character "E", the others
// by an ASpec text beginning with "E".
bool IsExModel(LPCTSTR devName, LPCTSTR model, LPCTSTR aSpec);
// "1" one channel, "2" two, "4" or "S" four; anything else (empty too) two.
int GetModelChannelCount(LPCTSTR devName, LPCTSTR model);
// Bandwidth limits in nm: DAD800 3 to 22, the others 2 to 15.
void GetBandwidthRange(LPCTSTR devName, int* minimum, int* maximum);
// Highest PDA sample rate in Hz the baud rate carries: 2, 5, 10 or 20.
int GetMaxPdaRate(DWORD baudRate);

// The firmware text of the "SWr" reply behind its echo: the hexadecimal word
// w as "%X.%02X" of w / 256 and w % 256. A reply without a digit there has
// no version: false, the text is left alone.
bool FormatFirmwareWord(const CAsciiLine& reply, int pos, CString& firmware);
// The lamp-hours reply "LLr", "L" at 3, "H" at 6, hundredths of an hour in
// the six digits from 7, at least 14 bytes; false otherwise.
bool DecodeLampHours(const CAsciiLine& reply, double* hours);
// The extended name stays when it begins with a character "0" to "Z";
// otherwise (empty too) the device type text stands for it.
CString ExtendedNameOrDeviceType(const CString& extendedName, const CString& devName);

// The identity a demo instrument gives (the read-only configuration's
// defaults); its serial number is string IDS_QOR_DEMO_SERIAL.
inline constexpr const wchar_t* kQorDemoDevName = L"Qor18DAD800";
inline constexpr const wchar_t* kQorDemoModel = L"SQX7";
inline constexpr const wchar_t* kQorDemoFirmware = L"1.00";
