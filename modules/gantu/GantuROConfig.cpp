/*
 * Keeps the pump's read-only data: its defaults, its storage in a key tree, copying, comparison
 * and the texts shown for it. The limits run through two tables visited by forEachLimit, so a new
 * limit needs only a row there. Volumes, units, identity and channel records are instead named one
 * by one in SetDefault, Save, Load and both operators. A new member of that kind has to be added
 * to each of these.
 */
#include "GantuROConfig.h"

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "Units.h"
#include "kvobase.h"
#include "gantu_config.h"

namespace {

constexpr LPCTSTR kSource = L"CGantuROConfig";
// The failed expression both operators report when handed an object of another class.
constexpr LPCTSTR kCast = L"dynamic_cast<const CGantuROConfig *>(& a)";
constexpr LPCTSTR kSolventKey = L"DBSolventVolume";
constexpr LPCTSTR kFlowUnitKey = L"DBFlowUnit";
constexpr LPCTSTR kPressUnitKey = L"DBPressUnit";
constexpr long kDefaultUnit = 2;

// The limits block with its keys and defaults: one table for defaults,
// load, save and comparison (the copy takes the whole block).
template <class T>
struct LimitField {
    LPCTSTR key;
    // A pointer to member, so a row belongs to no object; m_Limits.*f.value reaches the field in
    // the configuration at hand.
    T PumpLimits::*value;
    T byDefault;
};
// The keys are the names in stored trees. After renaming one, Load answers false for a tree saved
// under the old name.
constexpr LimitField<double> kLimits[] = {
    {L"MaxFlow", &PumpLimits::MaxFlow, 10.0},
    {L"MinPurgeFlow", &PumpLimits::MinPurgeFlow, 1.0},
    {L"MaxPurgeFlow", &PumpLimits::MaxPurgeFlow, 11.0},
    {L"MaxPressure", &PumpLimits::MaxPressure, 40.0},
    {L"MinPurgePressure", &PumpLimits::MinPurgePressure, 0.1},
    {L"MaxPurgePressure", &PumpLimits::MaxPurgePressure, 2.0},
    {L"MinCompPress", &PumpLimits::MinCompPress, 0.1},
    {L"MaxCompPress", &PumpLimits::MaxCompPress, 5.0},
    {L"MinPressDifference", &PumpLimits::MinPressDifference, 1.0},
};
// A table of its own because the field type differs from the double limits.
constexpr LimitField<LONG> kCounts[] = {
    {L"CritErrorLevel", &PumpLimits::CritErrorLevel, 32},
    {L"MaxValves", &PumpLimits::MaxValves, 4},
};

// The visitor is called with rows of both types, so it has to be generic, as the auto lambdas
// below are.
template <class Visit>
void forEachLimit(Visit&& visit) {
    for (const auto& f : kLimits) visit(f);
    for (const auto& f : kCounts) visit(f);
}

// The key tree keeps counts as long.
void SaveLimit(CKeyNode* node, LPCTSTR key, double value) { node->SetValue(key, value, 0); }
void SaveLimit(CKeyNode* node, LPCTSTR key, LONG value) { node->SetValue(key, static_cast<long>(value), 0); }
bool LoadLimit(CKeyNode* node, LPCTSTR key, double& value) { return node->GetValue(key, &value); }
// Reads through a local long, since the tree's type and the field's may differ. When the key is
// missing the field keeps its value.
bool LoadLimit(CKeyNode* node, LPCTSTR key, LONG& value) {
    long read = value;
    if (!node->GetValue(key, &read)) return false;
    value = static_cast<LONG>(read);
    return true;
}

// The channel letter completes the key: index 2 gives DBSolventVolumeC.
CString SolventKey(int index) {
    CString key;
    key.Format(L"%s%c", kSolventKey, static_cast<wchar_t>(L'A' + index));
    return key;
}

// The accessor passes its own line, so the report points to where the bad index came in. Negative
// indexes are refused too, although the reported text names only the upper bound.
bool ValidSolvent(int index, int line) {
    if (index >= 0 && index < GANTU_CHANNELS) return true;
    KvoAssertFailed(kSource, line, L"nIndex < 4");
    return false;
}

}  // namespace

CGantuROConfig::CGantuROConfig() {
    // The pump has no lamps: its identity keeps no lamp times.
    m_bLampTimes = false;
    // Named with its class because a virtual call from a constructor does not reach a derived
    // override anyway.
    CGantuROConfig::SetDefault();
}

CGantuROConfig::~CGantuROConfig() = default;

void CGantuROConfig::SetDefault() {
    m_strDevName = L"Gantor";
    m_strModel = L"QX7";
    m_strSerialNumber.Empty();
    m_strFW = L"5.00";
    m_strFWDate = L"1.1.2017";
    m_strASpec.Empty();
    m_strUSpec.Empty();
    forEachLimit([&](const auto& f) { m_Limits.*f.value = f.byDefault; });
    for (double& volume : m_dSolventVolume) volume = 0.0;
    m_nFlowUnit = kDefaultUnit;
    m_nPressUnit = kDefaultUnit;
    ResetSubDeviceRecords(m_Gantu_LCConfig, LC_RECORDS);
}

bool CGantuROConfig::Save(CKeyNode* node) {
    // The null test comes first, so the base class never gets a null node.
    if (!node || !CDataClass::Save(node)) return false;
    SaveIdentity(node);
    forEachLimit([&](const auto& f) { SaveLimit(node, f.key, m_Limits.*f.value); });
    for (int i = 0; i < GANTU_CHANNELS; ++i) node->SetValue(SolventKey(i), m_dSolventVolume[i], 0);
    node->SetValue(kFlowUnitKey, m_nFlowUnit, 0);
    node->SetValue(kPressUnitKey, m_nPressUnit, 0);
    SaveSubDeviceRecords(m_Gantu_LCConfig, node);
    return true;
}

bool CGantuROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadIdentity(node);
    // The read stands left of && so that it runs even after an earlier failure. If MaxFlow is
    // missing, ok turns false but MaxPressure is still read; with ok first, every later key would
    // be skipped. The lines below keep the same order.
    forEachLimit([&](const auto& f) { ok = LoadLimit(node, f.key, m_Limits.*f.value) && ok; });
    for (int i = 0; i < GANTU_CHANNELS; ++i) ok = node->GetValue(SolventKey(i), &m_dSolventVolume[i]) && ok;
    ok = node->GetValue(kFlowUnitKey, &m_nFlowUnit) && ok;
    ok = node->GetValue(kPressUnitKey, &m_nPressUnit) && ok;
    ok = LoadSubDeviceRecords(m_Gantu_LCConfig, node) && ok;
    return ok;
}

CDataClass& CGantuROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CGantuROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    // Reached only with the right class; copying an object onto itself ends here before any member
    // is touched.
    if (other == this) return *this;
    AssignIdentity(*other);
    // A field of PumpLimits without a table row would still be copied here, but not defaulted,
    // stored or compared.
    m_Limits = other->m_Limits;
    for (int i = 0; i < GANTU_CHANNELS; ++i) m_dSolventVolume[i] = other->m_dSolventVolume[i];
    m_nFlowUnit = other->m_nFlowUnit;
    m_nPressUnit = other->m_nPressUnit;
    AssignSubDeviceRecords(m_Gantu_LCConfig, other->m_Gantu_LCConfig);
    return *this;
}

bool CGantuROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CGantuROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (!IdentityEqual(*other) || m_nFlowUnit != other->m_nFlowUnit || m_nPressUnit != other->m_nPressUnit)
        return false;
    bool limitsEqual = true;
    // Doubles are compared exactly, with no tolerance, here and for the volumes. After the first
    // difference the remaining rows are still visited but no longer compared.
    forEachLimit([&](const auto& f) { limitsEqual = limitsEqual && m_Limits.*f.value == other->m_Limits.*f.value; });
    if (!limitsEqual) return false;
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        if (m_dSolventVolume[i] != other->m_dSolventVolume[i]) return false;
    return EqualSubDeviceRecords(m_Gantu_LCConfig, other->m_Gantu_LCConfig);
}

double CGantuROConfig::GetSolventVolume(int index) const {
    return ValidSolvent(index, __LINE__) ? m_dSolventVolume[index] : 0.0;
}

void CGantuROConfig::SetSolventVolume(int index, double ml) {
    if (ValidSolvent(index, __LINE__)) m_dSolventVolume[index] = ml;
}

std::vector<std::pair<int, CString>> GantuHardwareTexts(const CGantuROConfig& config, const CString& connection,
                                                        bool demo) {
    // Demo mode changes only the model text; the other texts come from the configuration and the
    // connection passed in.
    CString model, flow, pressure, valves, solvents, unit;
    if (demo)
        model.LoadString(IDS_GANTU_HW_DEMO_MODEL);
    else
        model.Format(L"%s", config.GetDevName().GetString());
    // The limit is kept in the base unit and converted only for display. %g drops trailing zeros,
    // so 10.0 reads "10" before its unit.
    flow.Format(L"%g %s", ConvertFlow(config.m_Limits.MaxFlow, config.m_nFlowUnit),
                FlowUnitText(config.m_nFlowUnit).GetString());
    pressure.Format(L"%g %s", ConvertPressure(config.m_Limits.MaxPressure, config.m_nPressUnit),
                    PressureUnitText(config.m_nPressUnit).GetString());
    valves.Format(L"%u", static_cast<unsigned>(config.m_Limits.MaxValves));
    unit.LoadString(IDS_GANTU_HW_SOLVENT_UNIT);
    for (int i = 0; i < GANTU_CHANNELS; ++i) {
        CString line;
        line.Format(L"%c %.3lf %s", static_cast<wchar_t>(L'A' + i), config.GetSolventVolume(i), unit.GetString());
        // The break goes before each line but the first, so the text does not end in an empty
        // line.
        if (i) solvents += L"\n";
        solvents += line;
    }
    return {
        {IDC_GANTU_HW_CONNECTION, connection},
        {IDC_GANTU_HW_MODEL, model},
        {IDC_GANTU_HW_FIRMWARE, config.GetFW()},
        {IDC_GANTU_HW_SERIAL, config.GetSerialNumber()},
        {IDC_GANTU_HW_MAX_FLOW, flow},
        {IDC_GANTU_HW_MAX_PRESSURE, pressure},
        {IDC_GANTU_HW_MAX_VALVES, valves},
        {IDC_GANTU_HW_USER_SPEC, config.GetUSpec()},
        {IDC_GANTU_HW_SOLVENTS, solvents},
    };
}
