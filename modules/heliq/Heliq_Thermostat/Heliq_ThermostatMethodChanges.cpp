/*
 * Compares two methods in degrees Celsius and raw setting values and turns the differences into
 * finished text lines. HeliqThermostatMethodChanges fixes the order of the lines by the order of
 * its calls; a local writer loads the format strings, fills them and appends to the vector it was
 * given. HeliqAuditThermostatMethod stands in front, requires both configurations and supplies the
 * user's unit.
 */
#include "Heliq_ThermostatMethodChanges.h"

#include <cmath>

#include "DataClass.h"
#include "HeliqMethodTexts.h"
#include "HeliqUserTemperature.h"
#include "Heliq_ThermostatMethod.h"
#include "heliq_method_ids.h"
#include "kvobase.h"

namespace {

constexpr double kHeliqAuditDelta = 1e-6;
constexpr LPCTSTR kHeliqAuditSource = L"Heliq_Thermostat\\Heliq_ThermostatMethodChanges";

class HeliqChangeWriter {
public:
    // The writer holds a reference, so the vector must outlive it.
    explicit HeliqChangeWriter(std::vector<HeliqMethodChange>& lines) : m_Lines(lines) {}

    // The format is loaded at run time, so the compiler cannot match the arguments to it. Their
    // number, order and types must fit the placeholders of the string behind `id`, which is why
    // texts are passed as GetString() pointers and not as CString objects.
    template <class... A>
    void Write(UINT id, const A&... args) {
        CString format, text;
        format.LoadString(id);
        text.Format(format.GetString(), args...);
        m_Lines.push_back({id, text});
    }
    void Temperature(UINT id, double from, double to, const CString& unit) {
        Write(id, from, to, unit.GetString());
    }
    // Equal values leave no line. The pointers to the names are used up within the call that
    // obtains them and must not be kept for later.
    void Setting(UINT id, HeliqSetting setting, long from, long to) {
        if (from != to)
            Write(id, HeliqSettingName(setting, from).GetString(), HeliqSettingName(setting, to).GetString());
    }
    // The input or output number leads the names.
    void Port(UINT id, int number, HeliqSetting setting, long from, long to) {
        if (from != to)
            Write(id, number, HeliqSettingName(setting, from).GetString(), HeliqSettingName(setting, to).GetString());
    }

private:
    std::vector<HeliqMethodChange>& m_Lines;
};

// Written as a negated less-than so that NaN, which fails such a comparison, counts as a
// difference. 30.0 against 30.5 differs, 30.0 against 30.0000001 does not.
bool HeliqAuditDiffers(double a, double b) { return !(std::fabs(a - b) < kHeliqAuditDelta); }

}  // namespace

std::vector<HeliqMethodChange> HeliqThermostatMethodChanges(const CHeliq_ThermostatMethod& from,
                                                            const CHeliq_ThermostatMethod& to, long userUnit) {
    std::vector<HeliqMethodChange> lines;
    HeliqChangeWriter w(lines);
    const CHeliqUserTemperature user(userUnit);
    const CString unit = user.GetText();
    if (HeliqAuditDiffers(from.m_dTemperature, to.m_dTemperature))
        w.Temperature(IDS_HELIQ_AUDIT_TEMPERATURE, user.ToUser(from.m_dTemperature), user.ToUser(to.m_dTemperature),
                      unit);
    // The test is made in degrees Celsius and the line is told as a difference: a change from 1.0
    // to 2.0 reads 1.8 to 3.6 in degrees F, where a point conversion would give 33.8 to 35.6.
    if (HeliqAuditDiffers(from.m_dTempTolerance, to.m_dTempTolerance))
        w.Temperature(IDS_HELIQ_AUDIT_TOLERANCE, user.DifferenceToUser(from.m_dTempTolerance),
                      user.DifferenceToUser(to.m_dTempTolerance), unit);
    w.Setting(IDS_HELIQ_AUDIT_HEAT, HeliqSetting::Heat, from.m_nHeat, to.m_nHeat);
    w.Setting(IDS_HELIQ_AUDIT_LEAK_MODE, HeliqSetting::LeakMode, from.m_nLeakMode, to.m_nLeakMode);
    w.Setting(IDS_HELIQ_AUDIT_KEY_LOCK, HeliqSetting::KeyLock, from.m_nKeyLock, to.m_nKeyLock);
    w.Setting(IDS_HELIQ_AUDIT_BRIGHTNESS, HeliqSetting::Brightness, from.m_nBrightness, to.m_nBrightness);
    w.Setting(IDS_HELIQ_AUDIT_DISPLAY_UNIT, HeliqSetting::DisplayUnit, from.m_nDispTempUnit, to.m_nDispTempUnit);
    for (int bit = 0; bit < CHeliq_ThermostatMethod::kBeepBits; ++bit) {
        const long mask = 1L << bit;
        // From mask 15 to mask 7, bits 0 to 2 agree and are skipped; bit 3 is set in the old mask
        // and clear in the new, so one "cleared" line is written. Bits above 3 are not compared.
        if ((from.m_nBeepMask & mask) == (to.m_nBeepMask & mask)) continue;
        w.Write((to.m_nBeepMask & mask) ? IDS_HELIQ_AUDIT_BEEP_SET : IDS_HELIQ_AUDIT_BEEP_CLEARED,
                HeliqSettingName(HeliqSetting::BeepBit, bit).GetString());
    }
    w.Setting(IDS_HELIQ_AUDIT_LOG_LEVEL, HeliqSetting::LogLevel, from.m_nLogLevel, to.m_nLogLevel);
    w.Port(IDS_HELIQ_AUDIT_ANALOG_INPUT, 1, HeliqSetting::AnalogInput, from.m_nDBAIn1Cfg, to.m_nDBAIn1Cfg);
    w.Port(IDS_HELIQ_AUDIT_DIGITAL_INPUT, 1, HeliqSetting::DigitalInput, from.m_nDBDIn1Cfg, to.m_nDBDIn1Cfg);
    w.Port(IDS_HELIQ_AUDIT_DIGITAL_INPUT, 2, HeliqSetting::DigitalInput, from.m_nDBDIn2Cfg, to.m_nDBDIn2Cfg);
    w.Port(IDS_HELIQ_AUDIT_DIGITAL_OUTPUT, 1, HeliqSetting::DigitalOutput, from.m_nDBDOutCfg, to.m_nDBDOutCfg);
    return lines;
}

std::vector<HeliqMethodChange> HeliqAuditThermostatMethod(const CHeliq_ThermostatMethod& from,
                                                          const CHeliq_ThermostatMethod& to,
                                                          const CSubDeviceRWConfig* userConfig,
                                                          const CROConfig* roConfig) {
    if (!userConfig) {
        KvoAssertFailed(kHeliqAuditSource, __LINE__, L"pSC");
        return {};
    }
    // The read-only configuration has to be present but none of its values enter the lines.
    if (!roConfig) {
        KvoAssertFailed(kHeliqAuditSource, __LINE__, L"pRO");
        return {};
    }
    return HeliqThermostatMethodChanges(from, to, userConfig->m_Units.GetTemperatureUnit());
}
