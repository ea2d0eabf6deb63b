/*
 * Fills, loads, saves, copies and compares the stored facts about the box, field by field. Loading
 * and saving start with the runtime's part and stop if that fails; the collector's record goes
 * through the shared subdevice record functions. Load and Save use the same key constants, so
 * after a renamed key an older tree no longer supplies that field. A new field has to be added to
 * each of these operations, or a copy or a save loses it.
 */
#include "NerioROConfig.h"

#include "ConfigKeys.h"
#include "NerioRWConfig.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CNerioROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CNerioROConfig *>(&a)";
constexpr LPCTSTR kMachineType = L"DBTreeMachineType";
constexpr LPCTSTR kSerialNumber = L"DBTreeSerialNumber";
constexpr LPCTSTR kFirmware = L"DBTreeFirmware";
constexpr LPCTSTR kLCModel = L"DBTreeLCModel";
constexpr LPCTSTR kFCType = L"DBTreeFCType";
}  // namespace

CNerioROConfig::CNerioROConfig() { CNerioROConfig::SetDefault(); }

CNerioROConfig::~CNerioROConfig() = default;

void CNerioROConfig::SetDefault() {
    ResetSubDeviceRecords(m_Nerio_FRCConfig, FRC_RECORDS);
    m_nMachineType = 0;
    m_strSerialNumber.Empty();
    m_strFirmware.Empty();
    m_nLCModel = CNerioRWConfig::kDefaultLCModel;
    m_nFCType = CNerioRWConfig::kDefaultFCType;
}

bool CNerioROConfig::Load(CKeyNode* node) {
    if (!CROConfig::Load(node)) return false;
    // In this and the next lines the read stands left of "&& ok", so it runs even after an earlier
    // failure. With only the firmware key missing, the LC model and collector type are still read
    // and the result is false.
    bool ok = LoadSubDeviceRecords(m_Nerio_FRCConfig, node);
    ok = node->GetValue(kMachineType, m_nMachineType) && ok;
    ok = node->GetValue(kSerialNumber, m_strSerialNumber) && ok;
    ok = node->GetValue(kFirmware, m_strFirmware) && ok;
    ok = node->GetValue(kLCModel, m_nLCModel) && ok;
    return node->GetValue(kFCType, m_nFCType) && ok;
}

bool CNerioROConfig::Save(CKeyNode* node) {
    // The base part goes first: if it cannot be saved, none of the module's keys is written.
    if (!node || !CROConfig::Save(node)) return false;
    SaveSubDeviceRecords(m_Nerio_FRCConfig, node);
    node->SetValue(kMachineType, m_nMachineType);
    node->SetValue(kSerialNumber, m_strSerialNumber);
    node->SetValue(kFirmware, m_strFirmware);
    node->SetValue(kLCModel, m_nLCModel);
    node->SetValue(kFCType, m_nFCType);
    return true;
}

CDataClass& CNerioROConfig::operator=(const CDataClass& a) {
    const auto* other = dynamic_cast<const CNerioROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    AssignSubDeviceRecords(m_Nerio_FRCConfig, other->m_Nerio_FRCConfig);
    m_nMachineType = other->m_nMachineType;
    m_strSerialNumber = other->m_strSerialNumber;
    m_strFirmware = other->m_strFirmware;
    m_nLCModel = other->m_nLCModel;
    m_nFCType = other->m_nFCType;
    return *this;
}

bool CNerioROConfig::operator==(const CDataClass& a) const {
    const auto* other = dynamic_cast<const CNerioROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return EqualSubDeviceRecords(m_Nerio_FRCConfig, other->m_Nerio_FRCConfig) &&
           m_nMachineType == other->m_nMachineType && ConfigTextsEqual(m_strSerialNumber, other->m_strSerialNumber) &&
           ConfigTextsEqual(m_strFirmware, other->m_strFirmware) && m_nLCModel == other->m_nLCModel &&
           m_nFCType == other->m_nFCType;
}
