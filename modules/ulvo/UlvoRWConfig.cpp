#include "UlvoRWConfig.h"

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "UlvoTexts.h"
#include "kvobase.h"
#include "ulvo_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CUlvoRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvoRWConfig *>(& a)";
constexpr LPCTSTR kInterface = L"DB_Interface";
constexpr LPCTSTR kStopLamps = L"DB_StopLamps";
// The lines the assertion reports name, the same in every build of the module.
constexpr int kAssignLine = 86, kCompareLine = 218, kPipeLine = 249;

// Calls visit(key, default format id, number, mine, theirs) for each name
// of the digital inputs and the output: their keys count from 0, their
// default texts from 1.
template <class Self, class Other, class Visit>
void forEachName(Self& self, Other& other, Visit&& visit) {
    for (int i = 0; i < CUlvoRWConfig::DIGITAL_INPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalInput%i", i), IDS_ULVO_DIGITAL_INPUT, i + 1, self.m_strDigitalInput[i],
              other.m_strDigitalInput[i]);
    for (int i = 0; i < CUlvoRWConfig::DIGITAL_OUTPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalOutput%i", i), IDS_ULVO_DIGITAL_OUTPUT, i + 1, self.m_strDigitalOutput[i],
              other.m_strDigitalOutput[i]);
}

void forceSerialLine(CBaseSerialPipeConfig& serial) {
    serial.m_nBaudRate = CUlvoRWConfig::kBaudRate;
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    serial.m_nStopBits = 0;
}
}  // namespace

CUlvoRWConfig::CUlvoRWConfig() { CUlvoRWConfig::SetDefault(); }

CUlvoRWConfig::~CUlvoRWConfig() = default;

void CUlvoRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nInterface = INTERFACE_LAN;
    m_bStopLamps = false;
    forEachName(*this, *this, [](const CString&, UINT format, int number, CString& name, const CString&) {
        name.Format(LoadUlvoString(format), number);
    });
    ResetSubDeviceRecords(m_Ulvo_DetectorConfig, DETECTOR_RECORDS);
    m_SerialPipeConfig.SetDefault();
    forceSerialLine(m_SerialPipeConfig);
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 20, kTcpPort);
}

bool CUlvoRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    node->SetValue(kInterface, m_nInterface, 0);
    node->SetValue(kStopLamps, static_cast<long>(m_bStopLamps ? 1 : 0), 0);
    forEachName(*this, *this, [&](const CString& key, UINT, int, const CString& name, const CString&) {
        node->SetValue(key, name, 0);
    });
    SaveSubDeviceRecords(m_Ulvo_DetectorConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CUlvoRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = node->GetValue(kInterface, &m_nInterface);
    ok = node->GetValue(kStopLamps, &m_bStopLamps) && ok;
    // There are two interfaces; an unknown one falls back to the serial
    // line. Negative values stay: they select the serial line all the same.
    if (m_nInterface >= 2) m_nInterface = INTERFACE_SERIAL;
    forEachName(*this, *this, [&](const CString& key, UINT, int, CString& name, const CString&) {
        ok = node->GetValue(key, name) && ok;
    });
    ok = LoadSubDeviceRecords(m_Ulvo_DetectorConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    forceSerialLine(m_SerialPipeConfig);
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    // The instrument listens on one port only; the address stays as stored.
    m_TCPPipeConfig.SetPort(kTcpPort);
    return ok;
}

CDataClass& CUlvoRWConfig::operator=(const CDataClass& a) {
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    auto* other = dynamic_cast<const CUlvoRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    m_nGroup = other->m_nGroup;
    m_nInterface = other->m_nInterface;
    m_bStopLamps = other->m_bStopLamps;
    forEachName(*this, *other, [](const CString&, UINT, int, CString& mine, const CString& theirs) { mine = theirs; });
    AssignSubDeviceRecords(m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CUlvoRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUlvoRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup || m_nInterface != other->m_nInterface || m_bStopLamps != other->m_bStopLamps)
        return false;
    bool namesEqual = true;
    forEachName(*this, *other, [&](const CString&, UINT, int, const CString& mine, const CString& theirs) {
        namesEqual = namesEqual && ConfigTextsEqual(mine, theirs);
    });
    return namesEqual && EqualSubDeviceRecords(m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

CPipeConfig* CUlvoRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, kPipeLine, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CUlvoRWConfig*>(this);
    if (m_nInterface == INTERFACE_LAN) return &self->m_TCPPipeConfig;
    return &self->m_SerialPipeConfig;
}
