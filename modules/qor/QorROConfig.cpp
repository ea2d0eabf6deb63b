/*
 * Holds what the instrument reported and carries it between memory, the station's key tree and
 * other copies of the same class. Tables of key names and member pointers cover the identity
 * texts, the numbers and the flags; the lamp hours, the lamp identifier and the two record vectors
 * are written out by hand in Save, Load, operator= and operator==, so another field of that sort
 * has to be added to all four. No method here takes a lock: the connection holds the device lock
 * around its calls to the setters. The model questions keep no result and work from the stored
 * texts at each call.
 */
#include "QorROConfig.h"

#include "ConfigKeys.h"
#include "QorModel.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CQorROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CQorROConfig *>(&a)";

// One table per kind of key drives save, load, copy and compare, so the four
// can never disagree; the tables are in the order the keys are written.
struct TextField {
    LPCTSTR key;
    CString CQorROConfig::*field;
};
constexpr TextField kIdentity[] = {
    {L"DevName", &CQorROConfig::m_strDevName},   {L"Model", &CQorROConfig::m_strModel},
    {L"OEMName", &CQorROConfig::m_strOEMName},   {L"SerialNumber", &CQorROConfig::m_strSerialNumber},
    {L"Firmware", &CQorROConfig::m_strFirmware}, {L"ASpec", &CQorROConfig::m_strASpec},
    {L"VFDName", &CQorROConfig::m_strVFDName},
};
// The hours are a double and fit none of the tables. The identifier is a text, but its key follows
// the hours, so it stays out of kIdentity to keep the written order.
constexpr LPCTSTR kLampHours = L"LampHours";
constexpr LPCTSTR kLampID = L"LampID";

struct NumberField {
    LPCTSTR key;
    long CQorROConfig::*field;
};
constexpr NumberField kNumbers[] = {
    {L"WLMin", &CQorROConfig::m_nWLMin},
    {L"WLMax", &CQorROConfig::m_nWLMax},
    {L"BaudRate", &CQorROConfig::m_nBaudRate},
};

struct FlagField {
    LPCTSTR key;
    bool CQorROConfig::*field;
    // Read by SetOptionFlags alone; in the key tree each flag has its own key.
    BYTE bit;
};
constexpr FlagField kOptions[] = {
    {L"ROF_HTD", &CQorROConfig::m_bHTD, CQorROConfig::OPTION_HTD},
    {L"ROF_ETH", &CQorROConfig::m_bETH, CQorROConfig::OPTION_ETH},
    {L"ROF_AOM", &CQorROConfig::m_bAOM, CQorROConfig::OPTION_AOM},
    {L"ROF_LSEN", &CQorROConfig::m_bLSEN, CQorROConfig::OPTION_LSEN},
    {L"ROF_DISP", &CQorROConfig::m_bDISP, CQorROConfig::OPTION_DISP},
};

}  // namespace

// The record vectors start empty and get their 4 and 1 records from SetDefault. Load reads only
// records that already exist, so SetDefault has to come first.
CQorROConfig::CQorROConfig() = default;

CQorROConfig::~CQorROConfig() = default;

void CQorROConfig::SetNames(LPCTSTR devName, LPCTSTR model, LPCTSTR oemName) {
    m_strDevName = devName;
    m_strModel = model;
    m_strOEMName = oemName;
}

void CQorROConfig::SetOptionFlags(BYTE options, BYTE /*unused*/) {
    // Each flag is assigned, so a clear bit also resets a flag set earlier. With options 0x48,
    // bits 3 and 6 give m_bETH and m_bDISP true and the other three false; bits outside the table
    // are ignored.
    for (const auto& f : kOptions) this->*f.field = (options & f.bit) != 0;
}

void CQorROConfig::SetDemoDefaults() {
    SetNames(kQorDemoDevName, kQorDemoModel, kQorDemoDevName);
    // Connect puts the demo serial number in after this call; the other order would lose it.
    m_strSerialNumber.Empty();
    m_strFirmware = kQorDemoFirmware;
    m_strASpec.Empty();
    m_strVFDName.Empty();
    m_strLampID.Empty();
    m_dLampHours = 0.0;
    m_nWLMin = 200;
    m_nWLMax = 400;
    m_nBaudRate = 460800;
}

void CQorROConfig::SetDefault() {
    // The records are reset here and not in SetDemoDefaults, so connecting in demo mode leaves
    // them alone.
    SetDemoDefaults();
    ResetSubDeviceRecords(m_Qor_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_Qor_PDADetectorConfig, PDA_RECORDS);
}

bool CQorROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    for (const auto& t : kIdentity) node->SetValue(t.key, this->*t.field, 0);
    // The lamp hours grow while the instrument runs: the mark tells the
    // station that this key changes without the user changing anything.
    if (CKeyNode* key = node->SetValue(kLampHours, m_dLampHours, 0)) key->SetMark(true);
    node->SetValue(kLampID, m_strLampID, 0);
    for (const auto& f : kNumbers) node->SetValue(f.key, this->*f.field, 0);
    for (const auto& f : kOptions) node->SetValue(f.key, static_cast<long>(this->*f.field ? 1 : 0), 0);
    SaveSubDeviceRecords(m_Qor_DetectorConfig, node);
    SaveSubDeviceRecords(m_Qor_PDADetectorConfig, node);
    return true;
}

bool CQorROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = true;
    // The read stands before "&& ok": the other way round, the first missing key would
    // short-circuit all later reads.
    for (const auto& t : kIdentity) ok = node->GetValue(t.key, this->*t.field) && ok;
    ok = node->GetValue(kLampHours, m_dLampHours) && ok;
    ok = node->GetValue(kLampID, m_strLampID) && ok;
    for (const auto& f : kNumbers) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    for (const auto& f : kOptions) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    ok = LoadSubDeviceRecords(m_Qor_DetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Qor_PDADetectorConfig, node) && ok;
    return ok;
}

CDataClass& CQorROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CQorROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 142, kCast);
        return *this;
    }
    // The header's copy assignment forwards here too, so both forms share this check and copy the
    // same fields.
    if (other == this) return *this;
    for (const auto& t : kIdentity) this->*t.field = other->*t.field;
    m_dLampHours = other->m_dLampHours;
    m_strLampID = other->m_strLampID;
    for (const auto& f : kNumbers) this->*f.field = other->*f.field;
    for (const auto& f : kOptions) this->*f.field = other->*f.field;
    AssignSubDeviceRecords(m_Qor_DetectorConfig, other->m_Qor_DetectorConfig);
    AssignSubDeviceRecords(m_Qor_PDADetectorConfig, other->m_Qor_PDADetectorConfig);
    return *this;
}

// The lamp hours take part and are compared exactly, so two readings of one instrument differ once
// its hours have grown.
bool CQorROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CQorROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 247, kCast);
        return false;
    }
    for (const auto& t : kIdentity)
        if (!ConfigTextsEqual(this->*t.field, other->*t.field)) return false;
    for (const auto& f : kNumbers)
        if (this->*f.field != other->*f.field) return false;
    for (const auto& f : kOptions)
        if (this->*f.field != other->*f.field) return false;
    // Vectors of different lengths are different configurations.
    return m_dLampHours == other->m_dLampHours && ConfigTextsEqual(m_strLampID, other->m_strLampID) &&
           EqualSubDeviceRecords(m_Qor_DetectorConfig, other->m_Qor_DetectorConfig) &&
           EqualSubDeviceRecords(m_Qor_PDADetectorConfig, other->m_Qor_PDADetectorConfig);
}

// The leading :: is required: without it the name finds the member itself, which takes no
// arguments.
bool CQorROConfig::IsExtendedModel() const { return ::IsExtendedModel(m_strDevName); }
bool CQorROConfig::IsSeries18Model() const { return ::IsSeries18Model(m_strDevName); }
bool CQorROConfig::IsFixModel() const { return ::IsFixModel(m_strDevName); }
bool CQorROConfig::IsZetModel() const { return ::IsZetModel(m_strDevName); }
bool CQorROConfig::IsExModel() const { return ::IsExModel(m_strDevName, m_strModel, m_strASpec); }
int CQorROConfig::GetModelChannelCount() const { return ::GetModelChannelCount(m_strDevName, m_strModel); }

void CQorROConfig::GetBandwidthRange(int& minimum, int& maximum) const {
    ::GetBandwidthRange(m_strDevName, &minimum, &maximum);
}

// With OEM name "ABC", device name "XYZ" and model "10", true gives "ABC-10" and false "XYZ-10".
// The EX test uses the device name even when the OEM name is shown.
CString CQorROConfig::GetDisplayName(bool preferOEMName) const {
    CString text = preferOEMName && !m_strOEMName.IsEmpty() ? m_strOEMName : m_strDevName;
    text += L"-";
    text += m_strModel;
    if (IsExModel()) text += L" (EX)";
    return text;
}
