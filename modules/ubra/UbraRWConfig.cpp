/*
 * Keeps the pump's user settings and moves them to and from the station's key tree. SetDefault,
 * Save, Load, assignment and comparison each go through the same parts by hand: the base part, two
 * flags, the digital input's name, the pump records and the serial line. A new setting therefore
 * has to be added to all five. The accessors at the end hand out pointers into the object itself,
 * not copies.
 */
#include "UbraRWConfig.h"

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "ubra_texts.h"

namespace {

constexpr LPCTSTR kSource = L"CUbraRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUbraRWConfig *>(& a)";
constexpr LPCTSTR kAuxMonitorKey = L"AuxMonitor";
constexpr LPCTSTR kKeepRunningKey = L"KeepLCRunningOnInstrumentClose";
constexpr LPCTSTR kDigitalInputKey = L"DigitalInput%i";
constexpr size_t kPumpRecords = 1;

// Any stored number but 0 loads as 1, so a stored 5 becomes 1 and compares equal to a flag set to
// 1. A missing key leaves the flag unchanged.
bool LoadFlag(CKeyNode* node, LPCTSTR key, BYTE& flag) {
    long value = 0;
    if (!node->GetValue(key, &value)) return false;
    flag = value != 0;
    return true;
}

}  // namespace

CUbraRWConfig::CUbraRWConfig() { CUbraRWConfig::SetDefault(); }

CUbraRWConfig::~CUbraRWConfig() = default;

void CUbraRWConfig::SetSerialDefaults() {
    m_SerialPipeConfig.m_nBaudRate = kBaudRate;
    m_SerialPipeConfig.m_nParity = 0;
    m_SerialPipeConfig.m_nDataBits = 8;
    // 0 is the Windows code for one stop bit, not a count of bits; likewise parity 0 means none.
    m_SerialPipeConfig.m_nStopBits = 0;
}

void CUbraRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_bAuxMonitor = 1;
    m_bKeepLCRunningOnInstrumentClose = 0;
    m_strDigitalInput = NumberedConfigText(IDS_UBRA_DIGITAL_INPUT, 1);
    ResetSubDeviceRecords(m_Ubra_LCConfig, kPumpRecords);
    m_SerialPipeConfig.SetDefault();
    // Must follow the line's own SetDefault, so that the pump's 19200 baud and 8 data bits have
    // the last word.
    SetSerialDefaults();
}

bool CUbraRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    node->SetValue(kAuxMonitorKey, static_cast<long>(m_bAuxMonitor), 0);
    node->SetValue(kKeepRunningKey, static_cast<long>(m_bKeepLCRunningOnInstrumentClose), 0);
    // The key counts from 0 while the default name counts from 1: DigitalInput0 holds "Digital
    // Input 1".
    node->SetValue(NumberedConfigKey(kDigitalInputKey, 0), m_strDigitalInput, 0);
    SaveSubDeviceRecords(m_Ubra_LCConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    return true;
}

bool CUbraRWConfig::Load(CKeyNode* node) {
    if (!node || !CRWConfig::Load(node)) return false;
    bool ok = LoadFlag(node, kAuxMonitorKey, m_bAuxMonitor);
    // Each read stands left of && so that an earlier missing key does not skip it.
    ok = LoadFlag(node, kKeepRunningKey, m_bKeepLCRunningOnInstrumentClose) && ok;
    ok = node->GetValue(NumberedConfigKey(kDigitalInputKey, 0), m_strDigitalInput) && ok;
    ok = LoadSubDeviceRecords(m_Ubra_LCConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    return ok;
}

CDataClass& CUbraRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CUbraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    m_bAuxMonitor = other->m_bAuxMonitor;
    m_bKeepLCRunningOnInstrumentClose = other->m_bKeepLCRunningOnInstrumentClose;
    m_strDigitalInput = other->m_strDigitalInput;
    AssignSubDeviceRecords(m_Ubra_LCConfig, other->m_Ubra_LCConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    return *this;
}

bool CUbraRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUbraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return m_nGroup == other->m_nGroup && m_bAuxMonitor == other->m_bAuxMonitor &&
           m_bKeepLCRunningOnInstrumentClose == other->m_bKeepLCRunningOnInstrumentClose &&
           ConfigTextsEqual(m_strDigitalInput, other->m_strDigitalInput) &&
           EqualSubDeviceRecords(m_Ubra_LCConfig, other->m_Ubra_LCConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig);
}

CPipeConfig* CUbraRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The const_cast lets a const configuration give out its own member: writes through the
    // pointer change this object, which keeps ownership.
    return const_cast<CSerialPipeConfig*>(&m_SerialPipeConfig);
}

CUbra_LCRWConfig* CUbraRWConfig::GetUbraLCRecord(int index) {
    // The sign is tested before the cast to size_t, where -1 would become a huge index. The
    // pointer returned leads into the vector, so it may dangle once the records are resized.
    if (index < 0 || index >= static_cast<int>(m_Ubra_LCConfig.size())) return nullptr;
    return &m_Ubra_LCConfig[static_cast<size_t>(index)];
}
