/*
 * Translates between the program's values in ml, MPa and percent and the byte records the pump
 * exchanges. Encoders scale a value to an integer and append it high byte first; decoders check
 * pointer and length, then divide by the same scale. A decoder that refuses a payload does so
 * before it writes an output, so the caller's values stay as they were. Several layouts depend on
 * the firmware number, which has to be the same for choosing the command, encoding and decoding.
 */
#include "GantuWire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ROConfigIdentity.h"
#include "SyncFrame.h"

namespace {

constexpr char kModelPrefix[] = "GANT";

constexpr double kFlowScale = 1000.0;     // ml/min
constexpr double kVolumeScale = 1000.0;   // ml
constexpr double kPressureScale = 100.0;  // MPa
constexpr double kShareScale = 10.0;      // %
constexpr double kAnalogScale = 10.0;     // V
constexpr double kSensorOffsetScale = 1000.0;
constexpr double kSensorRatioScale = 100.0;
constexpr double kFlowRatioScale = 10.0;
// A signed 16-bit word spans a full turn: 16384 stands for 90 degrees, -16384 for -90.
constexpr double kAngleScale = 360.0 / 65536.0;

// The cycles list of the gradient configuration: what each entry's text
// reads as, which is the byte the pump takes.
constexpr BYTE kGradientCycles[] = {0, 1, 2, 4};

// Status record offsets.
constexpr int kErrorsAt = 0, kWarningsAt = 8, kFlowAt = 16, kSharesAt = 20, kPressureAt = 28, kAnalogAt = 30;
constexpr int kFlagsAt = 32, kInputsAt = 33, kOutputAt = 34, kProgramAt = 35;

// Pump settings offsets: the short record, then the long one.
constexpr int kOldPulsationAt = 0, kOldAuxAt = 2, kOldUnitAt = 3, kOldCompensationAt = 4;
constexpr int kPulsationAt = 0, kSolventLimitAt = 2, kAuxAt = 8, kUnitAt = 9, kCompensationAt = 10;
constexpr int kSolventUseAt = 11, kValveClosingAt = 12;

// Board record words turned to host order.
constexpr int kBoardWordsAt[] = {44, 46, 50};

// A 64-bit integer of the rounding or truncation, 0 where the conversion
// would be undefined.
long long ToInteger(double scaled) {
    // Just below 2 to the power 63, about 9.22e18, so the cast below stays within long long; NaN
    // and infinities are caught by isfinite.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(scaled) || scaled >= kLimit || scaled <= -kLimit) return 0;
    return static_cast<long long>(scaled);  // truncates toward zero
}

// Half is added before the cut: 1.2346 ml/min at scale 1000 gives 1234.6, then 1235.1, and so
// 1235.
long long Rounded(double value, double scale) { return ToInteger(value * scale + 0.5); }

void PutWord(GantuBytes& out, WORD value) {
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

void PutDWord(GantuBytes& out, DWORD value) {
    PutWord(out, static_cast<WORD>(value >> 16));
    PutWord(out, static_cast<WORD>(value));
}

// The word must become a SHORT before the division: 0xFFFB at scale 100 is -0.05, while unsigned
// it would read as 655.31.
double SignedWordAt(const BYTE* p, double scale) { return static_cast<SHORT>(SyncWordAt(p)) / scale; }

bool Fits(const BYTE* payload, int length, int needed) { return payload && length >= needed; }

}  // namespace

LONG GantuFirmwareNumber(const CString& firmware) {
    CROConfigIdentity identity;
    identity.SetFW(firmware);
    return identity.GetFWNumber();
}

bool GantuRunKeepsVariant(LONG firmware, bool keepRunningOnClose) {
    if (keepRunningOnClose) return false;
    // The numbers 560 to 564 fall between the two ranges and give false, as does a wish to keep
    // running on close, whatever the firmware.
    return (firmware >= 515 && firmware <= 559) || firmware >= 565;
}

// ---- scaling ------------------------------------------------------------------------------

DWORD GantuRoundU32(double value, double scale) { return static_cast<DWORD>(Rounded(value, scale)); }
// The cast keeps the low 16 bits, so callers must hold the scaled value within 0 to 65535, which
// at the pressure scale of 100 means up to 655.35 MPa.
WORD GantuRoundU16(double value, double scale) { return static_cast<WORD>(Rounded(value, scale)); }
SHORT GantuRoundS16(double value, double scale) { return static_cast<SHORT>(Rounded(value, scale)); }

// Rounds to the step the status record can carry, so a set value can be compared with a reported
// one: 1.2346 becomes 1.235.
double GantuStatusFlow(double mlPerMin) { return GantuRoundU32(mlPerMin, kFlowScale) / kFlowScale; }
double GantuStatusPressure(double mpa) { return GantuRoundS16(mpa, kPressureScale) / kPressureScale; }
// Cuts where the rounding variants add half: 1.239 at scale 100 gives 123, not 124.
SHORT GantuTruncateS16(double value, double scale) { return static_cast<SHORT>(ToInteger(value * scale)); }
WORD GantuTruncateU16(double value) { return static_cast<WORD>(ToInteger(value)); }

// ---- shares ---------------------------------------------------------------------------------

void GantuNormaliseShares(double shares[GANTU_CHANNELS]) { GantuNormaliseShares(shares, GANTU_CHANNELS, 0); }

// Makes the first count shares add up to 100 while the held channel keeps its own, clamped to 0 to
// 100. The others are taken in index order and cut once the whole is used up: 50, 30, 40, 10 with
// channel 0 held becomes 50, 30, 20, 0. A shortfall goes to the last channel that is not held: 20,
// 30, 0, 0 becomes 20, 30, 0, 50.
void GantuNormaliseShares(double shares[GANTU_CHANNELS], int count, int held) {
    constexpr double kWhole = 100.0;
    count = std::clamp(count, 1, GANTU_CHANNELS);
    if (held < 0 || held >= count) held = 0;
    shares[held] = std::clamp(shares[held], 0.0, kWhole);
    double sum = shares[held];
    // With a single channel the loop never moves this, so the shortfall goes to the held channel
    // itself, which ends at 100.
    int rest = held;
    for (int i = 0; i < count; ++i) {
        if (i == held) continue;
        rest = i;
        if (shares[i] < 0.0) {
            shares[i] = 0.0;
        } else if (sum + shares[i] > kWhole) {
            shares[i] = kWhole - sum;
            sum = kWhole;
        } else {
            sum += shares[i];
        }
    }
    if (sum < kWhole) shares[rest] += kWhole - sum;
    for (int i = count; i < GANTU_CHANNELS; ++i) shares[i] = 0.0;
}

// ---- request payloads ---------------------------------------------------------------------

GantuBytes GantuEncodeFlow(double mlPerMin) {
    GantuBytes out;
    PutDWord(out, GantuRoundU32(mlPerMin, kFlowScale));
    return out;
}

GantuBytes GantuEncodeInitPressure(double mpa) {
    GantuBytes out;
    PutWord(out, static_cast<WORD>(GantuRoundS16(mpa, kPressureScale)));
    return out;
}

GantuBytes GantuEncodePressureLimits(double lowMpa, double highMpa) {
    GantuBytes out;
    PutWord(out, GantuRoundU16(lowMpa, kPressureScale));
    PutWord(out, GantuRoundU16(highMpa, kPressureScale));
    return out;
}

GantuBytes GantuEncodeComposition(int count, const double* shares) {
    // A bad count or a null array sends four zero shares; the payload stays at four words in every
    // case.
    if (count < 0 || count > GANTU_CHANNELS || !shares) count = 0;
    GantuBytes out;
    for (int i = 0; i < GANTU_CHANNELS; ++i) PutWord(out, i < count ? GantuRoundU16(shares[i], kShareScale) : 0);
    return out;
}

GantuBytes GantuEncodePurge(double flow, double pressure, BYTE minutes) {
    GantuBytes out;
    PutDWord(out, GantuRoundU32(flow, kFlowScale));
    PutWord(out, GantuRoundU16(pressure, kPressureScale));
    out.push_back(minutes);
    return out;
}

GantuBytes GantuEncodeSolventVolumes(const double volumes[GANTU_CHANNELS]) {
    GantuBytes out;
    for (int i = 0; i < GANTU_CHANNELS; ++i) PutDWord(out, GantuRoundU32(volumes[i], kVolumeScale));
    return out;
}

GantuBytes GantuEncodeDigitalOutput(bool on) { return {0, static_cast<BYTE>(on ? 1 : 0), 0, 0}; }

GantuBytes GantuEncodePanel(int brightness, BYTE beep, BYTE keyLock, BYTE logLevel, BYTE leakageUse) {
    // The pump counts brightness from 1 while the value list counts from 0, so index 7, "8
    // (100%)", is sent as 8; GantuDecodePanel takes the 1 off again.
    return {static_cast<BYTE>(brightness + 1), beep, keyLock, logLevel, leakageUse, 0};
}

GantuBytes GantuEncodeIoConfig(BYTE analogMode, BYTE input1Mode, BYTE input2Mode, BYTE outputMode) {
    return {analogMode, input1Mode, input2Mode, outputMode};
}

GantuBytes GantuEncodeValveMap(const BYTE valves[GANTU_CHANNELS]) {
    // The count comes first, then the valves of channels A to D; three zero bytes fill the record
    // to eight.
    return {GANTU_VALVE_MAP_COUNT, valves[0], valves[1], valves[2], valves[3], 0, 0, 0};
}

GantuBytes GantuEncodeUserSpecification(LPCTSTR text) { return SyncTextField(text, GANTU_SPEC_TEXT_SIZE); }

// Read code, write code, record size and layout switch at the same firmware limit; moving it for
// one of them alone would pair a command with the wrong record.
WORD GantuPumpSettingsWriteCode(LONG firmware) {
    return firmware < GANTU_FW_LONG_PUMP_SETTINGS ? GANTU_CMD_WRITE_PUMP_SETTINGS_OLD : GANTU_CMD_WRITE_PUMP_SETTINGS;
}

WORD GantuPumpSettingsReadCode(LONG firmware) {
    return firmware < GANTU_FW_LONG_PUMP_SETTINGS ? GANTU_CMD_READ_PUMP_SETTINGS_OLD : GANTU_CMD_READ_PUMP_SETTINGS;
}

int GantuPumpSettingsSize(LONG firmware) {
    return firmware < GANTU_FW_LONG_PUMP_SETTINGS ? GANTU_PUMP_SETTINGS_OLD_SIZE : GANTU_PUMP_SETTINGS_SIZE;
}

GantuBytes GantuEncodePumpSettings(LONG firmware, const GantuPumpSettings& s) {
    GantuBytes out;
    if (firmware < GANTU_FW_LONG_PUMP_SETTINGS) {
        // The old record takes the pulsation limit cut, not rounded.
        PutWord(out, static_cast<WORD>(GantuTruncateS16(s.PulsationLimit, kPressureScale)));
        // The old record is six bytes and has no place for the solvent limit, its use or the valve
        // closing, which are dropped here.
        out.insert(out.end(), {s.AuxPumpMode, s.PressureUnit, s.CompensationMode, 0});
        return out;
    }
    PutWord(out, static_cast<WORD>(GantuRoundS16(s.PulsationLimit, kPressureScale)));
    PutWord(out, GantuTruncateU16(s.SolventLimit));
    // These fill bytes 4 to 7, so that the auxiliary mode lands at offset 8, where the decoder
    // looks for it. The whole record is 16 bytes.
    out.insert(out.end(), {0, 0, 0, 0});
    out.insert(out.end(), {s.AuxPumpMode, s.PressureUnit, s.CompensationMode, s.SolventLimitUse,
                           static_cast<BYTE>(s.AutoValveClosing ? 1 : 0), 0, 0, 0});
    return out;
}

GantuBytes GantuEncodeGradientConfig(int channelCount, int cyclesIndex) {
    // An index outside the list (4 or more, or below 0) takes entry 0.
    const int entry = cyclesIndex >= 0 && cyclesIndex < static_cast<int>(std::size(kGradientCycles)) ? cyclesIndex : 0;
    const BYTE cycles = kGradientCycles[entry];
    // Below two channels the flag is 0 and the mask a fixed 3, which the decoder ignores.
    if (channelCount < 2) return {0, 3, cycles};
    // One mask bit per channel: 3 channels give (1 << 3) - 1 = 7. The limit of 8 keeps the mask
    // within its byte.
    return {1, static_cast<BYTE>((1u << std::min(channelCount, 8)) - 1u), cycles};
}

// Reverses GantuEncodeGradientConfig. The channel count follows from the highest mask bit, not
// from the number of bits set: mask 7 gives 3, and mask 9 gives 4.
bool GantuDecodeGradientConfig(const BYTE* payload, int length, int& channelCount, int& cyclesIndex) {
    if (!Fits(payload, length, GANTU_GRADIENT_CONFIG_SIZE)) return false;
    const BYTE flag = payload[0], mask = payload[1], cycles = payload[2];
    if (flag == 0) {
        channelCount = 1;
    } else {
        int highest = -1;
        for (int bit = 7; bit >= 0 && highest < 0; --bit)
            if (mask & (1u << bit)) highest = bit;
        // A mask that names fewer than two channels contradicts the set flag, so masks 0 and 1 are
        // both taken as four channels. With high bits set the result can reach 8.
        channelCount = highest + 1 < 2 ? 4 : highest + 1;
    }
    // A cycles byte outside the list, such as 3, leaves index 0, "Auto".
    cyclesIndex = 0;
    for (int i = 0; i < static_cast<int>(std::size(kGradientCycles)); ++i)
        if (kGradientCycles[i] == cycles) {
            cyclesIndex = i;
            break;
        }
    return true;
}

// ---- reply payloads -----------------------------------------------------------------------

std::optional<SYNC_IDENTITY> GantuDecodeIdentity(const BYTE* payload, int length) {
    if (!Fits(payload, length, GANTU_IDENT_SIZE)) return std::nullopt;
    return SyncDecodeIdentity(payload, kModelPrefix);
}

bool GantuDecodeStatus(const BYTE* p, int length, LONG firmware, PumpStatus& status) {
    if (!Fits(p, length, GANTU_STATUS_SIZE)) return false;
    // Each mask travels as two 32-bit words, the low one first.
    status.Errors = CBitMask64(SyncDWordAt(p + kErrorsAt), SyncDWordAt(p + kErrorsAt + 4));
    status.Warnings = CBitMask64(SyncDWordAt(p + kWarningsAt), SyncDWordAt(p + kWarningsAt + 4));
    status.TotalFlow = SyncDWordAt(p + kFlowAt) / kFlowScale;
    for (int i = 0; i < GANTU_CHANNELS; ++i) status.Shares[i] = SyncWordAt(p + kSharesAt + 2 * i) / kShareScale;
    status.Pressure = SignedWordAt(p + kPressureAt, kPressureScale);
    status.AnalogInput = SyncWordAt(p + kAnalogAt) / kAnalogScale;
    status.Flags = p[kFlagsAt];
    status.DigitalInputs = p[kInputsAt];
    status.DigitalOutput = p[kOutputAt];
    // Older firmware leaves the byte undefined.
    status.ProgramState = firmware >= GANTU_FW_PROGRAM_STATE ? p[kProgramAt] : 0;
    return true;
}

bool GantuDecodeLimits(const BYTE* p, int length, PumpLimits& limits) {
    if (!Fits(p, length, GANTU_LIMITS_SIZE)) return false;
    limits.MaxFlow = SyncDWordAt(p + 0) / kFlowScale;
    limits.MinPurgeFlow = SyncDWordAt(p + 4) / kFlowScale;
    limits.MaxPurgeFlow = SyncDWordAt(p + 8) / kFlowScale;
    limits.MaxPressure = SignedWordAt(p + 12, kPressureScale);
    limits.MinPurgePressure = SignedWordAt(p + 14, kPressureScale);
    limits.MaxPurgePressure = SignedWordAt(p + 16, kPressureScale);
    limits.MinCompPress = SignedWordAt(p + 18, kPressureScale);
    limits.MaxCompPress = SignedWordAt(p + 20, kPressureScale);
    return true;
}

bool GantuDecodeFlow(const BYTE* p, int length, double& mlPerMin) {
    if (!Fits(p, length, GANTU_FLOW_SIZE)) return false;
    mlPerMin = SyncDWordAt(p) / kFlowScale;
    return true;
}

bool GantuDecodeInitPressure(const BYTE* p, int length, double& mpa) {
    if (!Fits(p, length, GANTU_INIT_PRESSURE_SIZE)) return false;
    mpa = SignedWordAt(p, kPressureScale);
    return true;
}

bool GantuDecodePressureLimits(const BYTE* p, int length, double& lowMpa, double& highMpa) {
    if (!Fits(p, length, GANTU_PRESSURE_LIMITS_SIZE)) return false;
    lowMpa = SyncWordAt(p) / kPressureScale;
    highMpa = SyncWordAt(p + 2) / kPressureScale;
    return true;
}

bool GantuDecodePurge(const BYTE* p, int length, double& flow, double& pressure, BYTE& minutes) {
    if (!Fits(p, length, GANTU_PURGE_SIZE)) return false;
    flow = SyncDWordAt(p) / kFlowScale;
    pressure = SyncWordAt(p + 4) / kPressureScale;
    minutes = p[6];
    return true;
}

bool GantuDecodeSolventVolumes(const BYTE* p, int length, double volumes[GANTU_CHANNELS]) {
    if (!Fits(p, length, GANTU_SOLVENT_VOLUMES_SIZE) || !volumes) return false;
    for (int i = 0; i < GANTU_CHANNELS; ++i) volumes[i] = SyncDWordAt(p + 4 * i) / kVolumeScale;
    return true;
}

bool GantuDecodePanel(const BYTE* p, int length, int& brightness, BYTE& beep, BYTE& keyLock, BYTE& logLevel,
                      BYTE& leakageUse) {
    if (!Fits(p, length, GANTU_PANEL_SIZE)) return false;
    // Byte 0 gives -1, which GantuValueText shows as a number because no list entry has it.
    brightness = p[0] - 1;
    beep = p[1];
    keyLock = p[2];
    logLevel = p[3];
    leakageUse = p[4];
    return true;
}

bool GantuDecodePumpSettings(const BYTE* p, int length, LONG firmware, GantuPumpSettings& s) {
    if (!Fits(p, length, GantuPumpSettingsSize(firmware))) return false;
    if (firmware < GANTU_FW_LONG_PUMP_SETTINGS) {
        s.PulsationLimit = SignedWordAt(p + kOldPulsationAt, kPressureScale);
        s.AuxPumpMode = p[kOldAuxAt];
        s.PressureUnit = p[kOldUnitAt];
        s.CompensationMode = p[kOldCompensationAt];
        // The old record lacks these three, so they are set to zero and off; otherwise the
        // caller's structure would keep values from an earlier read.
        s.SolventLimitUse = 0;
        s.SolventLimit = 0.0;
        s.AutoValveClosing = false;
        return true;
    }
    s.PulsationLimit = SignedWordAt(p + kPulsationAt, kPressureScale);
    s.SolventLimit = SyncWordAt(p + kSolventLimitAt);
    s.AuxPumpMode = p[kAuxAt];
    s.PressureUnit = p[kUnitAt];
    s.CompensationMode = p[kCompensationAt];
    s.SolventLimitUse = p[kSolventUseAt];
    s.AutoValveClosing = p[kValveClosingAt] != 0;
    return true;
}

bool GantuDecodeIoConfig(const BYTE* p, int length, BYTE& analogMode, BYTE& input1Mode, BYTE& input2Mode,
                         BYTE& outputMode) {
    if (!Fits(p, length, GANTU_IO_CONFIG_SIZE)) return false;
    analogMode = p[0];
    input1Mode = p[1];
    input2Mode = p[2];
    outputMode = p[3];
    return true;
}

bool GantuDecodeValveMap(const BYTE* p, int length, BYTE& count, BYTE valves[GANTU_CHANNELS]) {
    if (!Fits(p, length, GANTU_VALVE_MAP_SIZE) || !valves) return false;
    // The count is handed on as received, while four valves are copied in any case, so it must not
    // be used unchecked as a bound for the array.
    count = p[0];
    for (int i = 0; i < GANTU_CHANNELS; ++i) valves[i] = p[1 + i];
    return true;
}

bool GantuDecodeSensorCalibration(const BYTE* p, int length, double& offset, double& ratio) {
    if (!Fits(p, length, GANTU_SENSOR_CALIBRATION_SIZE)) return false;
    // The offset is in thousandths and the ratio in hundredths: 1500 and 98 read as 1.5 and 0.98.
    offset = SyncWordAt(p) / kSensorOffsetScale;
    ratio = SyncWordAt(p + 2) / kSensorRatioScale;
    return true;
}

bool GantuDecodeFlowRatio(const BYTE* p, int length, double& ratio) {
    if (!Fits(p, length, GANTU_FLOW_RATIO_SIZE)) return false;
    ratio = static_cast<SHORT>(SyncWordAt(p)) / kFlowRatioScale;
    return true;
}

bool GantuDecodeGradientCalibration(const BYTE* p, int length, double& angle5, double& angle95, double& extra1,
                                    double& extra2) {
    if (!Fits(p, length, GANTU_GRADIENT_CALIBRATION_MIN)) return false;
    const auto angle = [p](int at) { return static_cast<SHORT>(SyncWordAt(p + at)) * kAngleScale; };
    // Each extra word is read only if both its bytes came and is 0.0 otherwise, so a short reply
    // can still give the angles. The extras stay unscaled.
    const auto optional = [p, length](int at) { return at + 2 <= length ? double(SHORT(SyncWordAt(p + at))) : 0.0; };
    angle5 = angle(0);
    angle95 = angle(2);
    extra1 = optional(4);
    extra2 = optional(6);
    return true;
}

// Copies the record byte for byte, then overwrites the words at 44, 46 and 50 in host order. Bytes
// 48 and 49 between them stay as they came.
bool GantuDecodeBoardRecord(const BYTE* p, int length, BYTE record[GANTU_BOARD_RECORD_SIZE]) {
    if (!Fits(p, length, GANTU_BOARD_RECORD_SIZE) || !record) return false;
    std::memcpy(record, p, GANTU_BOARD_RECORD_SIZE);
    for (int at : kBoardWordsAt) {
        const WORD host = SyncWordAt(p + at);
        std::memcpy(record + at, &host, sizeof host);
    }
    return true;
}
