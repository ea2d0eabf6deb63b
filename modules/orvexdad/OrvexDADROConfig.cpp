/*
 * Keeps, stores and compares what an OrvexDAD instrument reported about itself, and turns parts of
 * it into display texts. Save, Load, the assignment and the comparison each treat the two record
 * vectors through the sub-device record helpers, the machine type by hand and the four texts
 * through one member-pointer table. A field added to only one of these methods would be lost in
 * the others. Nothing here takes a lock.
 */
#include "OrvexDADROConfig.h"

#include "ConfigKeys.h"
#include "ModuleText.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "orvexdad_config_ids.h"

namespace {
constexpr LPCTSTR kSource = L"COrvexDADROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDADROConfig *>(& a)";

constexpr LPCTSTR kMachineType = L"DBTreeMachineType";
// The texts in the order they are read and written; one table drives save,
// load, copy and compare.
struct TextField {
    LPCTSTR key;
    CString COrvexDADROConfig::*field;
};
// A row added here joins saving, loading, copying and comparing at once; its default still has to
// be set in SetDefault.
constexpr TextField kTexts[] = {
    {L"DBTreeMachineName", &COrvexDADROConfig::m_strMachineName},
    {L"DBTreeSerialNumber", &COrvexDADROConfig::m_strSerialNumber},
    {L"DBTreeSoftwareVer", &COrvexDADROConfig::m_strSoftwareVer},
    {L"DBTreeLampHours", &COrvexDADROConfig::m_strLampHours},
};
}  // namespace

// Unlike SetDefault, construction leaves both record vectors and all four texts empty; only the
// machine type has a value.
COrvexDADROConfig::COrvexDADROConfig() = default;

COrvexDADROConfig::~COrvexDADROConfig() = default;

void COrvexDADROConfig::SetDefault() {
    ResetSubDeviceRecords(m_OrvexDAD_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, PDA_RECORDS);
    // The instrument answers its identification with this device name.
    m_strMachineName = L"ULMARDAD";
    m_strSerialNumber.Empty();
    m_strSoftwareVer = L"1.21";
    m_strLampHours = L"0.00";
    m_nMachineType = MACHINE_800;
}

bool COrvexDADROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    SaveSubDeviceRecords(m_OrvexDAD_DetectorConfig, node);
    SaveSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, node);
    node->SetValue(kMachineType, m_nMachineType, 0);
    for (const auto& t : kTexts) node->SetValue(t.key, this->*t.field, 0);
    return true;
}

bool COrvexDADROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    // Each read stands to the left of "&& ok", so it runs even after an earlier one failed. With
    // the machine type key missing, ok turns false but the four texts are still read.
    bool ok = LoadSubDeviceRecords(m_OrvexDAD_DetectorConfig, node);
    ok = LoadSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, node) && ok;
    ok = node->GetValue(kMachineType, &m_nMachineType) && ok;
    for (const auto& t : kTexts) ok = node->GetValue(t.key, this->*t.field) && ok;
    return ok;
}

CDataClass& COrvexDADROConfig::operator=(const CDataClass& a) {
    // The cast is on the pointer because a failed pointer cast gives null, which can be reported;
    // a failed reference cast would throw.
    auto* other = dynamic_cast<const COrvexDADROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    AssignSubDeviceRecords(m_OrvexDAD_DetectorConfig, other->m_OrvexDAD_DetectorConfig);
    AssignSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, other->m_OrvexDAD_PDADetectorConfig);
    m_nMachineType = other->m_nMachineType;
    for (const auto& t : kTexts) this->*t.field = other->*t.field;
    return *this;
}

bool COrvexDADROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const COrvexDADROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    // Vectors of different lengths are different configurations.
    if (!EqualSubDeviceRecords(m_OrvexDAD_DetectorConfig, other->m_OrvexDAD_DetectorConfig) ||
        !EqualSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, other->m_OrvexDAD_PDADetectorConfig))
        return false;
    if (m_nMachineType != other->m_nMachineType) return false;
    for (const auto& t : kTexts)
        if (!ConfigTextsEqual(this->*t.field, other->*t.field)) return false;
    return true;
}

CString COrvexDADROConfig::GetMachineTypeName(long machineType) {
    // The range is checked before the cast to UINT, where a negative type would wrap. Types 0 and
    // 1 select two consecutive string ids; -1 and 2 give an empty text.
    if (machineType < 0 || machineType >= MACHINE_TYPES) return CString();
    return LoadModuleText(IDS_ORVEXDAD_MODEL_FIRST + static_cast<UINT>(machineType), L"");
}

CString COrvexDADROConfig::GetHardwareTypeText(bool demo) const {
    if (demo) return LoadModuleText(IDS_ORVEXDAD_DEMO_TYPE, L"");
    return GetMachineTypeName(m_nMachineType);
}

CString COrvexDADROConfig::GetLampTimeText() const {
    // The default "0.00" becomes "0.00 h", while an empty text must not turn into a bare unit.
    if (m_strLampHours.IsEmpty()) return CString();
    return m_strLampHours + L" h";
}
