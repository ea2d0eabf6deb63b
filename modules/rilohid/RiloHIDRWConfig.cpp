#include "RiloHIDRWConfig.h"

#include "ConfigKeys.h"
#include "EqualWithin.h"
#include "ModuleText.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CRiloHIDRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CRILOHIDRWConfig *>(& a)";
constexpr LPCTSTR kUpThreshold = L"Input3UpThreshold";
constexpr LPCTSTR kDownThreshold = L"Input3DownThreshold";
constexpr double kTolerance = 1e-6;

CString NameKey(int i) { return NumberedConfigKey(L"DigitalInput%i", i); }
CString FilterKey(int i) {
    CString key;
    key.Format(L"%s%d", L"InputFilter", i);
    return key;
}
}  // namespace

CRiloHIDRWConfig::CRiloHIDRWConfig() { CRiloHIDRWConfig::SetDefault(); }

CRiloHIDRWConfig::~CRiloHIDRWConfig() = default;

void CRiloHIDRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    for (int i = 0; i < INPUTS; ++i) {
        m_strDigitalInput[i].Format(LoadModuleText(IDS_RILOHID_DIGITAL_INPUT, L"Digital Input %d"), i + 1);
        m_dInputFilter[i] = kDefaultFilterTime;
    }
    m_dInput3UpThreshold = kDefaultUpThreshold;
    m_dInput3DownThreshold = kDefaultDownThreshold;
    ResetSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, SIGNALS);
    m_USBHIDPipeConfig.SetDefault();
    m_USBHIDPipeConfig.SetBoxDefaults();
}

bool CRiloHIDRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = true;
    for (int i = 0; i < INPUTS; ++i) ok = node->GetValue(NameKey(i), m_strDigitalInput[i]) && ok;
    ok = node->GetValue(kUpThreshold, m_dInput3UpThreshold) && ok;
    ok = node->GetValue(kDownThreshold, m_dInput3DownThreshold) && ok;
    for (int i = 0; i < INPUTS; ++i) ok = node->GetValue(FilterKey(i), m_dInputFilter[i]) && ok;
    ok = LoadSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, node) && ok;
    return m_USBHIDPipeConfig.LoadChild(SubDeviceRecordKeyName(m_USBHIDPipeConfig, 0), node) && ok;
}

bool CRiloHIDRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    for (int i = 0; i < INPUTS; ++i) node->SetValue(NameKey(i), m_strDigitalInput[i]);
    node->SetValue(kUpThreshold, m_dInput3UpThreshold);
    node->SetValue(kDownThreshold, m_dInput3DownThreshold);
    for (int i = 0; i < INPUTS; ++i) node->SetValue(FilterKey(i), m_dInputFilter[i]);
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
    for (int i = 0; i < INPUTS; ++i) {
        m_strDigitalInput[i] = other->m_strDigitalInput[i];
        m_dInputFilter[i] = other->m_dInputFilter[i];
    }
    m_dInput3UpThreshold = other->m_dInput3UpThreshold;
    m_dInput3DownThreshold = other->m_dInput3DownThreshold;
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
    for (int i = 0; i < INPUTS; ++i) {
        if (!ConfigTextsEqual(m_strDigitalInput[i], other->m_strDigitalInput[i])) return false;
        if (!IsEqualWithin(m_dInputFilter[i], other->m_dInputFilter[i], kTolerance)) return false;
    }
    return IsEqualWithin(m_dInput3UpThreshold, other->m_dInput3UpThreshold, kTolerance) &&
           IsEqualWithin(m_dInput3DownThreshold, other->m_dInput3DownThreshold, kTolerance) &&
           EqualSubDeviceRecords(m_RILOHID_SignalAuxiliaryConfig, other->m_RILOHID_SignalAuxiliaryConfig) &&
           m_USBHIDPipeConfig == static_cast<const CDataClass&>(other->m_USBHIDPipeConfig);
}

CPipeConfig* CRiloHIDRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    return const_cast<CUSBHIDPipeConfig*>(&m_USBHIDPipeConfig);
}
