// The Gantu pump's command set: every command code, the size of what each
// carries, the control codes, the firmware gates, and the pure coders that
// turn host values into request payloads and reply payloads into host values.
//
// Wire conventions: every multi-byte field is big-endian; flows are u32 in
// ml/min x 1000, volumes u32 in ml x 1000, pressures 16-bit in MPa x 100,
// shares u16 in % x 10. A scaled write is "rounded": value x scale + 0.5,
// truncated toward zero to the field's width. A scaled read divides in double
// precision.
//
// Every decoder takes the payload with its length, reads nothing past it and
// refuses (false, outputs untouched) a payload shorter than its record. No
// state, no I/O; any thread.
#pragma once

#include <optional>
#include <vector>

#include "PumpStatus.h"
#include "SyncFrameIdentity.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

using GantuBytes = std::vector<BYTE>;

// Reply time-out of every Gantu command.
constexpr DWORD GANTU_REPLY_TIMEOUT_MS = 200;

// Command codes: reads are even, their writes the read code + 1.
enum : WORD {
    GANTU_CMD_IDENTIFICATION = 0x000,
    GANTU_CMD_READ_ASPEC = 0x004,
    GANTU_CMD_READ_USPEC = 0x006,
    GANTU_CMD_WRITE_USPEC = 0x007,
    GANTU_CMD_BOARD_RECORD = 0x012,
    GANTU_CMD_ETHERNET_INFO = 0x022,
    GANTU_CMD_ERROR_LOG = 0x034,
    GANTU_CMD_EVENT_LOG = 0x038,
    GANTU_CMD_STATUS = 0x120,
    GANTU_CMD_CONTROL = 0x123,
    GANTU_CMD_LIMITS = 0x124,
    GANTU_CMD_SENSOR_CALIBRATION = 0x144,
    GANTU_CMD_FLOW_RATIO = 0x146,
    GANTU_CMD_GRADIENT_CALIBRATION = 0x148,
    GANTU_CMD_READ_PURGE = 0x160,
    GANTU_CMD_WRITE_PURGE = 0x161,
    GANTU_CMD_READ_GRADIENT_CONFIG = 0x162,
    GANTU_CMD_WRITE_GRADIENT_CONFIG = 0x163,
    GANTU_CMD_READ_PUMP_SETTINGS_OLD = 0x164,
    GANTU_CMD_WRITE_PUMP_SETTINGS_OLD = 0x165,
    GANTU_CMD_READ_PANEL = 0x166,
    GANTU_CMD_WRITE_PANEL = 0x167,
    GANTU_CMD_READ_PUMP_SETTINGS = 0x168,
    GANTU_CMD_WRITE_PUMP_SETTINGS = 0x169,
    GANTU_CMD_READ_IO_CONFIG = 0x170,
    GANTU_CMD_WRITE_IO_CONFIG = 0x171,
    GANTU_CMD_READ_VALVE_MAP = 0x172,
    GANTU_CMD_WRITE_VALVE_MAP = 0x173,
    GANTU_CMD_READ_FLOW = 0x180,
    GANTU_CMD_WRITE_FLOW = 0x181,
    GANTU_CMD_READ_INIT_PRESSURE = 0x182,
    GANTU_CMD_WRITE_INIT_PRESSURE = 0x183,
    GANTU_CMD_READ_PRESSURE_LIMITS = 0x184,
    GANTU_CMD_WRITE_PRESSURE_LIMITS = 0x185,
    GANTU_CMD_SET_COMPOSITION = 0x189,
    GANTU_CMD_READ_SOLVENT_VOLUMES = 0x1A2,
    GANTU_CMD_WRITE_SOLVENT_VOLUMES = 0x1A3,
    GANTU_CMD_DIGITAL_OUTPUT = 0x1A7,
    GANTU_CMD_DEVICE_DIAG = 0x1AA,
    GANTU_CMD_PUMP_DIAG = 0x1AC,
    GANTU_CMD_PARTS_INFO = 0x1AE,
};

// Control codes of GANTU_CMD_CONTROL.
enum : BYTE {
    GANTU_CONTROL_RUN = 1,
    GANTU_CONTROL_STOP = 2,
    GANTU_CONTROL_ERRORS_TAKEN = 7,
    GANTU_CONTROL_RUN_KEEP = 8,
    GANTU_CONTROL_PURGE_ON = 101,
    GANTU_CONTROL_PURGE_OFF = 102,
    GANTU_CONTROL_LEARN_START = 104,
    GANTU_CONTROL_LEARN_DISCARD = 105,
    GANTU_CONTROL_LEARN_STORE = 109,
    GANTU_CONTROL_LEAVE_PROGRAM = 112,
};

// Sizes of the records the commands carry.
constexpr int GANTU_IDENT_SIZE = SYNC_IDENT_SIZE;
constexpr int GANTU_SPEC_TEXT_SIZE = 20;
constexpr int GANTU_BOARD_RECORD_SIZE = 60;
constexpr int GANTU_STATUS_SIZE = 36;
constexpr int GANTU_LIMITS_SIZE = 24;
constexpr int GANTU_SENSOR_CALIBRATION_SIZE = 4;
constexpr int GANTU_FLOW_RATIO_SIZE = 2;
constexpr int GANTU_GRADIENT_CALIBRATION_MIN = 4;
constexpr int GANTU_GRADIENT_CALIBRATION_MAX = 8;
constexpr int GANTU_PURGE_SIZE = 7;
constexpr int GANTU_GRADIENT_CONFIG_SIZE = 3;
constexpr int GANTU_PUMP_SETTINGS_OLD_SIZE = 6;
constexpr int GANTU_PANEL_SIZE = 6;
constexpr int GANTU_PUMP_SETTINGS_SIZE = 16;
constexpr int GANTU_IO_CONFIG_SIZE = 4;
constexpr int GANTU_VALVE_MAP_SIZE = 8;
constexpr int GANTU_FLOW_SIZE = 4;
constexpr int GANTU_INIT_PRESSURE_SIZE = 2;
constexpr int GANTU_PRESSURE_LIMITS_SIZE = 4;
constexpr int GANTU_COMPOSITION_SIZE = 8;
constexpr int GANTU_SOLVENT_VOLUMES_SIZE = 16;
constexpr int GANTU_DIGITAL_OUTPUT_SIZE = 4;

constexpr int GANTU_CHANNELS = 4;
// The largest solvents limit a method may hold, in ml.
constexpr double GANTU_SOLVENTS_LIMIT_MAX = 10000.0;
// The valve count the pump's valve map is written with.
constexpr BYTE GANTU_VALVE_MAP_COUNT = 4;

// Firmware gates, on the firmware number (the version text without its
// points: "5.00" is 500).
constexpr LONG GANTU_FW_LONG_PUMP_SETTINGS = 148;  // 0x168/0x169 from here, 0x164/0x165 below
constexpr LONG GANTU_FW_ERROR_CODES = 187;         // below: codes 32-55 are numbered 16 lower
constexpr LONG GANTU_FW_IO_CONFIG = 216;
constexpr LONG GANTU_FW_PROGRAM_STATE = 367;
constexpr LONG GANTU_FW_AUTO_VALVE_CLOSING = 474;
constexpr LONG GANTU_FW_VALVE_MAP = 564;
// What the state assumes before the first identification.
constexpr LONG GANTU_FW_UNKNOWN = 100;

// The firmware number of a version text: its digits with every '.' removed,
// read as a decimal number; 0 for a text that is no number.
LONG GantuFirmwareNumber(const CString& firmware);
// Whether the run command is 8 (the pump keeps running when the station
// lets go of it) rather than 1: firmware 5.15-5.59 and 5.65 on, with the
// user's KeepLCRunningOnInstrumentClose off.
bool GantuRunKeepsVariant(LONG firmware, bool keepRunningOnClose);

// ---- scaling ------------------------------------------------------------------------------
// value x scale + 0.5, truncated toward zero, then cut to the field's width
// as the instrument's own arithmetic does. A value beyond what a 64-bit
// integer holds, or not a number, is taken as 0 rather than left to
// undefined conversion.
DWORD GantuRoundU32(double value, double scale);
WORD GantuRoundU16(double value, double scale);
SHORT GantuRoundS16(double value, double scale);
// value x scale truncated toward zero (the writes that do not round).
SHORT GantuTruncateS16(double value, double scale);
WORD GantuTruncateU16(double value);
// A flow (ml/min) and a pressure (MPa) as the status record carries them:
// rounded to the record's field and read back, so that a simulated record
// holds only what the pump's own could.
double GantuStatusFlow(double mlPerMin);
double GantuStatusPressure(double mpa);

// ---- shares ---------------------------------------------------------------------------------
// Makes four shares a composition of 100 %, share A held: A is clamped to
// 0-100, a negative share becomes 0, a share that would pass 100 is cut to
// what is left, and what is missing to 100 goes to D. The pages normalise
// what the user typed the same way.
void GantuNormaliseShares(double shares[GANTU_CHANNELS]);
// The same over the first `count` channels (taken as 1 to 4) with share
// `held` kept (taken as the first when it is not one of them): the others,
// in channel order, lose a negative value and are cut where they would pass
// 100; what is missing goes to the last channel in use that is not held
// (the held one only when it is the only one). Channels beyond the count
// become 0. The auxiliary pump's page normalises the share the user edited.
void GantuNormaliseShares(double shares[GANTU_CHANNELS], int count, int held);

// ---- request payloads ---------------------------------------------------------------------
GantuBytes GantuEncodeFlow(double mlPerMin);
GantuBytes GantuEncodeInitPressure(double mpa);
GantuBytes GantuEncodePressureLimits(double lowMpa, double highMpa);
// `count` shares of A, B, ... (0 to 4; a count outside is taken as 0); the
// channels beyond it are sent as 0.
GantuBytes GantuEncodeComposition(int count, const double* shares);
GantuBytes GantuEncodePurge(double flow, double pressure, BYTE minutes);
GantuBytes GantuEncodeSolventVolumes(const double volumes[GANTU_CHANNELS]);
GantuBytes GantuEncodeDigitalOutput(bool on);
// Brightness 0 to 7 goes out as 1 to 8.
GantuBytes GantuEncodePanel(int brightness, BYTE beep, BYTE keyLock, BYTE logLevel, BYTE leakageUse);
GantuBytes GantuEncodeIoConfig(BYTE analogMode, BYTE input1Mode, BYTE input2Mode, BYTE outputMode);
GantuBytes GantuEncodeValveMap(const BYTE valves[GANTU_CHANNELS]);
// The text in the ANSI code page, cut or zero-padded to 20 bytes.
GantuBytes GantuEncodeUserSpecification(LPCTSTR text);

// The pump settings as the module keeps them.
struct GantuPumpSettings {
    double PulsationLimit = 0.0;  // MPa
    BYTE AuxPumpMode = 0;
    BYTE PressureUnit = 0;
    BYTE CompensationMode = 0;
    BYTE SolventLimitUse = 0;   // not below firmware 1.48
    double SolventLimit = 0.0;  // ml; not below firmware 1.48
    bool AutoValveClosing = false;
};
// The request of the write command the firmware takes (6 bytes with the
// pulsation truncated below 1.48, 16 bytes with it rounded from 1.48 on).
WORD GantuPumpSettingsWriteCode(LONG firmware);
WORD GantuPumpSettingsReadCode(LONG firmware);
int GantuPumpSettingsSize(LONG firmware);
GantuBytes GantuEncodePumpSettings(LONG firmware, const GantuPumpSettings& settings);

// Gradient configuration in the user configuration's terms: the channel
// count (1 to 4) and the index into the cycles list "Auto", "1", "2", "4".
GantuBytes GantuEncodeGradientConfig(int channelCount, int cyclesIndex);
bool GantuDecodeGradientConfig(const BYTE* payload, int length, int& channelCount, int& cyclesIndex);

// ---- reply payloads -----------------------------------------------------------------------
// The identification texts; nothing for a reply shorter than 50 bytes or a
// model text that does not begin with "GANT".
std::optional<SYNC_IDENTITY> GantuDecodeIdentity(const BYTE* payload, int length);
// Everything but the compensation mode; the program state only from
// firmware 3.67 on (0 before).
bool GantuDecodeStatus(const BYTE* payload, int length, LONG firmware, PumpStatus& status);
// The eight limits 0x124 carries; the other fields are left as they are.
bool GantuDecodeLimits(const BYTE* payload, int length, PumpLimits& limits);
bool GantuDecodeFlow(const BYTE* payload, int length, double& mlPerMin);
bool GantuDecodeInitPressure(const BYTE* payload, int length, double& mpa);
bool GantuDecodePressureLimits(const BYTE* payload, int length, double& lowMpa, double& highMpa);
bool GantuDecodePurge(const BYTE* payload, int length, double& flow, double& pressure, BYTE& minutes);
bool GantuDecodeSolventVolumes(const BYTE* payload, int length, double volumes[GANTU_CHANNELS]);
// Brightness comes back 0 to 7 (the wire's 1 to 8).
bool GantuDecodePanel(const BYTE* payload, int length, int& brightness, BYTE& beep, BYTE& keyLock, BYTE& logLevel,
                      BYTE& leakageUse);
// The record of the read command the firmware takes; below 1.48 the solvent
// limit, its use and the valve closing come back as 0, 0.0 and false.
bool GantuDecodePumpSettings(const BYTE* payload, int length, LONG firmware, GantuPumpSettings& settings);
bool GantuDecodeIoConfig(const BYTE* payload, int length, BYTE& analogMode, BYTE& input1Mode, BYTE& input2Mode,
                         BYTE& outputMode);
bool GantuDecodeValveMap(const BYTE* payload, int length, BYTE& count, BYTE valves[GANTU_CHANNELS]);
// Pressure-sensor offset (mV) and ratio (MPa/mV).
bool GantuDecodeSensorCalibration(const BYTE* payload, int length, double& offset, double& ratio);
// Flow ratio in %.
bool GantuDecodeFlowRatio(const BYTE* payload, int length, double& ratio);
// The gradient valve's angles at 5 % and 95 % (degrees), then the two values
// only longer replies carry, 0 where the reply ends first.
bool GantuDecodeGradientCalibration(const BYTE* payload, int length, double& angle5, double& angle95, double& extra1,
                                    double& extra2);
// The 60-byte board record with its three words (offsets 44, 46 and 50) in
// host order, the rest as received.
bool GantuDecodeBoardRecord(const BYTE* payload, int length, BYTE record[GANTU_BOARD_RECORD_SIZE]);
