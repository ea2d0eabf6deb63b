/*
 * Fills, loads, saves, copies and compares one box's configuration by handing each part to its own
 * helper: the inherited input settings, the vector of signal records and the HID pipe settings.
 * The default constructor goes through SetDefault, so Load starts from a complete set of defaults.
 * The pipe settings live under a child key whose name is built for index 0, and Save and Load must
 * build it alike.
 */
#include "RiloHIDRWConfig.h"

#include "ModuleText.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CRiloHIDRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CRILOHIDRWConfig *>(& a)";
}  // namespace

CRiloHIDRWConfig::CRiloHIDRWConfig() { CRiloHIDRWConfig::SetDefault(); }

CRiloHIDRWConfig::~CRiloHIDRWConfig() = default;

void CRiloHIDRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    for (int i = 0; i < INPUTS; ++i)
        m_strDigitalInput[i].Format(LoadModuleText(IDS_RILOHID_DIGITAL_INPUT, L"Digital Input %d"), i + 1);
    SetDefaultInputTimes();
    ResetSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, SIGNALS);
    m_USBHIDPipeConfig.SetDefault();
    // Comes after the general defaults, which could otherwise overwrite the box's own ids and
    // product string.
    m_USBHIDPipeConfig.SetBoxDefaults();
}

bool CRiloHIDRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = LoadInputSettings(node);
    // The call stands left of && so that it runs even after a failure: when the input settings are
    // missing, the records and the pipe settings are still read and the result is false.
    ok = LoadSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, node) && ok;
    return m_USBHIDPipeConfig.LoadChild(SubDeviceRecordKeyName(m_USBHIDPipeConfig, 0), node) && ok;
}

bool CRiloHIDRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    SaveInputSettings(node);
    SaveSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, node);
    m_USBHIDPipeConfig.SaveChild(SubDeviceRecordKeyName(m_USBHIDPipeConfig, 0), node);
    return true;
}

CDataClass& CRiloHIDRWConfig::operator=(const CDataClass& a) {
    const auto* other = dynamic_cast<const CRiloHIDRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied directly, because the
    // base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    AssignInputSettings(*other);
    AssignSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, other->m_RILOHID_SignalAuxiliaryConfig);
    m_USBHIDPipeConfig = other->m_USBHIDPipeConfig;
    return *this;
}

bool CRiloHIDRWConfig::operator==(const CDataClass& a) const {
    const auto* other = dynamic_cast<const CRiloHIDRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    // The base's part is the group number (its own comparison goes through
    // saved trees, which would compare the times exactly).
    if (m_nGroup != other->m_nGroup) return false;
    return InputSettingsEqual(*other) &&
           EqualSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, other->m_RILOHID_SignalAuxiliaryConfig) &&
           m_USBHIDPipeConfig == static_cast<const CDataClass&>(other->m_USBHIDPipeConfig);
}

CPipeConfig* CRiloHIDRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The const_cast lets a const configuration hand out its own member; the caller gets no copy,
    // so it must not delete the pointer or use it after this object is gone.
    return const_cast<CUSBHIDPipeConfig*>(&m_USBHIDPipeConfig);
}
