/*
 * Turns a thermostat method into the finished strings of a two-column report table.
 * PreparePrinting takes the device's lock, makes sure the configurations and the method are there,
 * and only then makes the table and adds its rows in printed order. The configurations and the
 * method each have a lent source that wins and a fallback, chosen independently of each other. The
 * local helpers join resource labels, setting names and numbers into the cells' text.
 */
#include "Heliq_ThermostatPrint.h"

#include <optional>

#include "DataClass.h"
#include "Device.h"
#include "HeliqMethodLimits.h"
#include "HeliqMethodTexts.h"
#include "HeliqUserTemperature.h"
#include "Heliq_ThermostatMethod.h"
#include "kvobase.h"
#include "heliq_method_ids.h"

namespace {

constexpr int kHeliqTitleKey = 10000;  // the station's name of the instrument
constexpr int kHeliqShare = -1;

// The arguments go on to a C-style variable argument list, so their types must match the format's
// placeholders; callers pass strings as GetString() pointers.
template <class... A>
CString HeliqPrintFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString HeliqPrintLabel(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The colon belongs to the value's cell, so labels are loaded without one.
CString HeliqPrintValue(HeliqSetting setting, long value) {
    return L": " + HeliqSettingName(setting, value);
}

// The set beeper flags' names joined by "+", "---" when none is set.
CString HeliqPrintSound(long mask) {
    // A mask of 5 has bits 0 and 2 set and gives the names of those two with one "+" between them.
    // Bits from kBeepBits up are ignored.
    CString names;
    for (int bit = 0; bit < CHeliq_ThermostatMethod::kBeepBits; ++bit) {
        if (!(mask & (1L << bit))) continue;
        if (!names.IsEmpty()) names += L"+";
        names += HeliqSettingText(HeliqSetting::BeepBit, bit);
    }
    return L": " + (names.IsEmpty() ? CString(L"---") : names);
}

}  // namespace

// Only the pointers are kept. A null in either place brings back the fallback for that one alone.
void CHeliq_ThermostatPrint::SetSource(const CHeliq_ThermostatMethod* method, IHeliqPrintConfigs* configs) {
    m_pThermostatMethod = method;
    m_pConfigs = configs;
}

// Destroys the configurations owned before; lent ones still take precedence.
void CHeliq_ThermostatPrint::SetConfigs(std::unique_ptr<IHeliqPrintConfigs> configs) {
    m_pOwnConfigs = std::move(configs);
}

IHeliqPrintConfigs* CHeliq_ThermostatPrint::Configs() const { return m_pConfigs ? m_pConfigs : m_pOwnConfigs.get(); }

// The cast gives null when the base print's source is absent or another kind of method, and the
// preparation then fails.
const CHeliq_ThermostatMethod* CHeliq_ThermostatPrint::PrintedMethod() const {
    if (m_pThermostatMethod) return m_pThermostatMethod;
    return dynamic_cast<const CHeliq_ThermostatMethod*>(GetPrintSource());
}

CSubDeviceRWConfig* CHeliq_ThermostatPrint::GetSubDeviceRWConfig() {
    IHeliqPrintConfigs* configs = Configs();
    return configs ? configs->GetThermostatRWConfig() : nullptr;
}

bool CHeliq_ThermostatPrint::PreparePrinting(CPrintInfo* pInfo) {
    if (!CSDKTablePrint::PreparePrinting(pInfo)) return false;
    // The station lends the device under its lock already; holding the
    // (recursive) lock here keeps the records still for any other lender too,
    // while the table copies their values.
    std::optional<CSingleLock> deviceLock;
    // The lock is held until the function returns, on every path. Without a device the optional
    // stays empty and nothing is locked.
    if (CDevice* device = GetPrintDevice()) deviceLock.emplace(device->GetLock(), TRUE);
    CSubDeviceRWConfig* thermostat = GetSubDeviceRWConfig();
    if (!thermostat) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    // Not null here: the thermostat's record above could only come through it.
    IHeliqPrintConfigs* configs = Configs();
    if (!configs->HasDeviceRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pRW");
        return false;
    }
    const CHeliq_ThermostatMethod* method = PrintedMethod();
    if (!method) return false;
    // Made after the other checks, so that a refusal above leaves no table behind.
    if (!MakeTable(kSource, __LINE__)) return false;
    const CHeliq_ThermostatMethod& m = *method;

    CString instrument;
    GetPrintText(kHeliqTitleKey, instrument);
    const CString serial = configs->GetSerialNumber();
    // The title's text resource must take three strings in this order: instrument, thermostat
    // name, serial number.
    AddRow({CPrintGridCell(kHeliqShare, FORMAT_TITLE,
                           HeliqPrintFormatted(HeliqPrintLabel(IDS_HELIQ_PRN_TITLE).GetString(), instrument.GetString(),
                                               thermostat->m_strName.GetString(), serial.GetString()))});

    const CHeliqUserTemperature user = CHeliqUserTemperature::Of(thermostat);
    const CString unit = user.GetText();
    // The tolerance is converted as a difference, without the scale's offset: in Fahrenheit 1
    // degree Celsius would be 1.8, not 33.8.
    AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_SET_TEMPERATURE),
               HeliqPrintFormatted(L": %.6g %s", user.ToUser(m.m_dTemperature), unit.GetString())},
              {HeliqPrintLabel(IDS_HELIQ_PRN_TOLERANCE),
               HeliqPrintFormatted(L": %.6g %s", user.DifferenceToUser(m.m_dTempTolerance), unit.GetString())}});
    AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_HEATING), HeliqPrintValue(HeliqSetting::Heat, m.m_nHeat)},
              {HeliqPrintLabel(IDS_HELIQ_PRN_LEAKAGE), HeliqPrintValue(HeliqSetting::LeakMode, m.m_nLeakMode)}});
    AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_KEY_LOCK), HeliqPrintValue(HeliqSetting::KeyLock, m.m_nKeyLock)},
              {HeliqPrintLabel(IDS_HELIQ_PRN_BRIGHTNESS),
               HeliqPrintValue(HeliqSetting::Brightness, m.m_nBrightness)}});
    // Without a read-only configuration nothing says the instrument has
    // inputs and outputs, so their rows are left out.
    HeliqMethodLimits limits;
    // The result can be ignored, because on failure the limits keep their defaults, which offer no
    // inputs or outputs.
    GetHeliqMethodLimits(configs->GetROConfig(), limits);
    if (HeliqHasIOSettings(limits.firmware)) {
        AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_DIG_INPUT1),
                   HeliqPrintValue(HeliqSetting::DigitalInput, m.m_nDBDIn1Cfg)},
                  {HeliqPrintLabel(IDS_HELIQ_PRN_DIG_INPUT2),
                   HeliqPrintValue(HeliqSetting::DigitalInput, m.m_nDBDIn2Cfg)}});
        AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_ANALOG_INPUT1),
                   HeliqPrintValue(HeliqSetting::AnalogInput, m.m_nDBAIn1Cfg)},
                  {HeliqPrintLabel(IDS_HELIQ_PRN_DIG_OUTPUT1),
                   HeliqPrintValue(HeliqSetting::DigitalOutput, m.m_nDBDOutCfg)}});
    }
    AddPairs({{HeliqPrintLabel(IDS_HELIQ_PRN_SOUND), HeliqPrintSound(m.m_nBeepMask)},
              {HeliqPrintLabel(IDS_HELIQ_PRN_LOG_LEVEL), HeliqPrintValue(HeliqSetting::LogLevel, m.m_nLogLevel)}});
    return true;
}
