/*
 * Holds the box's identity and signal records and moves them to and from a key node; defaults,
 * load, save, copy and compare cover the same four fields. The signal records go through the
 * shared record helpers, the other three fields through named keys. Load and Save let the base
 * class go first and stop if it fails.
 */
#include "RiloHIDROConfig.h"

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CRiloHIDROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CRILOHIDROConfig *>(& a)";
constexpr LPCTSTR kMachineType = L"DBTreeMachineType";
constexpr LPCTSTR kSerialNumber = L"DBTreeSerialNumber";
constexpr LPCTSTR kFirmware = L"DBTreeFirmware";
}  // namespace

// The qualified name spells out what holds in a constructor anyway: this class's SetDefault runs,
// not an override in a derived class.
CRiloHIDROConfig::CRiloHIDROConfig() { CRiloHIDROConfig::SetDefault(); }

CRiloHIDROConfig::~CRiloHIDROConfig() = default;

void CRiloHIDROConfig::SetDefault() {
    ResetSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, SIGNALS);
    m_nMachineType = 0;
    m_strSerialNumber.Empty();
    m_strFirmware.Empty();
}

bool CRiloHIDROConfig::Load(CKeyNode* node) {
    if (!CROConfig::Load(node)) return false;
    bool ok = LoadSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, node);
    // GetValue stands left of && so that it runs even after an earlier failure: with the machine
    // type missing, ok turns false but the serial number and firmware are still read.
    ok = node->GetValue(kMachineType, m_nMachineType) && ok;
    ok = node->GetValue(kSerialNumber, m_strSerialNumber) && ok;
    return node->GetValue(kFirmware, m_strFirmware) && ok;
}

bool CRiloHIDROConfig::Save(CKeyNode* node) {
    if (!node || !CROConfig::Save(node)) return false;
    SaveSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, node);
    node->SetValue(kMachineType, m_nMachineType);
    node->SetValue(kSerialNumber, m_strSerialNumber);
    node->SetValue(kFirmware, m_strFirmware);
    return true;
}

CDataClass& CRiloHIDROConfig::operator=(const CDataClass& a) {
    const auto* other = dynamic_cast<const CRiloHIDROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    // Self-assignment ends here, before the record helper would get the same vector as source and
    // target.
    if (other == this) return *this;
    AssignSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, other->m_RILOHID_SignalAuxiliaryConfig);
    m_nMachineType = other->m_nMachineType;
    m_strSerialNumber = other->m_strSerialNumber;
    m_strFirmware = other->m_strFirmware;
    return *this;
}

bool CRiloHIDROConfig::operator==(const CDataClass& a) const {
    const auto* other = dynamic_cast<const CRiloHIDROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return EqualSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, other->m_RILOHID_SignalAuxiliaryConfig) &&
           m_nMachineType == other->m_nMachineType && ConfigTextsEqual(m_strSerialNumber, other->m_strSerialNumber) &&
           ConfigTextsEqual(m_strFirmware, other->m_strFirmware);
}
