// The Heliq column thermostat's command set: every command code with the size
// of what it carries, the control codes, the firmware gate, and the pure
// coders that turn host values into request payloads and reply payloads into
// host values.
//
// Wire conventions: every multi-byte field is big-endian; a temperature and
// a tolerance are signed 16-bit in hundredths of a degree Celsius; a write
// truncates value x 100 toward zero (37.559 goes out as 3755, -1.239 as
// -123). Reads are even codes without payload, their writes the next odd
// code.
//
// Every decoder takes the payload with its length, reads nothing past it and
// refuses (false, outputs untouched) a payload shorter than its record. No
// state, no I/O; any thread.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "SyncFrameIdentity.h"
#include "ThermostatStatus.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

using HeliqBytes = std::vector<BYTE>;

// Reply time-outs: every command but the diagnostics, which the instrument
// gathers longer.
constexpr DWORD HELIQ_REPLY_TIMEOUT_MS = 500;
constexpr DWORD HELIQ_DIAGNOSTICS_TIMEOUT_MS = 680;

enum : WORD {
    HELIQ_CMD_IDENTIFICATION = 0x000,
    HELIQ_CMD_READ_ASPEC = 0x004,
    HELIQ_CMD_READ_USPEC = 0x006,
    HELIQ_CMD_WRITE_USPEC = 0x007,
    HELIQ_CMD_BOARD_RECORD = 0x012,
    HELIQ_CMD_ETHERNET_INFO = 0x022,
    HELIQ_CMD_ERROR_LOG = 0x034,
    HELIQ_CMD_EVENT_LOG = 0x038,
    HELIQ_CMD_STATUS = 0x220,
    HELIQ_CMD_CONTROL = 0x223,
    HELIQ_CMD_TEMPERATURE_RANGE = 0x224,
    HELIQ_CMD_READ_TOLERANCE = 0x260,
    HELIQ_CMD_WRITE_TOLERANCE = 0x261,
    HELIQ_CMD_READ_PANEL = 0x262,
    HELIQ_CMD_WRITE_PANEL = 0x263,
    HELIQ_CMD_READ_IO_CONFIG = 0x264,
    HELIQ_CMD_WRITE_IO_CONFIG = 0x265,
    HELIQ_CMD_READ_SET_TEMPERATURE = 0x280,
    HELIQ_CMD_WRITE_SET_TEMPERATURE = 0x281,
    HELIQ_CMD_DIGITAL_OUTPUT = 0x2A3,
    HELIQ_CMD_DIAGNOSTICS = 0x2A8,
};

// Control codes of HELIQ_CMD_CONTROL.
enum : BYTE {
    HELIQ_CONTROL_HEAT_ON = 1,
    HELIQ_CONTROL_HEAT_OFF = 2,
    // Sent when the user has the monitor decode the active errors.
    HELIQ_CONTROL_ERRORS_TAKEN = 7,
};

// Sizes of the records the commands carry.
constexpr int HELIQ_IDENT_SIZE = SYNC_IDENT_SIZE;
constexpr int HELIQ_SPEC_TEXT_SIZE = 20;
constexpr int HELIQ_STATUS_SIZE = 24;
constexpr int HELIQ_TEMPERATURE_RANGE_SIZE = 4;
constexpr int HELIQ_TEMPERATURE_SIZE = 2;
constexpr int HELIQ_PANEL_SIZE = 5;
constexpr int HELIQ_IO_CONFIG_SIZE = 4;
constexpr int HELIQ_DIGITAL_OUTPUT_SIZE = 4;
constexpr int HELIQ_DIAGNOSTICS_SIZE = 28;

// The input/output configuration exists from firmware 2.21 on (the firmware
// number is the version text without its points).
constexpr LONG HELIQ_FW_IO_CONFIG = 221;
inline bool HeliqHasIOSettings(LONG firmware) { return firmware >= HELIQ_FW_IO_CONFIG; }
// What the module assumes before the first identification: no firmware
// feature at all, so nothing gated goes to an instrument not yet known.
constexpr LONG HELIQ_FW_UNKNOWN = 0;

// The firmware number of a version text: its digits with every '.' removed,
// read as a decimal number ("3.15" gives 315); 0 for a text that is no
// number.
LONG HeliqFirmwareNumber(const CString& firmware);

// The panel settings as the method keeps them: brightness 0-7 (the wire's
// steps 1-8), the beeper mask, key lock, log level and leakage mode 0-2 (the
// wire carries 2 - mode).
struct HELIQ_PANEL {
    LONG Brightness = 0;
    LONG BeepMask = 0;
    LONG KeyLock = 0;
    LONG LogLevel = 0;
    LONG LeakMode = 0;
};

// The input/output modes, each the method field's value unchanged.
struct HELIQ_IO_CONFIG {
    LONG AnalogInput1 = 0;
    LONG DigitalInput1 = 0;
    LONG DigitalInput2 = 0;
    LONG DigitalOutput1 = 0;
};
// What a thermostat without the input/output configuration works with.
constexpr HELIQ_IO_CONFIG HELIQ_FIXED_IO_CONFIG = {0, 0, 0, 1};

struct HELIQ_TEMPERATURE_RANGE {
    double MinTemp = 0.0;  // degrees Celsius
    double MaxTemp = 0.0;
};

// The diagnostics record, all fields unsigned.
struct HELIQ_DIAGNOSTICS {
    DWORD DeviceTime = 0;  // s
    DWORD RunTime = 0;     // s
    WORD VBusVolt = 0;     // V x 10
    WORD OutPowerRatio = 0;
    WORD FanVolt[2] = {};   // V x 10
    WORD FanSpeed[6] = {};  // RPM: 0A, 0B, 1A, 1B, 1C, 1D
};

// ---- request payloads ---------------------------------------------------------------------
// Value x 100 truncated toward zero to a signed 16-bit field (a product
// within 1e-6 of a whole number is that number: 0.58 is 58); a value that
// is no number, or beyond what a 64-bit integer holds, goes out as 0 rather
// than as undefined conversion.
SHORT HeliqTruncateHundredths(double value);
// Whether a value read back (a word decoded to hundredths) is the word
// `written` went out as: the words compared, not the read value truncated a
// second time.
bool HeliqReadBackIsWord(double written, double readBack);
HeliqBytes HeliqEncodeTemperature(double celsius);
HeliqBytes HeliqEncodePanel(const HELIQ_PANEL& panel);
// Whether two panel settings agree in every bit the thermostat defines (the
// beeper byte's bits 4-7 are none of them: a thermostat may read them back set).
bool HeliqPanelSettingsAreSame(const HELIQ_PANEL& a, const HELIQ_PANEL& b);
HeliqBytes HeliqEncodeIoConfig(const HELIQ_IO_CONFIG& io);
HeliqBytes HeliqEncodeDigitalOutput(bool on);
// The text in the ANSI code page, cut or zero-padded to 20 bytes.
HeliqBytes HeliqEncodeUserSpecification(LPCTSTR text);

// ---- reply payloads -----------------------------------------------------------------------
// The identification texts; nothing for a reply shorter than 50 bytes or a
// model text whose first four characters are not "HELI".
std::optional<SYNC_IDENTITY> HeliqDecodeIdentity(const BYTE* payload, int length);
bool HeliqDecodeStatus(const BYTE* payload, int length, ThermostatStatus& status);
// A temperature or a tolerance (0x280, 0x260).
bool HeliqDecodeTemperature(const BYTE* payload, int length, double& celsius);
bool HeliqDecodeTemperatureRange(const BYTE* payload, int length, HELIQ_TEMPERATURE_RANGE& range);
bool HeliqDecodePanel(const BYTE* payload, int length, HELIQ_PANEL& panel);
bool HeliqDecodeIoConfig(const BYTE* payload, int length, HELIQ_IO_CONFIG& io);
bool HeliqDecodeDiagnostics(const BYTE* payload, int length, HELIQ_DIAGNOSTICS& diagnostics);
// The twelve lines of the information report that the diagnostics give,
// name and value text, in the record's order.
std::vector<std::pair<CString, CString>> HeliqDiagnosticsLines(const HELIQ_DIAGNOSTICS& diagnostics);
