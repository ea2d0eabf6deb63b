/*
 * Gives the box's user settings their defaults, moves them to and from a key tree, and copies and
 * compares them. The settings are spread over the runtime's base, the shared input settings, two
 * values of this class and the nested collector and pipe records, and each of these operations
 * goes through all of them. A new setting must be added to each one, or it is lost in a copy or a
 * save.
 */
#include "NerioRWConfig.h"

#include "NerioTexts.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "nerio_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CNerioRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CNerioRWConfig *>(&a)";
constexpr LPCTSTR kLCModel = L"LCModel";
constexpr LPCTSTR kFCType = L"FCType";
}  // namespace

CNerioRWConfig::CNerioRWConfig() { CNerioRWConfig::SetDefault(); }

CNerioRWConfig::~CNerioRWConfig() = default;

// FC_FIX and any unknown stored number, 7 for example, take the default branch and give 0.
long CNerioRWConfig::LastTubeOf(long fcType) {
    switch (fcType) {
        case FC_OSTIK:
            return 9;
        case FC_BRENN:
            return 34;
        default:
            return 0;
    }
}

void CNerioRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    // The default names need consecutive string ids: the third input, i = 2, loads
    // IDS_NERIO_INPUT_START + 2.
    for (int i = 0; i < INPUTS; ++i) m_strDigitalInput[i] = LoadNerioText(IDS_NERIO_INPUT_START + i);
    SetDefaultInputTimes();
    m_nLCModel = kDefaultLCModel;
    m_nFCType = kDefaultFCType;
    ResetSubDeviceRecords(m_Nerio_FRCConfig, FRC_RECORDS);
    m_PipeConfig.SetDefault();
    // Comes second so that the general defaults cannot replace the values it sets.
    m_PipeConfig.SetBoxDefaults();
}

bool CNerioRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = LoadInputSettings(node);
    ok = node->GetValue(kLCModel, m_nLCModel) && ok;
    ok = node->GetValue(kFCType, m_nFCType) && ok;
    ok = LoadSubDeviceRecords(m_Nerio_FRCConfig, node) && ok;
    // The pipe's record is read before ok is tested, so an earlier missing key does not leave the
    // pipe unread. Save must build the child's name the same way, with index 0, for the record to
    // be found again.
    return m_PipeConfig.LoadChild(SubDeviceRecordKeyName(m_PipeConfig, 0), node) && ok;
}

bool CNerioRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    SaveInputSettings(node);
    node->SetValue(kLCModel, m_nLCModel);
    node->SetValue(kFCType, m_nFCType);
    SaveSubDeviceRecords(m_Nerio_FRCConfig, node);
    m_PipeConfig.SaveChild(SubDeviceRecordKeyName(m_PipeConfig, 0), node);
    return true;
}

CDataClass& CNerioRWConfig::operator=(const CDataClass& a) {
    const auto* other = dynamic_cast<const CNerioRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied directly, because the
    // base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    AssignInputSettings(*other);
    m_nLCModel = other->m_nLCModel;
    m_nFCType = other->m_nFCType;
    AssignSubDeviceRecords(m_Nerio_FRCConfig, other->m_Nerio_FRCConfig);
    m_PipeConfig = other->m_PipeConfig;
    return *this;
}

bool CNerioRWConfig::operator==(const CDataClass& a) const {
    const auto* other = dynamic_cast<const CNerioRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup) return false;
    return InputSettingsEqual(*other) && m_nLCModel == other->m_nLCModel && m_nFCType == other->m_nFCType &&
           EqualSubDeviceRecords(m_Nerio_FRCConfig, other->m_Nerio_FRCConfig) &&
           m_PipeConfig == static_cast<const CDataClass&>(other->m_PipeConfig);
}

// The pointer leads into this object, which keeps ownership: it is valid only as long as the
// configuration lives, and what is written through it changes the configuration although the
// method is const.
CPipeConfig* CNerioRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >= 0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it.
    return const_cast<CUSBHIDPipeConfig*>(&m_PipeConfig);
}
