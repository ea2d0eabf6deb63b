/*
 * Gives the thermostat's read-only configuration its defaults, stores it in a key tree and brings
 * it back, and copies and compares two of them. The constructor runs SetDefault, which is Reset
 * plus fresh thermostat records, so an object holds usable values before a tree or the thermostat
 * fills it. Save and Load share the key constants and the record helpers, so a new stored field
 * needs its line in Reset, Save, Load and operator=.
 */
#include "HeliqROConfig.h"

#include "HeliqTexts.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"CHeliqROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CHeliqROConfig *>(& a)";
constexpr LPCTSTR kMinTempKey = L"MinTemp";
constexpr LPCTSTR kMaxTempKey = L"MaxTemp";
constexpr LPCTSTR kCritErrorLevelKey = L"CritErrorLevel";
constexpr LPCTSTR kTUnitKey = L"DBTUnit";
constexpr double kDefaultMinTemp = 0.0;
constexpr double kDefaultMaxTemp = 80.0;
constexpr long kCelsius = 2;
constexpr std::size_t kThermostats = 1;

}  // namespace

CHeliqROConfig::CHeliqROConfig() {
    // The thermostat has no lamps: its identity keeps no lamp times.
    m_bLampTimes = false;
    CHeliqROConfig::SetDefault();
}

CHeliqROConfig::~CHeliqROConfig() = default;

void CHeliqROConfig::Reset() {
    m_strDevName = L"Tolmen";
    m_strModel = L"QX7";
    m_strSerialNumber.Empty();
    m_strFW = L"3.15";
    m_strFWDate = L"1.1.2016";
    m_strASpec.Empty();
    m_strUSpec.Empty();
    m_Range = {kDefaultMinTemp, kDefaultMaxTemp};
    m_nCritErrorLevel = HELIQ_DEFAULT_CRIT_ERROR_LEVEL;
    m_nTUnit = kCelsius;
}

void CHeliqROConfig::SetDefault() {
    Reset();
    ResetSubDeviceRecords(m_Heliq_ThermostatConfig, kThermostats);
}

bool CHeliqROConfig::Save(CKeyNode* node) {
    if (!node || !CDataClass::Save(node)) return false;
    SaveIdentity(node);
    node->SetValue(kMinTempKey, m_Range.MinTemp, 0);
    node->SetValue(kMaxTempKey, m_Range.MaxTemp, 0);
    node->SetValue(kCritErrorLevelKey, static_cast<long>(m_nCritErrorLevel), 0);
    node->SetValue(kTUnitKey, m_nTUnit, 0);
    SaveSubDeviceRecords(m_Heliq_ThermostatConfig, node);
    return true;
}

// Each read stands to the left of "&& ok", so it runs even after an earlier one failed: with
// MinTemp missing, ok turns false, yet MaxTemp and the later keys are still read. Only a failure
// of the base class ends the load early.
bool CHeliqROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadIdentity(node);
    ok = node->GetValue(kMinTempKey, &m_Range.MinTemp) && ok;
    ok = node->GetValue(kMaxTempKey, &m_Range.MaxTemp) && ok;
    long level = m_nCritErrorLevel;
    // The value passes through a local long because the member is a LONG; when the read fails the
    // member keeps its value.
    if (node->GetValue(kCritErrorLevelKey, &level))
        m_nCritErrorLevel = static_cast<LONG>(level);
    else
        ok = false;
    ok = node->GetValue(kTUnitKey, &m_nTUnit) && ok;
    ok = LoadSubDeviceRecords(m_Heliq_ThermostatConfig, node) && ok;
    return ok;
}

CDataClass& CHeliqROConfig::operator=(const CDataClass& a) {
    // The pointer form of the cast gives null for another class instead of throwing, so the
    // mismatch can be reported.
    auto* other = dynamic_cast<const CHeliqROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    AssignIdentity(*other);
    m_Range = other->m_Range;
    m_nCritErrorLevel = other->m_nCritErrorLevel;
    m_nTUnit = other->m_nTUnit;
    AssignSubDeviceRecords(m_Heliq_ThermostatConfig, other->m_Heliq_ThermostatConfig);
    return *this;
}

bool CHeliqROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CHeliqROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return IdentityEqual(*other) && m_nTUnit == other->m_nTUnit &&
           EqualSubDeviceRecords(m_Heliq_ThermostatConfig, other->m_Heliq_ThermostatConfig);
}

// Returns a copy: limits fetched earlier do not follow a range read later.
HeliqMethodLimits CHeliqROConfig::GetMethodLimits() const {
    return {m_Range.MinTemp, m_Range.MaxTemp, HeliqFirmwareNumber(GetFW())};
}
