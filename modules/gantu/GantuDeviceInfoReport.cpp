/*
 * Turns the pump's records into named text lines at the end of an information list. Raw replies
 * pass a minimum-length check and are then decoded at fixed byte offsets; values already decoded
 * elsewhere are only formatted, and an absent optional drops its lines. Small helpers share the
 * formatting, the channel letters and the bounds test. The functions for diagnostics, parts, valve
 * map and boards add no heading, so the caller has to add it before calling them. Lines appear in
 * the order of the calls.
 */
#include "GantuDeviceInfoReport.h"

#include <cstring>
#include <iterator>

#include "BitMaskList.h"
#include "GantuTexts.h"
#include "GantuValueTexts.h"
#include "ModuleText.h"
#include "SyncFrame.h"
#include "Units.h"

namespace {

// The arguments reach Format as they are, so each must match its specifier in type; the casts to
// int, unsigned or double at the calls keep the two in step.
template <class... Args>
CString Fmt(LPCTSTR format, Args... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

// Channel 0 gives A, channel 2 gives C; the format must hold one %c.
CString Letter(LPCTSTR format, int channel) { return Fmt(format, static_cast<wchar_t>(L'A' + channel)); }

// Reinterprets the word as signed, for values that may fall below zero: 0xFFF6 becomes -10 instead
// of 65526.
SHORT S16(const BYTE* p) { return static_cast<SHORT>(SyncWordAt(p)); }

// A field of `size` bytes at `at` that a reply of `length` bytes holds.
bool Holds(int length, int at, int size) { return at + size <= length; }

// Degrees per step when a full turn is 65536 steps: 16384 steps are 90 degrees, and a signed
// -16384 is -90.
constexpr double kAngleScale = 360.0 / 65536.0;

}  // namespace

// The code selects both the conversion and the unit text, so number and unit cannot drift apart.
CString GantuPressureText(double megapascal, long pressureUnit) {
    return Fmt(L"%g %s", ConvertPressure(megapascal, pressureUnit), PressureUnitText(pressureUnit).GetString());
}

// The sequence of blocks is the sequence of lines in the report, which is why the status record is
// consulted at three separate places. Flows and pressures are shown in fixed units here, whatever
// pressure unit the pump itself is set to.
void AddGantuParameterLines(const GantuInfoParameters& p, InfoItemList& list) {
    list.AddHeader(L"Parameters");
    list.Add(L"Model", p.Model);
    CString components;
    // A count of 3 gives "A,B,C"; a count above GANTU_CHANNELS stops at the last channel, and 0
    // leaves the text empty.
    for (int i = 0; i < p.ChannelCount && i < GANTU_CHANNELS; ++i) {
        if (i) components += L",";
        components += static_cast<wchar_t>(L'A' + i);
    }
    list.Add(L"Components", components);
    list.Add(L"Grad. cycles", GantuValueText(GantuValueList::GradientCycles, p.GradCyclesIndex));

    if (p.SetFlow) list.Add(L"Set flow", Fmt(L"%g ml/min", *p.SetFlow));
    if (p.SetPressure) list.Add(L"Set pressure", Fmt(L"%g MPa", *p.SetPressure));
    // The limits are shown as a pair: if either is absent, neither line is added.
    if (p.LowPressureLimit && p.HighPressureLimit) {
        list.Add(L"Low press. limit", Fmt(L"%g MPa", *p.LowPressureLimit));
        list.Add(L"High press. limit", Fmt(L"%g MPa", *p.HighPressureLimit));
    }
    // Every line the status record gives is left out when it could not be
    // read: a zero would pass for the pump's value.
    if (p.Status)
        for (int i = 0; i < GANTU_CHANNELS; ++i)
            list.Add(Letter(L"Concentration %c", i), Fmt(L"%g %%", p.Status->Shares[i]));
    // The name is bound to the optional itself, not to its content, so the members may be reached
    // only inside this block.
    if (const auto& s = p.PumpSettings) {
        list.Add(L"Mode", GantuValueText(GantuValueList::PumpMode, s->AuxPumpMode));
        list.Add(L"Compensation", GantuValueText(GantuValueList::Compensation, s->CompensationMode));
        list.Add(L"Pressure unit", GantuValueText(GantuValueList::PressureUnit, s->PressureUnit));
        list.Add(L"Max. pulsation", Fmt(L"%.6g MPa", s->PulsationLimit));
        list.Add(L"Solvent limit use", GantuValueText(GantuValueList::Use, s->SolventLimitUse));
        list.Add(L"Solvent limit", Fmt(L"%.6g ml", s->SolventLimit));
        list.Add(L"Auto valve closing", GantuValueText(GantuValueList::OffOn, s->AutoValveClosing ? 1 : 0));
    }
    if (p.Status) list.Add(L"Dig. outputs", Fmt(L"0x%02X", unsigned(p.Status->DigitalOutput)));
    if (const auto& panel = p.Panel) {
        list.Add(L"Beep mode", GantuBeepFlagsText(panel->Beep, L"|"));
        list.Add(L"Remote keylock", GantuValueText(GantuValueList::KeyLock, panel->KeyLock));
        list.Add(L"Display brightness", GantuValueText(GantuValueList::Brightness, panel->Brightness));
        list.Add(L"Leakage use", GantuValueText(GantuValueList::Use, panel->LeakageUse));
        list.Add(L"Log level", GantuValueText(GantuValueList::LogLevel, panel->LogLevel));
    }
    if (const auto& io = p.Io) {
        list.Add(L"Config AIN", GantuValueText(GantuValueList::AnalogInputMode, io->Analog));
        list.Add(L"Config DIN1", GantuValueText(GantuValueList::DigitalInputMode, io->Input1));
        list.Add(L"Config DIN2", GantuValueText(GantuValueList::DigitalInputMode, io->Input2));
        list.Add(L"Config DOUT", GantuValueText(GantuValueList::DigitalOutputMode, io->Output));
    }
    if (p.SolventVolumes)
        for (int i = 0; i < GANTU_CHANNELS; ++i)
            list.Add(Letter(L"Solvent volume %c", i), Fmt(L"%g ml", (*p.SolventVolumes)[static_cast<size_t>(i)]));
    if (const auto& purge = p.Purge) {
        list.Add(L"Purge flow", Fmt(L"%g ml/min", purge->Flow));
        list.Add(L"Purge pressure", Fmt(L"%g MPa", purge->Pressure));
        // The byte is widened to int so that it prints as a number.
        list.Add(L"Purge time", Fmt(L"%d min", int(purge->Minutes)));
    }
    if (const auto& s = p.Status) {
        list.Add(L"Status", LoadModuleText(GantuPumpStateTextId(*s), L""));
        list.Add(L"Errors", FormatBitMaskList(s->Errors, -1));
        list.Add(L"Warnings", FormatBitMaskList(s->Warnings, -1));
        list.Add(L"Dig. inputs", Fmt(L"0x%02X", unsigned(s->DigitalInputs)));
        list.Add(L"Analog input", Fmt(L"%g V", s->AnalogInput));
        list.Add(L"Flow", Fmt(L"%g ml/min", s->TotalFlow));
        list.Add(L"Pressure", Fmt(L"%g MPa", s->Pressure));
    }
    // The two specifications are plain strings, not optionals, so their lines appear even when the
    // text is empty.
    list.Add(L"User specification", p.UserSpec);
    list.Add(L"Adv. specification", p.AdvSpec);
}

// The minimum of 27 bytes covers the last field read without a check, the byte at offset 26.
// Fields beyond it need a Holds test of their own; any new field placed there does too.
bool AddGantuDeviceDiagLines(const BYTE* r, int length, InfoItemList& list) {
    if (!r || length < GANTU_DEVICE_DIAG_MIN) return false;
    // The counter is in seconds and shown in hours: 5400 gives "1.5000 h".
    list.Add(L"DeviceTime", Fmt(L"%.4lf h", SyncDWordAt(r) / 3600.0));
    list.Add(L"RunTime", Fmt(L"%.4lf h", SyncDWordAt(r + 4) / 3600.0));
    list.Add(L"RevCount", Fmt(L"%u", unsigned(SyncDWordAt(r + 8))));
    // The voltages come in tenths of a volt, so 240 shows as "24.00 V"; the current below is taken
    // unscaled.
    list.Add(L"GradHoldVolt", Fmt(L"%.2lf V", SyncWordAt(r + 12) / 10.0));
    list.Add(L"dGradHoldCurr", Fmt(L"%.2lf mA", double(SyncWordAt(r + 14))));
    list.Add(L"VBusVolt", Fmt(L"%.2lf V", SyncWordAt(r + 16) / 10.0));
    list.Add(L"FanVolt", Fmt(L"%.2lf V", SyncWordAt(r + 18) / 10.0));
    list.Add(L"FanSpeed0", Fmt(L"%u RPM", unsigned(SyncWordAt(r + 20))));
    list.Add(L"FanSpeed1", Fmt(L"%u RPM", unsigned(SyncWordAt(r + 22))));
    list.Add(L"IsInjValve", Fmt(L"%d", int(r[26])));
    // Older firmware ends its record before the leak sensors and the box.
    static constexpr LPCTSTR kLeak[] = {L"Leak0SVoltage", L"Leak0RVoltage", L"Leak1SVoltage", L"Leak1RVoltage"};
    // Each sensor is tested by itself. A reply of 30 bytes holds the first one (28 + 2 = 30) but
    // not the second, which needs 32.
    for (int i = 0; i < 4; ++i)
        if (Holds(length, 28 + 2 * i, 2)) list.Add(kLeak[i], Fmt(L"%.1lf mV", SyncWordAt(r + 28 + 2 * i) / 10.0));
    if (Holds(length, 36, 2)) list.Add(L"BoxDetectRes", Fmt(L"%d Ohm", int(SyncWordAt(r + 36))));
    if (Holds(length, 38, 2)) list.Add(L"BoxType", Fmt(L"%d", int(SyncWordAt(r + 38))));
    return true;
}

// The minimum of 19 bytes reaches the byte at offset 18, the last one read without a check.
bool AddGantuPumpDiagLines(const BYTE* r, int length, long pressureUnit, InfoItemList& list) {
    if (!r || length < GANTU_PUMP_DIAG_MIN) return false;
    static constexpr LPCTSTR kPressures[] = {L"PressureAvrgPerRev", L"PressureDiffPerRev", L"PressureDiffAvrgPerRev",
                                             L"PressureDiffMinPerRev"};
    // Signed hundredths of a megapascal: 1250 is 12.5 MPa before the conversion to the station's
    // unit, and a difference may be negative.
    for (int i = 0; i < 4; ++i) list.Add(kPressures[i], GantuPressureText(S16(r + 2 * i) / 100.0, pressureUnit));
    list.Add(L"MotorCurrentAvrgPerRev", Fmt(L"%.1lf %%", S16(r + 8) / 10.0));
    list.Add(L"MotorCurrentMaxPerRev", Fmt(L"%.1lf %%", S16(r + 10) / 10.0));
    list.Add(L"ShaftRpm", Fmt(L"%.1lf RPM", S16(r + 12) / 10.0));
    list.Add(L"ShaftAngle", Fmt(L"%.1lf \u00B0", S16(r + 14) * kAngleScale));
    list.Add(L"LearningTime", Fmt(L"%u s", unsigned(SyncWordAt(r + 16))));
    list.Add(L"IsCompensationLearning", Fmt(L"%d", int(r[18])));
    // Needs 22 bytes; a reply of 21 would hold only half of the word, so the line is left out.
    if (Holds(length, 20, 2)) list.Add(L"PressureDiffFilterCount", Fmt(L"%d", int(SyncWordAt(r + 20))));
    return true;
}

// The reply is a row of words: eight revolution counters from offset 0, eight hour counters from
// 16, then two of each for the second pair from 32 and 36. The minimum of 32 bytes ends exactly
// after the first sixteen, and the order of the names must follow the order of the words.
bool AddGantuPartsLines(const BYTE* r, int length, InfoItemList& list) {
    if (!r || length < GANTU_PARTS_INFO_MIN) return false;
    static constexpr LPCTSTR kParts[] = {L"SealLeftPumping", L"SealLeftWashing", L"SealRightPumping",
                                         L"SealRightWashing", L"CheckValveInlet", L"CheckValveOutlet",
                                         L"PistonLeft",      L"PistonRight"};
    static constexpr LPCTSTR kSecondPair[] = {L"CheckValveInlet2", L"CheckValveOutlet2"};
    // Answers 0 past the end of the reply, so the number of lines is the same for short and long
    // replies.
    auto word = [r, length](int at) { return Holds(length, at, 2) ? unsigned(SyncWordAt(r + at)) : 0u; };
    // Revolutions are counted in thousands: 125 shows as 125000. The largest word gives 65535000,
    // which still fits an unsigned int.
    for (int i = 0; i < 8; ++i) list.Add(CString(L"Rev") + kParts[i], Fmt(L"%u", word(2 * i) * 1000u));
    for (int i = 0; i < 8; ++i) list.Add(CString(L"Time") + kParts[i], Fmt(L"%u h", word(16 + 2 * i)));
    for (int i = 0; i < 2; ++i) list.Add(CString(L"Rev") + kSecondPair[i], Fmt(L"%u", word(32 + 2 * i) * 1000u));
    for (int i = 0; i < 2; ++i) list.Add(CString(L"Time") + kSecondPair[i], Fmt(L"%u h", word(36 + 2 * i)));
    return true;
}

// The pressures stay in megapascal here, unlike those of the pump diagnostics, which follow the
// station's unit.
void AddGantuLimitsLines(const PumpLimits& l, InfoItemList& list) {
    list.AddHeader(L"Limits Info");
    list.Add(L"MaxFlow", Fmt(L"%g ml/min", l.MaxFlow));
    list.Add(L"MinPrgFlow", Fmt(L"%g ml/min", l.MinPurgeFlow));
    list.Add(L"MaxPrgFlow", Fmt(L"%g ml/min", l.MaxPurgeFlow));
    list.Add(L"MaxPressure", Fmt(L"%g MPa", l.MaxPressure));
    list.Add(L"MinPrgPressure", Fmt(L"%g MPa", l.MinPurgePressure));
    list.Add(L"MaxPrgPressure", Fmt(L"%g MPa", l.MaxPurgePressure));
    list.Add(L"MinCompPrLimit", Fmt(L"%g MPa", l.MinCompPress));
    list.Add(L"MaxCompPrLimit", Fmt(L"%g MPa", l.MaxCompPress));
}

void AddGantuCalibrationLines(const GantuCalibrationInfo& c, InfoItemList& list) {
    list.AddHeader(L"Calibration Info");
    // Offset and ratio are shown only together; the flow ratio and the gradient values below each
    // stand alone.
    if (c.SensorOffset && c.SensorRatio) {
        list.Add(L"PrSensorOffset", Fmt(L"%g mV", *c.SensorOffset));
        list.Add(L"PrSensorRatio", Fmt(L"%g MPa/mV", *c.SensorRatio));
    }
    if (c.FlowRatio) list.Add(L"FlowRatio", Fmt(L"%g %%", *c.FlowRatio));
    if (const auto& g = c.Gradient) {
        // The first two elements are already in degrees and must not be scaled again; the last two
        // are still unscaled.
        list.Add(L"GradAngle5", Fmt(L"%g \u00B0", (*g)[0]));
        list.Add(L"GradAngle95", Fmt(L"%g \u00B0", (*g)[1]));
        // The pump maker does not say how these two are scaled; they are
        // converted as the angles are.
        list.Add(L"GradCalibPress5", Fmt(L"%g MPa", (*g)[2] * kAngleScale));
        list.Add(L"GradCalibPress95", Fmt(L"%g MPa", (*g)[3] * kAngleScale));
    }
}

// The array parameter is really a pointer and is not checked, so the caller must pass
// GANTU_CHANNELS readable bytes. The count is only printed: it does not limit the loop, and every
// channel gets its line.
void AddGantuValveMapLines(BYTE count, const BYTE valves[GANTU_CHANNELS], InfoItemList& list) {
    list.Add(L"ValveCount", Fmt(L"%u", unsigned(count)));
    for (int i = 0; i < GANTU_CHANNELS; ++i) list.Add(Letter(L"Valve%c", i), Fmt(L"%u", unsigned(valves[i])));
}

// The declared array size is not enforced by the language, hence the null test; the caller must
// supply a full record. The texts lie at offset 0 (16 bytes) and 16 (28 bytes), the firmware word
// at 44 and the hardware word at 50.
bool AddGantuBoardLines(int index, const BYTE record[GANTU_BOARD_RECORD_SIZE], InfoItemList& list) {
    static constexpr LPCTSTR kNames[GANTU_BOARD_COUNT] = {L"MainBoard", L"DispBoard", L"EthModule"};
    if (!record || index < 0 || index >= GANTU_BOARD_COUNT) return false;
    // These words are already in host order, so they are copied directly instead of going through
    // SyncWordAt. The copy also works at an address that is not aligned for a WORD.
    auto hostWord = [record](int at) {
        WORD value = 0;
        std::memcpy(&value, record + at, sizeof value);
        return unsigned(value);
    };
    const CString name = kNames[index];
    const unsigned firmware = hostWord(44);
    list.Add(name, SyncTextAt(record, 16));
    list.Add(name + L"HW", Fmt(L"%04X", hostWord(50)));
    // Hundreds are the major number and the remainder the minor one: 213 shows as "2.13".
    list.Add(name + L"FW", Fmt(L"%d.%d", int(firmware / 100), int(firmware % 100)));
    list.Add(name + L"UN", SyncTextAt(record + 16, 28));
    return true;
}
