/*
 * Compares two states of the pump's own settings and turns each detected difference into a
 * finished line of text. GantuMethodAuditLines creates one writer and passes it every setting in
 * turn; the writer's helpers compare old with new and append a line only when they differ. The
 * order of those calls is therefore the order of the lines, and unchanged settings leave no trace.
 * Numbers are compared in the method's own units and converted only for display.
 */
#include "Gantu_LCMethodAudit.h"

#include <algorithm>
#include <cmath>

#include "DataClass.h"
#include "GantuValueTexts.h"
#include "Gantu_LCSpecificMethod.h"
#include "ModuleText.h"
#include "Units.h"
#include "gantu_pages_ids.h"

namespace {

// Applies to stored values, so it means ml/min, MPa, percent or ml depending on the setting.
constexpr double kAuditTolerance = 1e-6;
constexpr int kAuditBeepFlags = 4;
using GV = GantuValueList;

// The negated form makes NaN count as a difference: every comparison with NaN is false, so a NaN
// on either side is reported, even when both sides hold one.
bool AuditDiffers(double a, double b) { return !(std::fabs(a - b) < kAuditTolerance); }

// Collects the lines for one comparison; the unit texts are looked up once and reused for every
// flow and pressure line.
class GantuAuditWriter {
public:
    explicit GantuAuditWriter(const CUserUnits& units) : m_Units(units) {
        KvoUserUnitText(m_FlowText, units, KVO_QUANTITY_FLOW);
        KvoUserUnitText(m_PressureText, units, KVO_QUANTITY_PRESSURE);
    }

    // The format comes from the string table, so the number, order and types of the arguments must
    // match that string's placeholders. Strings go in as GetString() pointers, which stay valid
    // until Format has built the text.
    template <class... A>
    void Add(UINT id, const A&... args) {
        GantuAuditLine line;
        line.id = id;
        line.text.Format(LoadModuleText(id, L"").GetString(), args...);
        m_Lines.push_back(line);
    }
    // A choice from `list`: "from <old text> to <new text>".
    void Choice(UINT id, GV list, long before, long after) {
        if (before != after)
            Add(id, GantuValueText(list, static_cast<int>(before)).GetString(),
                GantuValueText(list, static_cast<int>(after)).GetString());
    }
    // A numbered input or output's mode.
    void Port(UINT id, int number, GV list, long before, long after) {
        if (before != after)
            Add(id, number, GantuValueText(list, static_cast<int>(before)).GetString(),
                GantuValueText(list, static_cast<int>(after)).GetString());
    }
    // The test runs before conversion, so the user's choice of unit can't change which edits are
    // reported.
    void Pressure(UINT id, double before, double after) {
        if (AuditDiffers(before, after))
            Add(id, KvoConvertToUserUnit(before, KVO_QUANTITY_PRESSURE, m_Units),
                KvoConvertToUserUnit(after, KVO_QUANTITY_PRESSURE, m_Units), m_PressureText.GetString());
    }
    void Flow(UINT id, double before, double after) {
        if (AuditDiffers(before, after))
            Add(id, KvoConvertToUserUnit(before, KVO_QUANTITY_FLOW, m_Units),
                KvoConvertToUserUnit(after, KVO_QUANTITY_FLOW, m_Units), m_FlowText.GetString());
    }

    std::vector<GantuAuditLine> m_Lines;

private:
    // Held by reference: the units must outlive the writer.
    const CUserUnits& m_Units;
    CString m_FlowText;
    CString m_PressureText;
};

// Keeps loops inside the per-channel arrays: a count of 0 becomes 1, and one above GANTU_CHANNELS
// becomes GANTU_CHANNELS.
int AuditChannelCount(int channelCount) { return std::clamp(channelCount, 1, static_cast<int>(GANTU_CHANNELS)); }

void AddAuxiliaryLines(GantuAuditWriter& w, const CGantu_LCSpecificMethod& b, const CGantu_LCSpecificMethod& a,
                       int channels) {
    w.Choice(IDS_GANTU_AUDIT_AUX_MODE, GV::PumpMode, b.m_nAuxPumpMode, a.m_nAuxPumpMode);
    w.Flow(IDS_GANTU_AUDIT_AUX_FLOW, b.m_dAuxInitFlow, a.m_dAuxInitFlow);
    w.Pressure(IDS_GANTU_AUDIT_AUX_PRESSURE, b.m_dAuxInitPressure, a.m_dAuxInitPressure);
    // One changed share is enough for a single line with both whole compositions: 70/30 edited to
    // 60/40 gives A70.0%B30.0% and A60.0%B40.0%, not a line per channel.
    bool composition = false;
    for (int i = 0; i < channels; ++i)
        composition = composition || AuditDiffers(b.m_dAuxSolvent[i], a.m_dAuxSolvent[i]);
    if (composition)
        w.Add(IDS_GANTU_AUDIT_AUX_COMPOSITION, GantuAuditComposition(b.m_dAuxSolvent, channels).GetString(),
              GantuAuditComposition(a.m_dAuxSolvent, channels).GetString());
    w.Pressure(IDS_GANTU_AUDIT_AUX_LOW_LIMIT, b.m_dAuxLowPLimit, a.m_dAuxLowPLimit);
    w.Pressure(IDS_GANTU_AUDIT_AUX_HIGH_LIMIT, b.m_dAuxHighPLimit, a.m_dAuxHighPLimit);
}

}  // namespace

CString GantuAuditComposition(const double shares[], int channelCount) {
    CString text;
    // Clamped here too, because callers outside this unit pass a raw count; shares must hold at
    // least that many values.
    const int channels = AuditChannelCount(channelCount);
    for (int i = 0; i < channels; ++i) {
        CString part;
        part.Format(L"%c%.1f%%", static_cast<wchar_t>(L'A' + i), shares[i]);
        text += part;
    }
    return text;
}

std::vector<GantuAuditLine> GantuMethodAuditLines(const CGantu_LCSpecificMethod& b, const CGantu_LCSpecificMethod& a,
                                                  int channelCount, bool auxPump, const CUserUnits& units) {
    GantuAuditWriter w(units);
    if (auxPump) AddAuxiliaryLines(w, b, a, AuditChannelCount(channelCount));
    w.Choice(IDS_GANTU_AUDIT_COMPENSATION, GV::Compensation, b.m_nCompensation, a.m_nCompensation);
    w.Pressure(IDS_GANTU_AUDIT_MAX_PULSATION, b.m_dMaxPulsation, a.m_dMaxPulsation);
    w.Choice(IDS_GANTU_AUDIT_BRIGHTNESS, GV::Brightness, b.m_nBrightness, a.m_nBrightness);
    w.Choice(IDS_GANTU_AUDIT_PRESS_UNIT, GV::PressureUnit, b.m_nPressUnit, a.m_nPressUnit);
    // Each flag gets its own line. Going from 5 (0101) to 6 (0110) reports bit 0 cleared and bit 1
    // set, while bit 2 stays silent. Changes above bit 3 produce no line.
    for (int bit = 0; bit < kAuditBeepFlags; ++bit) {
        const long mask = 1L << bit;
        if ((b.m_nBeepMode & mask) == (a.m_nBeepMode & mask)) continue;
        w.Add((a.m_nBeepMode & mask) ? IDS_GANTU_AUDIT_BEEP_SET : IDS_GANTU_AUDIT_BEEP_CLEARED,
              GantuBeepFlagsText(static_cast<int>(mask), L"").GetString());
    }
    w.Choice(IDS_GANTU_AUDIT_KEY_LOCK, GV::KeyLock, b.m_nRemoteKeyLock, a.m_nRemoteKeyLock);
    w.Choice(IDS_GANTU_AUDIT_LEAKAGE_USE, GV::Use, b.m_nLeakageUse, a.m_nLeakageUse);
    w.Choice(IDS_GANTU_AUDIT_SOLVENT_USE, GV::Use, b.m_nSolventUse, a.m_nSolventUse);
    // The solvents limit is a volume: ml whatever the user's units.
    if (AuditDiffers(b.m_dSolventsLimit, a.m_dSolventsLimit))
        w.Add(IDS_GANTU_AUDIT_SOLVENTS_LIMIT, b.m_dSolventsLimit, a.m_dSolventsLimit, L"ml");
    w.Choice(IDS_GANTU_AUDIT_AUTO_VALVE_CLOSING, GV::OffOn, b.m_byAutoGrValveClosing, a.m_byAutoGrValveClosing);
    w.Choice(IDS_GANTU_AUDIT_LOG_LEVEL, GV::LogLevel, b.m_nLogLevel, a.m_nLogLevel);
    w.Port(IDS_GANTU_AUDIT_ANALOG_INPUT, 1, GV::AnalogInputMode, b.m_nAIn1Cfg, a.m_nAIn1Cfg);
    w.Port(IDS_GANTU_AUDIT_DIGITAL_INPUT, 1, GV::DigitalInputMode, b.m_nDIn1Cfg, a.m_nDIn1Cfg);
    w.Port(IDS_GANTU_AUDIT_DIGITAL_INPUT, 2, GV::DigitalInputMode, b.m_nDIn2Cfg, a.m_nDIn2Cfg);
    w.Port(IDS_GANTU_AUDIT_DIGITAL_OUTPUT, 1, GV::DigitalOutputMode, b.m_nDOutCfg, a.m_nDOutCfg);
    // The valve map is compared for all channels, whatever channelCount says.
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        if (b.m_nValveIndex[i] != a.m_nValveIndex[i])
            w.Add(IDS_GANTU_AUDIT_VALVE_INDEX, static_cast<wchar_t>(L'A' + i),
                  GantuValueText(GV::ValveIndex, static_cast<int>(b.m_nValveIndex[i])).GetString(),
                  GantuValueText(GV::ValveIndex, static_cast<int>(a.m_nValveIndex[i])).GetString());
    // A member is not moved implicitly on return, so without std::move the vector would be copied.
    return std::move(w.m_Lines);
}
