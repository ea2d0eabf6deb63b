/*
 * Holds the pump-specific settings of a method and gives them defaults, storage, copy and
 * comparison. Two tables, one for long and one for double values, drive all of these; the valve
 * closing flag and the per-channel arrays are handled by hand beside each loop. A new setting
 * therefore needs a table row, or a line in each of the five methods. The default pressure unit is
 * shared by the whole process and reaches a method only when SetDefault runs.
 */
#include "Gantu_LCSpecificMethod.h"

#include <atomic>
#include <cmath>

#include "KeyNode.h"
#include "Units.h"
#include "kvobase.h"

namespace {

using M = CGantu_LCSpecificMethod;
constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCSpecificMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CGantu_LCSpecificMethod *>(& a)";
constexpr double kTolerance = 1e-6;

// Pump codes of the pressure unit (the pump's own numbering, not the
// station's).
enum { PUMP_UNIT_MPA = 0, PUMP_UNIT_BAR = 1, PUMP_UNIT_PSI = 2 };
// Atomic because methods may be built on one thread while another sets the station's unit; it
// stays at MPa until SetStationPressureUnit is called.
std::atomic<long> g_nDefaultPressUnit{PUMP_UNIT_MPA};

// One table per value type drives defaults, save, load, copy and compare.
// The pressure unit's default is the station's, so it is set apart.
template <class T>
struct Field {
    LPCTSTR key;
    T M::*value;
    T byDefault;
};
constexpr Field<long> kLongs[] = {
    {L"DBCompensation", &M::m_nCompensation, 0},   {L"DBSolventUse", &M::m_nSolventUse, 0},
    {L"DBBeepMode", &M::m_nBeepMode, 15},          {L"DBRemoteKeyLock", &M::m_nRemoteKeyLock, 2},
    {L"DBLeakageUse", &M::m_nLeakageUse, 2},       {L"DBBrightness", &M::m_nBrightness, 3},
    {L"DBPressUnit", &M::m_nPressUnit, PUMP_UNIT_MPA}, {L"DBLogLevel", &M::m_nLogLevel, 0},
    {L"DBAIn1Cfg", &M::m_nAIn1Cfg, 0},             {L"DBDIn1Cfg", &M::m_nDIn1Cfg, 0},
    {L"DBDIn2Cfg", &M::m_nDIn2Cfg, 0},             {L"DBDOutCfg", &M::m_nDOutCfg, 1},
    {L"DBAuxPumpMode", &M::m_nAuxPumpMode, M::AUX_CONSTANT_FLOW},
};
constexpr Field<double> kDoubles[] = {
    {L"DBMaxPulsation", &M::m_dMaxPulsation, 2.0},     {L"DBSolventsLimit", &M::m_dSolventsLimit, 100.0},
    {L"DBAuxInitFlow", &M::m_dAuxInitFlow, 1.0},       {L"DBAuxInitPressure", &M::m_dAuxInitPressure, 1.0},
    {L"DBAuxLowPLimit", &M::m_dAuxLowPLimit, 0.0},     {L"DBAuxHighPLimit", &M::m_dAuxHighPLimit, 40.0},
};
constexpr LPCTSTR kAutoValveKey = L"DBAutoGrValveClosing";
constexpr LPCTSTR kValveIndexKey = L"DBValveIndex";
constexpr LPCTSTR kAuxSolventKey = L"DBAuxSolvent";
constexpr long kValveIndexDefault[GANTU_CHANNELS] = {0, 1, 2, 3};
constexpr double kAuxSolventDefault[GANTU_CHANNELS] = {100.0, 0.0, 0.0, 0.0};

// "DBValveIndexB": the base key and the channel's letter.
CString LetterKey(LPCTSTR base, int channel) {
    CString key;
    key.Format(L"%s%c", base, static_cast<TCHAR>(L'A' + channel));
    return key;
}

// Absolute tolerance: 40.0 and 40.0000005 count as equal, 40.0 and 40.00001 do not. It keeps tiny
// rounding differences from making two methods unequal.
bool Near(double a, double b) { return std::fabs(a - b) < kTolerance; }

}  // namespace

// Virtual dispatch does not reach a derived class from a constructor, so the qualified call names
// the version that runs in any case.
CGantu_LCSpecificMethod::CGantu_LCSpecificMethod() { CGantu_LCSpecificMethod::SetDefault(); }

// Translates the station's unit into the pump's numbering. The pump codes here have none for
// kgf/cm², so it falls to bar, which is close (1 kgf/cm² is about 0.98 bar); a unit not named here
// gives MPa. Methods that already exist keep their unit.
void CGantu_LCSpecificMethod::SetStationPressureUnit(long stationUnit) {
    long unit = PUMP_UNIT_MPA;
    if (stationUnit == CPressure::pu_bar || stationUnit == CPressure::pu_kgfcm2)
        unit = PUMP_UNIT_BAR;
    else if (stationUnit == CPressure::pu_psi)
        unit = PUMP_UNIT_PSI;
    g_nDefaultPressUnit.store(unit);
}

long CGantu_LCSpecificMethod::GetDefaultPressureUnit() { return g_nDefaultPressUnit.load(); }

void CGantu_LCSpecificMethod::SetDefault() {
    CLCSpecificMethod::SetDefault();
    // Comes after the base defaults so that these limits replace whatever the base class set.
    SetPressureLimits(0.0, 40.0, CPressure::pu_MPa);
    for (const auto& f : kLongs) this->*f.value = f.byDefault;
    for (const auto& f : kDoubles) this->*f.value = f.byDefault;
    // Must follow the loop over the long values, which has just put the table's MPa into this
    // field.
    m_nPressUnit = GetDefaultPressureUnit();
    m_byAutoGrValveClosing = 1;
    // Each channel starts on the valve of its own number, and channel A carries the whole
    // auxiliary flow, so the default shares add up to 100.
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        m_nValveIndex[i] = kValveIndexDefault[i];
        m_dAuxSolvent[i] = kAuxSolventDefault[i];
    }
}

CSpecificMethod& CGantu_LCSpecificMethod::operator=(const CSpecificMethod& other) {
    // The base assignment runs before the class is checked, so another kind of method is still
    // passed to it; only the Gantu settings are then left as they were.
    CLCSpecificMethod::operator=(other);
    auto* o = dynamic_cast<const CGantu_LCSpecificMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (o == this) return *this;
    for (const auto& f : kLongs) this->*f.value = o->*f.value;
    for (const auto& f : kDoubles) this->*f.value = o->*f.value;
    m_byAutoGrValveClosing = o->m_byAutoGrValveClosing;
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        m_nValveIndex[i] = o->m_nValveIndex[i];
        m_dAuxSolvent[i] = o->m_dAuxSolvent[i];
    }
    return *this;
}

// Long values, the flag and the valve indices must match exactly, while double values and
// auxiliary shares go through Near. An object of another class is reported and counts as unequal.
bool CGantu_LCSpecificMethod::operator==(const CSpecificMethod& other) const {
    auto* o = dynamic_cast<const CGantu_LCSpecificMethod*>(&other);
    if (!o) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (!CLCSpecificMethod::operator==(other)) return false;
    for (const auto& f : kLongs)
        if (this->*f.value != o->*f.value) return false;
    for (const auto& f : kDoubles)
        if (!Near(this->*f.value, o->*f.value)) return false;
    if (m_byAutoGrValveClosing != o->m_byAutoGrValveClosing) return false;
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        if (m_nValveIndex[i] != o->m_nValveIndex[i] || !Near(m_dAuxSolvent[i], o->m_dAuxSolvent[i])) return false;
    return true;
}

void CGantu_LCSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CLCSpecificMethod::Save(node);
    for (const auto& f : kLongs) node->SetValue(f.key, this->*f.value);
    for (const auto& f : kDoubles) node->SetValue(f.key, this->*f.value);
    node->SetValue(kAutoValveKey, m_byAutoGrValveClosing);
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        // Each array element has a key of its own, ending in the channel's letter, so channel C's
        // share is stored as "DBAuxSolventC". Load builds the same keys.
        node->SetValue(LetterKey(kValveIndexKey, i), m_nValveIndex[i]);
        node->SetValue(LetterKey(kAuxSolventKey, i), m_dAuxSolvent[i]);
    }
}

// A missing node or a failed base load ends the call before any Gantu key is read. After that
// every key is tried and a missing one only turns the result to false, so a method can be partly
// loaded when false comes back.
bool CGantu_LCSpecificMethod::Load(CKeyNode* node) {
    if (!node || !CLCSpecificMethod::Load(node)) return false;
    bool ok = true;
    for (const auto& f : kLongs) ok = node->GetValue(f.key, &(this->*f.value)) && ok;
    for (const auto& f : kDoubles) ok = node->GetValue(f.key, &(this->*f.value)) && ok;
    ok = node->GetValue(kAutoValveKey, &m_byAutoGrValveClosing) && ok;
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        ok = node->GetValue(LetterKey(kValveIndexKey, i), &m_nValveIndex[i]) && ok;
        ok = node->GetValue(LetterKey(kAuxSolventKey, i), &m_dAuxSolvent[i]) && ok;
    }
    return ok;
}
