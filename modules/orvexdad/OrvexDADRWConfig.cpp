#include "OrvexDADRWConfig.h"

#include <algorithm>

#include "ModuleText.h"
#include "OrvexDADROConfig.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "orvexdad_config_ids.h"

namespace {
constexpr LPCTSTR kSource = L"COrvexDADRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDADRWConfig *>(& a)";

// One table per kind of key drives save, load, copy and compare, in the
// order the keys are written.
struct NumberField {
    LPCTSTR key;
    long COrvexDADRWConfig::*field;
};
constexpr NumberField kNumbers[] = {
    {L"Model", &COrvexDADRWConfig::m_nModel},
    {L"Channels", &COrvexDADRWConfig::m_nChannels},
};
struct FlagField {
    LPCTSTR key;
    bool COrvexDADRWConfig::*field;
};
constexpr FlagField kFlags[] = {
    {L"EnablePDA", &COrvexDADRWConfig::m_bEnablePDA},
    {L"EnableMonPDA", &COrvexDADRWConfig::m_bEnableMonPDA},
};

// The instrument's line runs at one rate whatever was stored or copied; the
// framing starts as 8N1 and is then the stored one.
void forceRate(CBaseSerialPipeConfig& serial, long model) {
    serial.m_nBaudRate = COrvexDADRWConfig::GetDefaultBaudRate(model);
}
void defaultLine(CBaseSerialPipeConfig& serial, long model) {
    forceRate(serial, model);
    serial.m_nParity = 0;
    serial.m_nDataBits = 8;
    serial.m_nStopBits = 0;
}

long channelLimit(std::size_t records) {
    return static_cast<long>(std::min<std::size_t>(records, COrvexDADRWConfig::DETECTOR_RECORDS));
}
}  // namespace

COrvexDADRWConfig::COrvexDADRWConfig() { COrvexDADRWConfig::SetDefault(); }

COrvexDADRWConfig::~COrvexDADRWConfig() = default;

void COrvexDADRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nModel = MODEL_800;
    m_nChannels = DETECTOR_RECORDS;
    m_bEnablePDA = true;
    m_bEnableMonPDA = true;
    ResetSubDeviceRecords(m_OrvexDAD_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, PDA_RECORDS);
    m_SerialPipeConfig.SetDefault();
    defaultLine(m_SerialPipeConfig, m_nModel);
}

bool COrvexDADRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    for (const auto& f : kNumbers) node->SetValue(f.key, this->*f.field, 0);
    for (const auto& f : kFlags) node->SetValue(f.key, static_cast<long>(this->*f.field ? 1 : 0), 0);
    SaveSubDeviceRecords(m_OrvexDAD_DetectorConfig, node);
    SaveSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    return true;
}

bool COrvexDADRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = true;
    for (const auto& f : kNumbers) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    for (const auto& f : kFlags) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    ok = LoadSubDeviceRecords(m_OrvexDAD_DetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    forceRate(m_SerialPipeConfig, m_nModel);
    // The tree is the station's (outside input), and the device reaches a
    // channel's records by its number: a count the records cannot back is a
    // broken configuration, loaded as far as it goes.
    const long limit = channelLimit(m_OrvexDAD_DetectorConfig.size());
    if (m_nChannels < 1 || m_nChannels > limit) {
        m_nChannels = std::clamp<long>(m_nChannels, std::min<long>(1, limit), limit);
        ok = false;
    }
    return ok;
}

CDataClass& COrvexDADRWConfig::operator=(const CDataClass& a) {
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    auto* other = dynamic_cast<const COrvexDADRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    m_nGroup = other->m_nGroup;
    for (const auto& f : kNumbers) this->*f.field = other->*f.field;
    for (const auto& f : kFlags) this->*f.field = other->*f.field;
    AssignSubDeviceRecords(m_OrvexDAD_DetectorConfig, other->m_OrvexDAD_DetectorConfig);
    AssignSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, other->m_OrvexDAD_PDADetectorConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    forceRate(m_SerialPipeConfig, m_nModel);
    return *this;
}

bool COrvexDADRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const COrvexDADRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup) return false;
    for (const auto& f : kNumbers)
        if (this->*f.field != other->*f.field) return false;
    for (const auto& f : kFlags)
        if (this->*f.field != other->*f.field) return false;
    return EqualSubDeviceRecords(m_OrvexDAD_DetectorConfig, other->m_OrvexDAD_DetectorConfig) &&
           EqualSubDeviceRecords(m_OrvexDAD_PDADetectorConfig, other->m_OrvexDAD_PDADetectorConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig);
}

CPipeConfig* COrvexDADRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    return const_cast<CSerialPipeConfig*>(&m_SerialPipeConfig);
}

long COrvexDADRWConfig::GetDefaultBaudRate(long /*model*/) { return kBaudRate; }

void COrvexDADRWConfig::GetWavelengthRange(long model, long& minimum, long& maximum) {
    minimum = kMinWavelength;
    maximum = model == MODEL_400 ? 400 : 800;
}

CString COrvexDADRWConfig::GetModelName(long model) {
    // Number 2 has no name; any other number takes model 0's.
    if (model == MODELS) return CString();
    if (model < 0 || model > MODELS) model = MODEL_800;
    return LoadModuleText(IDS_ORVEXDAD_MODEL_FIRST + static_cast<UINT>(model), L"");
}

long COrvexDADRWConfig::GetBoundChannelCount(const COrvexDADROConfig* ro) const {
    long limit = channelLimit(m_OrvexDAD_DetectorConfig.size());
    if (ro) limit = std::min(limit, channelLimit(ro->m_OrvexDAD_DetectorConfig.size()));
    if (limit < 1) return 0;
    return std::clamp<long>(m_nChannels, 1, limit);
}
