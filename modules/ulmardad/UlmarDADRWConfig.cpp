/*
 * Keeps the user's settings for one detector: the model index, the channel records and the serial
 * line, with their defaults, storage, copy and comparison. No table ties these operations
 * together, so a new member has to be added by hand to the defaults, Save, Load, the assignment
 * and the comparison.
 */
#include "UlmarDADRWConfig.h"

#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CUlmarDADRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlmarDADRWConfig *>(& a)";
constexpr LPCTSTR kModelKey = L"Model";
}  // namespace

CUlmarDADRWConfig::CUlmarDADRWConfig() { CUlmarDADRWConfig::SetDefault(); }

CUlmarDADRWConfig::~CUlmarDADRWConfig() = default;

void CUlmarDADRWConfig::SetDefault() {
    m_nModel = 0;
    ResetSubDeviceRecords(m_UlmarDAD_DetectorConfig, CHANNEL_RECORDS);
    // The general defaults come first because the lines below overwrite some of them. The model
    // must already be set, since the baud rate is looked up by it.
    m_SerialPipeConfig.SetDefault();
    m_SerialPipeConfig.m_nBaudRate = UlmarDADBaudRate(m_nModel);
    m_SerialPipeConfig.m_nParity = 0;
    m_SerialPipeConfig.m_nDataBits = 8;
    // A code, not a count: 0 stands for one stop bit.
    m_SerialPipeConfig.m_nStopBits = 0;
}

bool CUlmarDADRWConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kModelKey, m_nModel, 0);
    SaveSubDeviceRecords(m_UlmarDAD_DetectorConfig, node);
    // Load builds the child's name in the same way with index 0; if the two differ, stored line
    // settings are no longer found.
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    return true;
}

bool CUlmarDADRWConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = node->GetValue(kModelKey, &m_nModel);
    ok = LoadSubDeviceRecords(m_UlmarDAD_DetectorConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    return ok;
}

CDataClass& CUlmarDADRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CUlmarDADRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number.
    m_nGroup = other->m_nGroup;
    m_nModel = other->m_nModel;
    AssignSubDeviceRecords(m_UlmarDAD_DetectorConfig, other->m_UlmarDAD_DetectorConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    return *this;
}

bool CUlmarDADRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUlmarDADRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return m_nGroup == other->m_nGroup && m_nModel == other->m_nModel &&
           EqualSubDeviceRecords(m_UlmarDAD_DetectorConfig, other->m_UlmarDAD_DetectorConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig);
}

// The pointer leads into this object, which keeps ownership. It is valid only while the
// configuration lives, and a write through it changes the configuration although the method is
// const.
CPipeConfig* CUlmarDADRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    return const_cast<CSerialPipeConfig*>(&m_SerialPipeConfig);
}
