/*
 * Converts between host values and the byte payloads of the thermostat's commands. Encoders build
 * a fresh byte vector; decoders check the payload's length first, then fill the caller's record
 * from fixed offsets. Both directions share the scale and offset constants at the top, so changing
 * one changes what is sent as well as what is read. The diagnostics go one step further and are
 * formatted as name and value lines.
 */
#include "HeliqWire.h"

#include <cmath>

#include "ROConfigIdentity.h"
#include "SyncFrame.h"

namespace {

// The model prefix of every Heliq thermostat.
constexpr char kModelPrefix[] = "HELI";

constexpr double kTemperatureScale = 100.0;  // degrees Celsius
constexpr double kAnalogScale = 10.0;        // V
constexpr double kVoltScale = 10.0;
constexpr double kSecondsPerHour = 3600.0;

// Status record offsets.
constexpr int kErrorsAt = 0, kWarningsAt = 8, kStatusAt = 16, kInputsAt = 18, kOutputAt = 19, kAnalogAt = 20;
// The temperature's two bytes end the 24-byte record. Byte 17, between status and inputs, is not
// decoded.
constexpr int kTemperatureAt = 22;

// The panel's brightness goes out as a step 1-8, its leakage mode as 2 - mode.
constexpr LONG kBrightnessStepOffset = 1;
// The same subtraction serves both directions, since 2 - (2 - mode) is mode again.
constexpr LONG kLeakModeBase = 2;

// The decoders' common guard: a null payload or one shorter than the record is refused, a longer
// one is accepted and its tail ignored.
bool Fits(const BYTE* payload, int length, int needed) { return payload && length >= needed; }

// The cast to SHORT has to come before the division, or negative temperatures would read as large
// positive ones: 0xFF85 is 65413 unsigned, -123 signed, so -1.23.
double SignedHundredthsAt(const BYTE* p) { return static_cast<SHORT>(SyncWordAt(p)) / kTemperatureScale; }

void PutWord(HeliqBytes& out, WORD value) {
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

}  // namespace

LONG HeliqFirmwareNumber(const CString& firmware) {
    CROConfigIdentity identity;
    identity.SetFW(firmware);
    return identity.GetFWNumber();
}

// ---- request payloads ---------------------------------------------------------------------

SHORT HeliqTruncateHundredths(double value) {
    // Just under 2^63 (about 9.22e18), so the conversion to long long below is defined for
    // whatever passes the check.
    constexpr double kLimit = 9.2e18;
    // How far a product may lie from a whole hundredth and still be it.
    constexpr double kProductNoise = 1e-6;
    double scaled = value * kTemperatureScale;
    if (!std::isfinite(scaled) || scaled >= kLimit || scaled <= -kLimit) return 0;
    // The cut takes what is finer than a hundredth, not the product's binary
    // noise: 0.58 x 100 is 57.99999999999999, and 0.58 goes out as 58.
    if (const double whole = std::round(scaled); std::fabs(scaled - whole) < kProductNoise) scaled = whole;
    // Toward zero, then cut to the field's 16 bits as the instrument's own
    // arithmetic does.
    return static_cast<SHORT>(static_cast<long long>(scaled));
}

bool HeliqReadBackIsWord(double written, double readBack) {
    const double word = std::round(readBack * kTemperatureScale);
    return std::isfinite(word) && word == static_cast<double>(HeliqTruncateHundredths(written));
}

HeliqBytes HeliqEncodeTemperature(double celsius) {
    HeliqBytes out;
    PutWord(out, static_cast<WORD>(HeliqTruncateHundredths(celsius)));
    return out;
}

// The wire order differs from the struct's: leakage mode comes before log level. Brightness 3,
// beeper 15, key lock 1, log level 0 and leakage mode 1 go out as 4, 15, 1, 1, 0. HeliqDecodePanel
// must mirror any change here.
HeliqBytes HeliqEncodePanel(const HELIQ_PANEL& panel) {
    return {static_cast<BYTE>(panel.Brightness + kBrightnessStepOffset), static_cast<BYTE>(panel.BeepMask),
            static_cast<BYTE>(panel.KeyLock), static_cast<BYTE>(kLeakModeBase - panel.LeakMode),
            static_cast<BYTE>(panel.LogLevel)};
}

// Compares the encoded bytes, so two settings are the same when they would be sent the same, apart
// from the beeper's upper bits: masks 0xFF and 0x0F count as equal.
bool HeliqPanelSettingsAreSame(const HELIQ_PANEL& a, const HELIQ_PANEL& b) {
    constexpr BYTE kBeepMaskBits = 0x0F;  // keyboard, errors, warnings, operations
    HeliqBytes x = HeliqEncodePanel(a), y = HeliqEncodePanel(b);
    x[1] &= kBeepMaskBits;
    y[1] &= kBeepMaskBits;
    return x == y;
}

HeliqBytes HeliqEncodeIoConfig(const HELIQ_IO_CONFIG& io) {
    return {static_cast<BYTE>(io.AnalogInput1), static_cast<BYTE>(io.DigitalInput1),
            static_cast<BYTE>(io.DigitalInput2), static_cast<BYTE>(io.DigitalOutput1)};
}

// The switch state travels in the second of the four bytes; the others are sent as zero.
HeliqBytes HeliqEncodeDigitalOutput(bool on) { return {0, static_cast<BYTE>(on ? 1 : 0), 0, 0}; }

HeliqBytes HeliqEncodeUserSpecification(LPCTSTR text) { return SyncTextField(text, HELIQ_SPEC_TEXT_SIZE); }

// ---- reply payloads -----------------------------------------------------------------------

std::optional<SYNC_IDENTITY> HeliqDecodeIdentity(const BYTE* payload, int length) {
    // The length must be checked here, because SyncDecodeIdentity is handed the payload without
    // it.
    if (!Fits(payload, length, HELIQ_IDENT_SIZE)) return std::nullopt;
    return SyncDecodeIdentity(payload, kModelPrefix);
}

bool HeliqDecodeStatus(const BYTE* p, int length, ThermostatStatus& status) {
    if (!Fits(p, length, HELIQ_STATUS_SIZE)) return false;
    status.ErrorMask = CBitMask64(SyncDWordAt(p + kErrorsAt), SyncDWordAt(p + kErrorsAt + 4));
    status.WarningMask = CBitMask64(SyncDWordAt(p + kWarningsAt), SyncDWordAt(p + kWarningsAt + 4));
    status.Status = p[kStatusAt];
    status.DigitalInputs = p[kInputsAt];
    status.DigitalOutput = p[kOutputAt];
    // Read without the signed cast that the temperature gets: a word of 25 is 2.5 V.
    status.AnalogInput = SyncWordAt(p + kAnalogAt) / kAnalogScale;
    status.Temperature = SignedHundredthsAt(p + kTemperatureAt);
    return true;
}

bool HeliqDecodeTemperature(const BYTE* p, int length, double& celsius) {
    if (!Fits(p, length, HELIQ_TEMPERATURE_SIZE)) return false;
    celsius = SignedHundredthsAt(p);
    return true;
}

bool HeliqDecodeTemperatureRange(const BYTE* p, int length, HELIQ_TEMPERATURE_RANGE& range) {
    if (!Fits(p, length, HELIQ_TEMPERATURE_RANGE_SIZE)) return false;
    range.MinTemp = SignedHundredthsAt(p);
    range.MaxTemp = SignedHundredthsAt(p + 2);
    return true;
}

// Undoes HeliqEncodePanel but checks no ranges: a brightness byte of 0 becomes -1, so a caller
// that uses the values as list indexes has to expect ones outside the lists.
bool HeliqDecodePanel(const BYTE* p, int length, HELIQ_PANEL& panel) {
    if (!Fits(p, length, HELIQ_PANEL_SIZE)) return false;
    panel.Brightness = LONG{p[0]} - kBrightnessStepOffset;
    panel.BeepMask = p[1];
    panel.KeyLock = p[2];
    panel.LeakMode = kLeakModeBase - LONG{p[3]};
    panel.LogLevel = p[4];
    return true;
}

bool HeliqDecodeIoConfig(const BYTE* p, int length, HELIQ_IO_CONFIG& io) {
    if (!Fits(p, length, HELIQ_IO_CONFIG_SIZE)) return false;
    // Filled by position, so the field order of HELIQ_IO_CONFIG has to stay the record's byte
    // order.
    io = {p[0], p[1], p[2], p[3]};
    return true;
}

bool HeliqDecodeDiagnostics(const BYTE* p, int length, HELIQ_DIAGNOSTICS& d) {
    if (!Fits(p, length, HELIQ_DIAGNOSTICS_SIZE)) return false;
    d.DeviceTime = SyncDWordAt(p);
    d.RunTime = SyncDWordAt(p + 4);
    d.VBusVolt = SyncWordAt(p + 8);
    d.OutPowerRatio = SyncWordAt(p + 10);
    // Two fan voltages fill bytes 12 to 15 and six speeds bytes 16 to 27, which completes the 28
    // bytes checked above.
    for (int i = 0; i < 2; ++i) d.FanVolt[i] = SyncWordAt(p + 12 + 2 * i);
    for (int i = 0; i < 6; ++i) d.FanSpeed[i] = SyncWordAt(p + 16 + 2 * i);
    return true;
}

std::vector<std::pair<CString, CString>> HeliqDiagnosticsLines(const HELIQ_DIAGNOSTICS& d) {
    std::vector<std::pair<CString, CString>> lines;
    // One buffer shared by the lambdas and the direct lines; each line stores its own copy before
    // the next Format overwrites it.
    CString value;
    auto hours = [&](LPCTSTR name, DWORD seconds) {
        // Seconds become decimal hours: 5400 gives "1.5000 h".
        value.Format(L"%.4lf h", seconds / kSecondsPerHour);
        lines.emplace_back(name, value);
    };
    auto volts = [&](LPCTSTR name, WORD tenths) {
        // The division is in floating point, so the tenth is kept: 243 gives "24.30 V".
        value.Format(L"%.2lf V", tenths / kVoltScale);
        lines.emplace_back(name, value);
    };
    hours(L"DeviceTime", d.DeviceTime);
    hours(L"RunTime", d.RunTime);
    volts(L"VBusVolt", d.VBusVolt);
    value.Format(L"%d", d.OutPowerRatio);
    lines.emplace_back(L"OutPowerRatio", value);
    volts(L"FanVolt0", d.FanVolt[0]);
    volts(L"FanVolt1", d.FanVolt[1]);
    // Must stay in the order of HELIQ_DIAGNOSTICS::FanSpeed, as the loop pairs name and speed by
    // index.
    constexpr LPCTSTR kFanSpeeds[] = {L"FanSpeed0A", L"FanSpeed0B", L"FanSpeed1A",
                                      L"FanSpeed1B", L"FanSpeed1C", L"FanSpeed1D"};
    for (int i = 0; i < 6; ++i) {
        value.Format(L"%u RPM", unsigned{d.FanSpeed[i]});
        lines.emplace_back(kFanSpeeds[i], value);
    }
    return lines;
}
