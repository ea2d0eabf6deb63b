/*
 * Keeps the thermostat's part of a method and moves it between key nodes, other methods and the
 * protocol's field structure. Two tables of member pointers drive defaults, saving, loading,
 * copying and comparing, in each case after the base class has done its part. The exchange with
 * the protocol is written out by hand and does not use the tables, so a new field needs a table
 * row and, if it is to be sent, a line in both GetHeliqFields and SetHeliqFields.
 */
#include "Heliq_ThermostatMethod.h"

#include "EqualWithin.h"
#include "KeyNode.h"
#include "kvobase.h"

namespace {

using M = CHeliq_ThermostatMethod;
// (Not kSource: inside the class that name is the base method's own.)
constexpr LPCTSTR kMethodSource = L"Heliq_Thermostat\\CHeliq_ThermostatMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CHeliq_ThermostatMethod *>(& a)";
// Temperatures pass through the user's unit on the pages and back, so a
// method shown and taken again must still compare equal.
constexpr double kTemperatureDelta = 1e-6;

// One table per value type drives defaults, save, load, copy and compare,
// in the order the keys are written.
template <class T>
struct HeliqMethodField {
    LPCTSTR key;
    // A pointer to a member, not to a value, so one row serves all methods: this->*f.value is the
    // field here, o->*f.value the same field in the other object.
    T M::*value;
    T byDefault;
};
constexpr HeliqMethodField<double> kHeliqDoubles[] = {
    {L"Temperature", &M::m_dTemperature, 30.0},
    {L"TempTolerance", &M::m_dTempTolerance, 1.0},
};
constexpr HeliqMethodField<long> kHeliqLongs[] = {
    {L"Heat", &M::m_nHeat, HELIQ_HEAT_ON},    {L"Brightness", &M::m_nBrightness, 3},
    {L"DispTempUnit", &M::m_nDispTempUnit, 0}, {L"BeepMask", &M::m_nBeepMask, 15},
    {L"KeyLock", &M::m_nKeyLock, 1},       {L"LeakMode", &M::m_nLeakMode, 1},
    {L"LogLevel", &M::m_nLogLevel, 0},     {L"DBAIn1Cfg", &M::m_nDBAIn1Cfg, 0},
    {L"DBDIn1Cfg", &M::m_nDBDIn1Cfg, 0},   {L"DBDIn2Cfg", &M::m_nDBDIn2Cfg, 0},
    {L"DBDOutCfg", &M::m_nDBDOutCfg, 1},
};
// Two doubles and eleven longs make 13. This catches a row added or dropped without a change to
// kKeyCount, but not a member that has no row at all: that one would get no default and be left
// out of saving and comparing.
static_assert(std::size(kHeliqDoubles) + std::size(kHeliqLongs) == M::kKeyCount);

}  // namespace

// The members have no initialisers, so this call gives them their first values. The class is named
// because a constructor does not reach a derived class's override.
CHeliq_ThermostatMethod::CHeliq_ThermostatMethod() { CHeliq_ThermostatMethod::SetDefault(); }

void CHeliq_ThermostatMethod::SetDefault() {
    CThermostatMethod::SetDefault();
    for (const auto& f : kHeliqDoubles) this->*f.value = f.byDefault;
    for (const auto& f : kHeliqLongs) this->*f.value = f.byDefault;
}

bool CHeliq_ThermostatMethod::Save(CKeyNode* node) {
    if (!node) return false;
    if (!CThermostatMethod::Save(node)) return false;
    for (const auto& f : kHeliqDoubles) node->SetValue(f.key, this->*f.value);
    for (const auto& f : kHeliqLongs) node->SetValue(f.key, this->*f.value);
    return true;
}

bool CHeliq_ThermostatMethod::Load(CKeyNode* node) {
    if (!CThermostatMethod::Load(node)) return false;
    bool all = true;
    // GetValue stands to the left of && so that it runs even after a key was missing. The other
    // way round, the first gap would stop all later reads.
    for (const auto& f : kHeliqDoubles) all = node->GetValue(f.key, &(this->*f.value)) && all;
    for (const auto& f : kHeliqLongs) all = node->GetValue(f.key, &(this->*f.value)) && all;
    return all;
}

CDataClass& CHeliq_ThermostatMethod::operator=(const CDataClass& other) {
    CThermostatMethod::operator=(other);
    auto* o = dynamic_cast<const CHeliq_ThermostatMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kMethodSource, __LINE__, kCast);
        return *this;
    }
    if (o == this) return *this;
    for (const auto& f : kHeliqDoubles) this->*f.value = o->*f.value;
    for (const auto& f : kHeliqLongs) this->*f.value = o->*f.value;
    return *this;
}

bool CHeliq_ThermostatMethod::operator==(const CDataClass& other) const {
    if (!CThermostatMethod::operator==(other)) return false;
    auto* o = dynamic_cast<const CHeliq_ThermostatMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kMethodSource, __LINE__, kCast);
        return false;
    }
    for (const auto& f : kHeliqDoubles)
        if (!IsEqualWithin(this->*f.value, o->*f.value, kTemperatureDelta)) return false;
    for (const auto& f : kHeliqLongs)
        if (this->*f.value != o->*f.value) return false;
    return true;
}

HELIQ_METHOD_FIELDS CHeliq_ThermostatMethod::GetHeliqFields() const {
    HELIQ_METHOD_FIELDS fields;
    fields.Temperature = m_dTemperature;
    fields.TempTolerance = m_dTempTolerance;
    fields.Heat = static_cast<LONG>(m_nHeat);
    // The braces fill the structure by position, so the order here must follow its declaration.
    // Two settings exchanged by mistake would still compile, as they share one type.
    fields.Panel = {static_cast<LONG>(m_nBrightness), static_cast<LONG>(m_nBeepMask), static_cast<LONG>(m_nKeyLock),
                    static_cast<LONG>(m_nLogLevel), static_cast<LONG>(m_nLeakMode)};
    fields.Io = {static_cast<LONG>(m_nDBAIn1Cfg), static_cast<LONG>(m_nDBDIn1Cfg), static_cast<LONG>(m_nDBDIn2Cfg),
                 static_cast<LONG>(m_nDBDOutCfg)};
    return fields;
}

// m_nDispTempUnit has no counterpart in the structure and keeps its value, so fields can be laid
// over an existing method without touching it.
void CHeliq_ThermostatMethod::SetHeliqFields(const HELIQ_METHOD_FIELDS& fields) {
    m_dTemperature = fields.Temperature;
    m_dTempTolerance = fields.TempTolerance;
    m_nHeat = fields.Heat;
    m_nBrightness = fields.Panel.Brightness;
    m_nBeepMask = fields.Panel.BeepMask;
    m_nKeyLock = fields.Panel.KeyLock;
    m_nLogLevel = fields.Panel.LogLevel;
    m_nLeakMode = fields.Panel.LeakMode;
    m_nDBAIn1Cfg = fields.Io.AnalogInput1;
    m_nDBDIn1Cfg = fields.Io.DigitalInput1;
    m_nDBDIn2Cfg = fields.Io.DigitalInput2;
    m_nDBDOutCfg = fields.Io.DigitalOutput1;
}
