#include "QorRWConfig.h"

#include <algorithm>

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "afxwin.h"
#include "kvobase.h"
#include "qor_config_ids.h"

namespace {
constexpr LPCTSTR kSource = L"CQorRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CQorRWConfig *>(&a)";

// One table per kind of key drives save, load, copy and compare, in the
// order the keys are written.
struct NumberField {
    LPCTSTR key;
    long CQorRWConfig::*field;
};
constexpr NumberField kNumbers[] = {
    {L"DB_Interface", &CQorRWConfig::m_nInterface},
    {L"AvailChannels", &CQorRWConfig::m_nAvailChannels},
    {L"Channels", &CQorRWConfig::m_nChannels},
};
struct FlagField {
    LPCTSTR key;
    bool CQorRWConfig::*field;
};
constexpr FlagField kFlags[] = {
    {L"IsPDA", &CQorRWConfig::m_bIsPDA},           {L"EnablePDA", &CQorRWConfig::m_bEnablePDA},
    {L"EnableMonPDA", &CQorRWConfig::m_bEnableMonPDA}, {L"DB_StopLamps", &CQorRWConfig::m_bStopLamps},
    {L"DB_UseDID", &CQorRWConfig::m_bUseDID},
};
constexpr LPCTSTR kTestSN = L"DB_TestSN";
constexpr LPCTSTR kDigitalInput = L"DigitalInput%i";

// The instrument speaks 8N1 only; port and rate stay as they are.
void force8N1(CBaseSerialPipeConfig& serial) {
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    serial.m_nStopBits = 0;
}
}  // namespace

CQorRWConfig::CQorRWConfig() { CQorRWConfig::SetDefault(); }

CQorRWConfig::~CQorRWConfig() = default;

void CQorRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nInterface = INTERFACE_SERIAL;
    m_nAvailChannels = DETECTOR_RECORDS;
    m_nChannels = DETECTOR_RECORDS;
    m_bIsPDA = true;
    m_bEnablePDA = false;
    m_bEnableMonPDA = true;
    m_bStopLamps = false;
    m_bUseDID = false;
    m_strTestSN.Empty();
    // The names count from 1 while their keys count from 0.
    CString inputFormat;
    inputFormat.LoadString(AfxGetInstanceHandle(), IDS_QOR_DIGITAL_INPUT);
    for (int i = 0; i < 2; ++i) m_strDigitalInput[i].Format(inputFormat, i + 1);
    ResetSubDeviceRecords(m_Qor_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_Qor_PDADetectorConfig, PDA_RECORDS);
    m_SerialPipeConfig.SetDefault();
    m_SerialPipeConfig.m_nBaudRate = kDefaultBaudRate;
    force8N1(m_SerialPipeConfig);
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 60, kTcpPort);
}

bool CQorRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    for (const auto& f : kNumbers) node->SetValue(f.key, this->*f.field, 0);
    for (const auto& f : kFlags) node->SetValue(f.key, static_cast<long>(this->*f.field ? 1 : 0), 0);
    node->SetValue(kTestSN, m_strTestSN, 0);
    for (int i = 0; i < 2; ++i) node->SetValue(NumberedConfigKey(kDigitalInput, i), m_strDigitalInput[i], 0);
    SaveSubDeviceRecords(m_Qor_DetectorConfig, node);
    SaveSubDeviceRecords(m_Qor_PDADetectorConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CQorRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = true;
    for (const auto& f : kNumbers) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    for (const auto& f : kFlags) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    ok = node->GetValue(kTestSN, m_strTestSN) && ok;
    for (int i = 0; i < 2; ++i) ok = node->GetValue(NumberedConfigKey(kDigitalInput, i), m_strDigitalInput[i]) && ok;
    // The device makes one Detector channel per counted record and reaches
    // the records by channel: a stored count beyond them (the tree is the
    // station's, outside input) is brought into range. No channel at all is
    // kept as stored, for the device to report rather than to make one the
    // user did not ask for.
    m_nChannels = std::clamp<long>(m_nChannels, 0, DETECTOR_RECORDS);
    ok = LoadSubDeviceRecords(m_Qor_DetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Qor_PDADetectorConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    force8N1(m_SerialPipeConfig);
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    // The instrument listens on one port only; the address stays as stored.
    m_TCPPipeConfig.SetPort(kTcpPort);
    return ok;
}

CDataClass& CQorRWConfig::operator=(const CDataClass& a) {
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    auto* other = dynamic_cast<const CQorRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    m_nGroup = other->m_nGroup;
    for (const auto& f : kNumbers) this->*f.field = other->*f.field;
    for (const auto& f : kFlags) this->*f.field = other->*f.field;
    m_strTestSN = other->m_strTestSN;
    for (int i = 0; i < 2; ++i) m_strDigitalInput[i] = other->m_strDigitalInput[i];
    AssignSubDeviceRecords(m_Qor_DetectorConfig, other->m_Qor_DetectorConfig);
    AssignSubDeviceRecords(m_Qor_PDADetectorConfig, other->m_Qor_PDADetectorConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CQorRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CQorRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup) return false;
    for (const auto& f : kNumbers)
        if (this->*f.field != other->*f.field) return false;
    for (const auto& f : kFlags)
        if (this->*f.field != other->*f.field) return false;
    for (int i = 0; i < 2; ++i)
        if (!ConfigTextsEqual(m_strDigitalInput[i], other->m_strDigitalInput[i])) return false;
    return ConfigTextsEqual(m_strTestSN, other->m_strTestSN) &&
           EqualSubDeviceRecords(m_Qor_DetectorConfig, other->m_Qor_DetectorConfig) &&
           EqualSubDeviceRecords(m_Qor_PDADetectorConfig, other->m_Qor_PDADetectorConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

CPipeConfig* CQorRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >= 0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CQorRWConfig*>(this);
    return IsLan() ? static_cast<CPipeConfig*>(&self->m_TCPPipeConfig) : &self->m_SerialPipeConfig;
}
