#include "PemraRWConfig.h"

#include "ConfigKeys.h"
#include "PemraTexts.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "pemra_config.h"

namespace {
constexpr LPCTSTR kSource = L"CPemraRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CPemraRWConfig *>(&a)";
constexpr LPCTSTR kInterface = L"DB_Interface";
constexpr LPCTSTR kModel = L"Model";
constexpr int kAssignLine = 96, kCompareLine = 126, kPipeLine = 151;

// Calls visit(key, default format id, number, mine, theirs) for each name of
// the digital inputs and the output: their keys count from 0, their default
// texts from 1.
template <class Self, class Other, class Visit>
void forEachName(Self& self, Other& other, Visit&& visit) {
    for (int i = 0; i < CPemraRWConfig::DIGITAL_INPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalInput%i", i), IDS_PEMRA_DIGITAL_INPUT, i + 1, self.m_strDigitalInput[i],
              other.m_strDigitalInput[i]);
    for (int i = 0; i < CPemraRWConfig::DIGITAL_OUTPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalOutput%i", i), IDS_PEMRA_DIGITAL_OUTPUT, i + 1, self.m_strDigitalOutput[i],
              other.m_strDigitalOutput[i]);
}

// The collector's serial line has one framing; the baud rate is the user's.
void forceFraming(CBaseSerialPipeConfig& serial) {
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    serial.m_nStopBits = 0;
}
}  // namespace

CPemraRWConfig::CPemraRWConfig() { CPemraRWConfig::SetDefault(); }

CPemraRWConfig::~CPemraRWConfig() = default;

void CPemraRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nModel = 0;
    m_nInterface = INTERFACE_LAN;
    m_strSerialNumber.Empty();
    forEachName(*this, *this, [](const CString&, UINT format, int number, CString& name, const CString&) {
        name.Format(LoadPemraText(format), number);
    });
    ResetSubDeviceRecords(m_Pemra_FRCConfig, FRC_RECORDS);
    m_SerialPipeConfig.SetDefault();
    m_SerialPipeConfig.m_nBaudRate = kBaudRate;
    forceFraming(m_SerialPipeConfig);
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 50, kTcpPort);
}

bool CPemraRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    node->SetValue(kInterface, m_nInterface, 0);
    node->SetValue(kModel, m_nModel, 0);
    forEachName(*this, *this, [&](const CString& key, UINT, int, const CString& name, const CString&) {
        node->SetValue(key, name, 0);
    });
    SaveSubDeviceRecords(m_Pemra_FRCConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CPemraRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = node->GetValue(kInterface, &m_nInterface);
    ok = node->GetValue(kModel, &m_nModel) && ok;
    // There are two interfaces; an unknown one falls back to the serial line.
    if (m_nInterface >= 2) m_nInterface = INTERFACE_SERIAL;
    forEachName(*this, *this, [&](const CString& key, UINT, int, CString& name, const CString&) {
        ok = node->GetValue(key, name) && ok;
    });
    ok = LoadSubDeviceRecords(m_Pemra_FRCConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    forceFraming(m_SerialPipeConfig);
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    // The collector listens on one port only; the address stays as stored.
    m_TCPPipeConfig.SetPort(kTcpPort);
    return ok;
}

CDataClass& CPemraRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CPemraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    m_nInterface = other->m_nInterface;
    m_nModel = other->m_nModel;
    m_strSerialNumber = other->m_strSerialNumber;
    forEachName(*this, *other, [](const CString&, UINT, int, CString& mine, const CString& theirs) { mine = theirs; });
    AssignSubDeviceRecords(m_Pemra_FRCConfig, other->m_Pemra_FRCConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CPemraRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CPemraRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup || m_nInterface != other->m_nInterface || m_nModel != other->m_nModel ||
        !ConfigTextsEqual(m_strSerialNumber, other->m_strSerialNumber))
        return false;
    bool namesEqual = true;
    forEachName(*this, *other, [&](const CString&, UINT, int, const CString& mine, const CString& theirs) {
        namesEqual = namesEqual && ConfigTextsEqual(mine, theirs);
    });
    return namesEqual && EqualSubDeviceRecords(m_Pemra_FRCConfig, other->m_Pemra_FRCConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

CPipeConfig* CPemraRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, kPipeLine, L"nPipe >= 0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CPemraRWConfig*>(this);
    if (m_nInterface == INTERFACE_LAN) return &self->m_TCPPipeConfig;
    return &self->m_SerialPipeConfig;
}
